#include "TUpdatePage.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "TDeviceSession.h"
#include "uploader.h"

namespace {
// The uploader on the session's port, before the workflow takes that port.
ClUploader& Attached(TDeviceSession& session, ClUploader& uploader) {
  session.AttachUploader(uploader);
  return uploader;
}
}  // namespace

TUpdatePage::TUpdatePage(TDeviceSession& session, ClUploader& uploader, QWidget* container)
    : QWidget(container), FWorkflow(Attached(session, uploader)) {
  Build(uploader);
  auto* lay = new QVBoxLayout(container);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(this);
  uploader.OnProgress = [&session](void*, int p) { session.SetProgress(p); };
  FWorkflow.OnConnect = [this] { Q_EMIT connectWanted(); };
  FWorkflow.SetLineEventMode = [&session](bool on) { session.SetLineMode(on); };
  FWorkflow.SetControlsEnabled = [&session](bool on) { session.SetControlsEnabled(on); };
  connect(&session, &TDeviceSession::controlsEnabledChanged, this, &TUpdatePage::SetButtonsEnabled);
}

TUpdatePage::TUpdatePage(ClUploader& uploader, TMycomm* comm, QWidget* parent)
    : QWidget(parent), FWorkflow(uploader, comm) {
  Build(uploader);
}

void TUpdatePage::Build(ClUploader& uploader) {
  setObjectName(QStringLiteral("pageUpdate"));
  mbUploader = new QPlainTextEdit(this);
  mbUploader->setObjectName(QStringLiteral("mbUploader"));
  mbUploader->setReadOnly(true);
  mbUploader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FbtLoad = new QPushButton(QStringLiteral("Load"), this);
  FbtLoad->setObjectName(QStringLiteral("AdvGlowButton3"));
  FbtUpdate = new QPushButton(QStringLiteral("Update"), this);
  FbtUpdate->setObjectName(QStringLiteral("AdvGlowButton4"));

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(FbtLoad);
  buttons->addWidget(FbtUpdate);
  buttons->addStretch();
  auto* row = new QHBoxLayout(this);
  row->addWidget(mbUploader, 1);  // the log on the left
  row->addLayout(buttons);

  connect(FbtLoad, &QPushButton::clicked, this, [this] { FWorkflow.LoadClick(); });
  connect(FbtUpdate, &QPushButton::clicked, this, [this] { FWorkflow.UpdateClick(); });

  // The page and the uploader may be torn down in either order (the window
  // destroys its child widgets after its own members): the log line goes
  // nowhere once the memo is gone, and the page never reaches back into the
  // uploader when it is destroyed.
  QPointer<QPlainTextEdit> memo = mbUploader;
  uploader.ReportLines = [memo](const QString& line) {
    if (memo) memo->appendPlainText(line);
  };
}

void TUpdatePage::SetButtonsEnabled(bool on) {
  FbtLoad->setEnabled(on);
  FbtUpdate->setEnabled(on);
}
