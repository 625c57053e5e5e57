#pragma once
// A connection as the command line and the exporter name it, opened on a
// device session, and their failures worded for a terminal or a log.

#include <QString>

#include "TDeviceSession.h"

struct TCliConnection {
  enum TKind { None, Serial, Tcp, Udp };
  TKind Kind = None;
  QString SerialPort;  // "COMn" or a device path
  QString Host;
  int Port = 54000;
  int PassCode = 7391;
  QString Describe() const;  // "TCP 127.0.0.1:54000", "serial /dev/ttyUSB0"
  TSessionConnection ToSession() const;

  // Opens session's port with this connection and passcode, waiting up to
  // 5000 ms. False with error set.
  bool Open(TDeviceSession& session, QString& error) const;
  // The reason an identification failed, one line.
  QString IdentifyError(TIdentifyResult r, const TIdentityReply& reply) const;
};
