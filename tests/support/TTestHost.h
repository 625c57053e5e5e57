#pragma once
// The device session as the transfer tests and the read benchmark use it:
// every view the session reports is logged, and the AF list selection is a
// value the test sets.

#include <QStringList>
#include <functional>

#include "TDeviceSession.h"

class TTestHost : public TDeviceSession {
 public:
  explicit TTestHost(std::unique_ptr<TSerialTransport> serial = nullptr,
                     std::unique_ptr<TNetTransport> net = nullptr)
      : TDeviceSession(std::move(serial), std::move(net)) {
    AfListSelection = [this] { return SelectedList; };
    connect(this, &TDeviceSession::deviceViewReset, [this] { Views << "reset"; });
    connect(this, &TDeviceSession::afListShown,
            [this](int n) { Views << QStringLiteral("show AF %1").arg(n); });
    connect(this, &TDeviceSession::rdsItemReceived, [this](int type, int index) {
      Views << QStringLiteral("rds %1/%2").arg(type).arg(index);
    });
    connect(this, &TDeviceSession::presetViewsCleared, [this] { Views << "clear presets"; });
    connect(this, &TDeviceSession::presetsRead, [this] { Views << "fill presets"; });
    connect(this, &TDeviceSession::setupRead, [this] { Views << "show setup"; });
    connect(this, &TDeviceSession::progressChanged, [this](int p) {
      if (OnProgressChange) OnProgressChange(p);
    });
  }

  void AbortClick() { Abort(); }

  int SelectedList = -1;
  QStringList Views;
  std::function<void(int)> OnProgressChange;
};
