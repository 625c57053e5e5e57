#include "TUpdatePage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TDeviceSession.h"
#include "uploader.h"

TUpdatePage::TUpdatePage(ClUploader& uploader, QWidget* parent)
    : TUpdatePage(uploader, uploader.MyComm, parent) {}

TUpdatePage::TUpdatePage(ClUploader& uploader, TMycomm* comm, QWidget* parent)
    : QWidget(parent), FWorkflow(uploader, comm) {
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
  // The page and the uploader may be torn down in either order (the window
  // destroys its child widgets after its own members): the log line goes
  // nowhere once the memo is gone, and the page never reaches back into the
  // uploader when it is destroyed.
  QPointer<QPlainTextEdit> memo = mbUploader;
  uploader.ReportLines = [memo](const QString& line) {
    if (memo) memo->appendPlainText(line);
  };
}

void TUpdatePage::AdvGlowButton3Click(QObject* Sender) {
  if (!Sender) return;
  FWorkflow.ButtonClick(Sender->property("tag").toInt());
}

void TUpdatePage::FollowSession(const TDeviceSession& session) {
  connect(&session, &TDeviceSession::controlsEnabledChanged, this, &TUpdatePage::SetButtonsEnabled);
}

void TUpdatePage::SetButtonsEnabled(bool on) {
  AdvGlowButton3->setEnabled(on);
  AdvGlowButton4->setEnabled(on);
}
