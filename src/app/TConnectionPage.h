#pragma once
// The "Connection" page: interface choice, serial port or address and port,
// "Connect" / "Get Info", the identity list, the station ID's place on
// devices without an RDS page, and the three passcode fields. It shows and
// takes what the user sets; the window connects and the session talks.

#include <QObject>
#include <QStringList>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QWidget;
struct TIdentityReply;

class TConnectionPage : public QObject {
  Q_OBJECT
 public:
  // Builds the controls into page.
  explicit TConnectionPage(QWidget* page);

  // ---- interface and port ----
  // 0 serial, 1 TCP, 2 UDP; -1 when none is selected (behaves as serial).
  int InterfaceIndex() const;
  void SetInterfaceIndex(int i);
  // Shows the serial port or the address fields for the chosen interface.
  void ShowInterfaceFields();
  // "COM1".."COM255", each named with its friendly name when present
  // ("COMn" + ":" + name entries).
  void FillSerialPorts(const QStringList& present);
  void SetConnectButton(bool connected);
  bool ConnectButtonConnected() const;
  // The next click connects, whatever the button shows until the session
  // reports the port closed.
  void ForgetConnected() { FConnectedShown = false; }

  // ---- identity list ----
  void ShowIdentity(const TIdentityReply& reply);
  void ClearIdentity();

  QComboBox* cbSerialPort() const { return FcbSerialPort; }
  QLineEdit* edIP() const { return FedIP; }
  QSpinBox* seIpPort() const { return FseIpPort; }
  QPushButton* btConnect() const { return FbtConnect; }
  QPushButton* btInfo() const { return FbtInfo; }
  QPushButton* btUpdateSID() const { return FbtUpdateSID; }
  QListWidget* lbProcInfo() const { return FlbProcInfo; }
  QLineEdit* edPassCode() const { return FedPassCode; }
  QLineEdit* edNewCode() const { return FedNewCode; }
  QLineEdit* edConfirmNewCode() const { return FedConfirmNewCode; }
  QWidget* Page() const { return FPage; }

 Q_SIGNALS:
  void interfaceClicked();
  void serialPortChosen();
  void connectClicked();
  void infoClicked();

 private:
  void TabToChecked();
  QWidget* FPage;
  QGroupBox* FrbConnIntface = nullptr;
  QButtonGroup* FConnGroup = nullptr;
  QComboBox* FcbSerialPort = nullptr;
  QLineEdit* FedIP = nullptr;
  QSpinBox* FseIpPort = nullptr;
  QLabel* FlbComStatus = nullptr;
  QLabel* FlbPort = nullptr;
  QPushButton* FbtConnect = nullptr;
  bool FConnectedShown = false;  // the button says "Disconnect"
  QPushButton* FbtInfo = nullptr;
  QListWidget* FlbProcInfo = nullptr;
  QPushButton* FbtUpdateSID = nullptr;
  QLineEdit* FedPassCode = nullptr;
  QLineEdit* FedNewCode = nullptr;
  QLineEdit* FedConfirmNewCode = nullptr;
};
