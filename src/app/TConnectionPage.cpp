/*
 * Builds the connection page's widgets at fixed positions on an existing page and turns user
 * actions into the signals interfaceClicked, serialPortChosen, connectClicked and infoClicked for
 * its owner. The serial-port box and the IP and port fields share one spot, and
 * ShowInterfaceFields shows only the set for the checked interface. TabToChecked keeps the
 * interface group's Tab stops in line with the selection whenever it changes. The Connect button's
 * state is kept in FConnectedShown, and identity replies fill the information list.
 */
#include "TConnectionPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>

#include "TAppSecrets.h"
#include "TDeviceSession.h"
#include "WindowWidgets.h"

namespace {
// The port list always holds COM1 to COM255.
constexpr int kSerialPortCount = 255;
}  // namespace

TConnectionPage::TConnectionPage(QWidget* page) : QObject(page), FPage(page) {
  FrbConnIntface = Named<QGroupBox>(page, "rbConnIntface");
  FrbConnIntface->setTitle(QStringLiteral("Comm Interface"));
  FrbConnIntface->setGeometry(10, 8, 340, 56);
  auto* row = new QHBoxLayout(FrbConnIntface);
  FConnGroup = new QButtonGroup(this);
  const char* items[] = {"Serial", "TCP-IP", "UDP"};
  // Button ids 0, 1 and 2 are the CommInterface values: serial, TCP and UDP.
  for (int i = 0; i < 3; ++i) {
    auto* rb = new QRadioButton(QLatin1String(items[i]), FrbConnIntface);
    rb->setObjectName(QStringLiteral("rbConnIntface_%1").arg(i));
    row->addWidget(rb);
    FConnGroup->addButton(rb, i);
  }
  // idClicked fires only on user clicks; idToggled fires on any change, including changes made in
  // code, so the Tab stops always follow the selection.
  connect(FConnGroup, &QButtonGroup::idClicked, this, [this](int) { Q_EMIT interfaceClicked(); });
  connect(FConnGroup, &QButtonGroup::idToggled, this, [this](int, bool) { TabToChecked(); });
  TabToChecked();

  FlbComStatus = AddLabel(page, QStringLiteral("Serial port:"), {10, 76, 80, 24}, "lbComStatus");
  FcbSerialPort = Named<QComboBox>(page, "cbSerialPort");
  FcbSerialPort->setGeometry(92, 74, 258, 26);
  // activated fires only on a user's choice, not when the index is changed in code.
  connect(FcbSerialPort, &QComboBox::activated, this, [this](int) { Q_EMIT serialPortChosen(); });
  FedIP = Named<QLineEdit>(page, "edIP");
  FedIP->setGeometry(92, 74, 140, 26);
  FedIP->setAccessibleName(QStringLiteral("Ip"));
  // Accepts dotted numbers as they are being typed, such as "", "192." or "192.168.1.", up to four
  // groups of at most three digits. It does not cap a group at 255.
  FedIP->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("^(\\d{1,3}(\\.\\d{0,3}){0,3})?$")), FedIP));
  FlbPort = AddLabel(page, QStringLiteral("Port:"), {240, 76, 36, 24}, "lbPort");
  FseIpPort = Named<QSpinBox>(page, "seIpPort");
  FseIpPort->setRange(0, 65535);
  FseIpPort->setGeometry(276, 74, 74, 26);
  FlbPort->setBuddy(FseIpPort);

  FbtConnect = Named<QPushButton>(page, "btConnect");
  FbtConnect->setGeometry(10, 110, 130, 30);
  // The button starts in the not-connected state, showing "Connect".
  SetConnectButton(false);
  connect(FbtConnect, &QPushButton::clicked, this, [this] { Q_EMIT connectClicked(); });
  FbtInfo = Named<QPushButton>(page, "btInfo");
  FbtInfo->setText(QStringLiteral("Get Info"));
  FbtInfo->setGeometry(270, 110, 100, 30);
  connect(FbtInfo, &QPushButton::clicked, this, [this] { Q_EMIT infoClicked(); });

  FlbProcInfo = Named<QListWidget>(page, "lbProcInfo");
  FlbProcInfo->setGeometry(10, 150, 250, 150);
  FlbProcInfo->setSelectionMode(QAbstractItemView::NoSelection);
  FlbProcInfo->setFocusPolicy(Qt::NoFocus);
  FlbProcInfo->setAccessibleName(QStringLiteral("Device information"));
  QFont mono = FlbProcInfo->font();
  mono.setFamily(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  FlbProcInfo->setFont(mono);

  FbtUpdateSID = Named<QPushButton>(page, "btUpdateSID");
  FbtUpdateSID->setText(QStringLiteral("Update"));
  FbtUpdateSID->setGeometry(270, 316, 100, 28);
  FbtUpdateSID->hide();

  // Passcode fields: four digits, never shown in clear.
  const QString hint = QStringLiteral("Password is a 4 digits number");
  // Each passcode field starts with the default passcode, hidden, and takes at most four digits
  // (empty allowed).
  auto addCode = [&](const char* name, const QString& caption, int top) {
    QLabel* label = AddLabel(page, caption, {400, top + 2, 120, 24});
    auto* e = Named<QLineEdit>(page, name);
    label->setBuddy(e);
    e->setGeometry(525, top, 80, 26);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(4);
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,4}$")), e));
    e->setToolTip(hint);
    e->setText(TAppSecrets::Current().DefaultPassCode);
    return e;
  };
  FedPassCode = addCode("edPassCode", QStringLiteral("PassCode"), 16);
  FedNewCode = addCode("edNewCode", QStringLiteral("NewCode"), 50);
  FedConfirmNewCode = addCode("edConfirmNewCode", QStringLiteral("NewCodeConfirm"), 84);
}

// Tab enters the interface group on the checked choice (the arrows move
// within it); with none checked, every choice is in the Tab chain.
void TConnectionPage::TabToChecked() {
  // With nothing checked, every button takes Tab focus; with a choice made, only the checked one
  // does, and the rest take focus only on a click.
  const bool any = FConnGroup->checkedButton() != nullptr;
  for (QAbstractButton* b : FConnGroup->buttons())
    b->setFocusPolicy(!any || b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
}

int TConnectionPage::InterfaceIndex() const {
  return FConnGroup->checkedId();
}

void TConnectionPage::SetInterfaceIndex(int i) {
  if (i < 0) {
    // No interface selected (behaves as serial).
    FConnGroup->setExclusive(false);
    for (QAbstractButton* b : FConnGroup->buttons()) b->setChecked(false);
    FConnGroup->setExclusive(true);
    TabToChecked();
    return;
  }
  // An id with no button leaves the selection unchanged.
  if (QAbstractButton* b = FConnGroup->button(i)) b->setChecked(true);
}

void TConnectionPage::ShowInterfaceFields() {
  // No selection (id -1) shows the serial fields, like serial itself.
  const bool serial = InterfaceIndex() <= 0;
  FcbSerialPort->setVisible(serial);
  FlbPort->setVisible(!serial);
  FedIP->setVisible(!serial);
  FseIpPort->setVisible(!serial);
  FlbComStatus->setText(serial ? QStringLiteral("Serial port:") : QStringLiteral("Ip:"));
  FlbComStatus->setBuddy(serial ? static_cast<QWidget*>(FcbSerialPort) : FedIP);
}

void TConnectionPage::FillSerialPorts(const QStringList& present) {
  FcbSerialPort->clear();
  for (int i = 1; i <= kSerialPortCount; ++i)
    FcbSerialPort->addItem(QStringLiteral("COM%1").arg(i));
  for (const QString& entry : present) {
    // Each present entry renames the item whose text matches the part before its first colon.
    // "COM3: USB" replaces item 3 (index 2); an entry naming no COM1 to COM255 is ignored.
    const int at = FcbSerialPort->findText(entry.section(QLatin1Char(':'), 0, 0));
    if (at >= 0) FcbSerialPort->setItemText(at, entry);
  }
}

void TConnectionPage::SetConnectButton(bool connected) {
  FConnectedShown = connected;
  // The property records which image the button shows: 1 when connected, 0 otherwise.
  FbtConnect->setProperty("imageIndex", connected ? 1 : 0);
  FbtConnect->setIcon(FbtConnect->style()->standardIcon(connected ? QStyle::SP_DialogCancelButton
                                                                  : QStyle::SP_DialogApplyButton));
  FbtConnect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
}

bool TConnectionPage::ConnectButtonConnected() const {
  return FConnectedShown;
}

void TConnectionPage::ShowIdentity(const TIdentityReply& r) {
  if (r.Kind == TIdentityReply::OldLayout) {
    // An old-layout reply hides the list and appends its lines without clearing, so the earlier
    // lines stay.
    FlbProcInfo->hide();
    FlbProcInfo->addItems(r.Lines);
    return;
  }
  FlbProcInfo->show();
  // An incompatible reply shows the list but leaves its contents unchanged; any other reply
  // replaces them.
  if (r.Kind == TIdentityReply::Incompatible) return;
  FlbProcInfo->clear();
  FlbProcInfo->addItems(r.Lines);
}

void TConnectionPage::ClearIdentity() {
  FlbProcInfo->clear();
}
