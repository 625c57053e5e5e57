#pragma once
// Renders a meter widget offscreen, as it would be painted now.

#include <QImage>
#include <QWidget>

#include "MeterColor.h"

inline QImage Render(QWidget& w) {
  QImage img(w.size(), QImage::Format_RGB32);
  img.fill(Qt::magenta);  // shows any pixel the widget left unpainted
  w.render(&img);
  return img;
}

inline TColor PixelBgr(const QImage& img, int x, int y) {
  return ToBgr(QColor(img.pixel(x, y)));
}
