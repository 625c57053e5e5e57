#pragma once
// The loudness histogram as a picture: one column per pixel, the tallest
// class reaching the top, with a dotted grid of 10 rows and 8 columns.

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

class clHistogram;
class TMeterTicker;

// Draws h into image (its whole size).
void DrawHistogram(QImage& image, const clHistogram& h);

// imHistogram: keeps the picture at its own size and redraws it from the
// histogram on Redraw() and when resized or shown; repaints only when the
// picture changed (with the meters' next frame), and not at all while hidden.
class THistogramView : public QWidget {
  Q_OBJECT
 public:
  explicit THistogramView(const clHistogram& h, QWidget* parent = nullptr);
  ~THistogramView() override;
  void Redraw();
  const QImage& Picture() const { return FImage; }

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  const clHistogram& FHistogram;
  std::shared_ptr<TMeterTicker> FTicker;
  QImage FImage;
  std::vector<int> FTops;  // top row of each column as last drawn
};
