#pragma once
// A panel's background that paints its level bars itself: the bars stay
// child widgets (with their names, places and settings) but are hidden, and
// one paint event here draws every strip that changed in any of them. Qt's
// cost of a widget's paint and flush then comes once per frame for the
// whole panel instead of once for each bar that a falling marker touches.

#include <QWidget>
#include <memory>
#include <vector>

class TMeterTicker;
class Qzm_ProgressBarBox;

class TMeterCanvas : public QWidget {
  Q_OBJECT
 public:
  explicit TMeterCanvas(QWidget* parent = nullptr);
  ~TMeterCanvas() override;

  // Makes bar (a child of this canvas) one that the canvas paints.
  void Adopt(Qzm_ProgressBarBox* bar);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void childEvent(QChildEvent* e) override;

 private:
  // r lies wholly on bars, which paint every pixel of theirs.
  bool UnderBars(const QRect& r) const;
  std::shared_ptr<TMeterTicker> FTicker;
  std::vector<Qzm_ProgressBarBox*> FBars;
};
