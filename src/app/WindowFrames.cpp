#include "WindowFrames.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "WindowWidgets.h"

namespace {
// The meters' column: as wide as the meters (plus the scroll bar while one
// shows), scrolling down when the page is lower than the meters. It never
// scrolls sideways, so the meters stay in view at every width.
class TMeterColumn : public QScrollArea {
 public:
  explicit TMeterColumn(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFocusPolicy(Qt::NoFocus);  // nothing to edit: no stop in the Tab chain
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
  }
  QSize sizeHint() const override {
    const QWidget* w = widget();
    return {Width(), w ? w->sizeHint().height() : 0};
  }
  QSize minimumSizeHint() const override { return {Width(), 0}; }

 private:
  int Width() const {
    const QWidget* w = widget();
    const int bar = verticalScrollBar()->maximum() > 0
                        ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this)
                        : 0;
    return (w ? w->minimumSizeHint().width() : 0) + bar;
  }
};

}  // namespace

TProcessorFrame BuildProcessorFrame(QWidget* page) {
  TProcessorFrame f;
  // Thin margins: at the smallest window on a 1280x1024 screen at scale 2
  // the meters and the pages just fit side by side and the meters' height.
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(4);
  auto* meters = new TMeterColumn(page);
  meters->setObjectName(page->objectName() + QStringLiteral("Scroll"));
  f.MeterPanel = Named<QWidget>(meters, "pnMeters");
  f.MeterPanel->setFixedWidth(190);
  meters->setWidget(f.MeterPanel);
  row->addWidget(meters);
  f.Pages = Named<QWidget>(page, "pnProcessor");
  row->addWidget(f.Pages, 1);
  return f;
}
