#include "SetLamp.h"

#include <QLabel>

#include "MeterColor.h"

void SetLamp(QLabel* label, int kind, bool on) {
  if (!label) return;
  TColor c;
  if (kind == lkClip)
    c = on ? 0x0000FF : 0x000080;
  else if (kind == lkGreen)
    c = on ? 0x00FF00 : 0x008000;
  else
    c = on ? 0xFFFFFF : 0x808080;
  QPalette pal = label->palette();
  const QColor color = BgrColor(c);
  if (pal.color(QPalette::WindowText) == color && label->autoFillBackground() == on) return;
  pal.setColor(QPalette::WindowText, color);
  // A lit lamp also gets a dim box of its colour behind it: lit and unlit
  // differ in more than the shade of the letters.
  pal.setColor(QPalette::Window, color.darker(400));
  label->setPalette(pal);
  label->setAutoFillBackground(on);
}
