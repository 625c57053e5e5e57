#include "TUpdatePage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "uploader.h"

TUpdatePage::TUpdatePage(ClUploader& uploader, TMycomm* comm, QWidget* parent)
    : QWidget(parent), FUploader(uploader), FWorkflow(uploader, comm) {
  setObjectName(QStringLiteral("pageUpdate"));
  mbUploader = new QPlainTextEdit(this);
  mbUploader->setObjectName(QStringLiteral("mbUploader"));
  mbUploader->setReadOnly(true);
  mbUploader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  AdvGlowButton3 = new QPushButton(QStringLiteral("Load"), this);
  AdvGlowButton3->setObjectName(QStringLiteral("AdvGlowButton3"));
  AdvGlowButton3->setProperty("tag", 0);
  AdvGlowButton4 = new QPushButton(QStringLiteral("Update"), this);
  AdvGlowButton4->setObjectName(QStringLiteral("AdvGlowButton4"));
  AdvGlowButton4->setProperty("tag", 1);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(AdvGlowButton3);
  buttons->addWidget(AdvGlowButton4);
  buttons->addStretch();
  auto* row = new QHBoxLayout(this);
  row->addWidget(mbUploader, 1);  // the log on the left
  row->addLayout(buttons);

  for (QPushButton* b : {AdvGlowButton3, AdvGlowButton4})
    connect(b, &QPushButton::clicked, this, [this, b] { AdvGlowButton3Click(b); });

  mbUploader->clear();
  FUploader.ReportLines = [this](const QString& line) { mbUploader->appendPlainText(line); };
}

TUpdatePage::~TUpdatePage() {
  FUploader.ReportLines = nullptr;
}

void TUpdatePage::AdvGlowButton3Click(QObject* Sender) {
  if (!Sender) return;
  FWorkflow.ButtonClick(Sender->property("tag").toInt());
}
