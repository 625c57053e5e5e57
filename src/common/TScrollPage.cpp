#include "TScrollPage.h"

#include <QEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace {
class TFixedHeightContent : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return false; }
};

class TDownOnlyScroll : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize minimumSizeHint() const override {
    QSize s = QScrollArea::minimumSizeHint();
    if (const QWidget* w = widget())
      s.setWidth(w->minimumSizeHint().width() + 2 * frameWidth() +
                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    return s;
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == widget() && e->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(o, e);
  }
};
}  // namespace

QWidget* ScrollPage(QWidget* page, TScrollWay way) {
  delete page->layout();
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(0, 0, 0, 0);
  QScrollArea* scroll =
      way == TScrollWay::DownOnly ? new TDownOnlyScroll(page) : new QScrollArea(page);
  scroll->setObjectName(page->objectName() + QStringLiteral("Scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  QWidget* content = nullptr;
  if (way == TScrollWay::DownOnly) {
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content = new QWidget(scroll);
    scroll->setWidget(content);
  } else {
    auto* holder = new QWidget(scroll);
    auto* holderLay = new QVBoxLayout(holder);
    holderLay->setContentsMargins(0, 0, 0, 0);
    content = new TFixedHeightContent(holder);
    holderLay->addWidget(content);
    scroll->setWidget(holder);
  }
  content->setObjectName(page->objectName() + QStringLiteral("Content"));
  lay->addWidget(scroll);
  return content;
}
