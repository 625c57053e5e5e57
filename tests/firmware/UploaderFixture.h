#pragma once
// The uploader wired to the simulated device over an in-process serial line.

#include <QBuffer>
#include <memory>

#include "FirmwareTestUtil.h"
#include "TMycomm.h"
#include "TSimBench.h"
#include "TestSupport.h"
#include "uploader.h"

class UploaderFixture : public TLumoTest {
 protected:
  void SetUp() override {
    TLumoTest::SetUp();
    bench = std::make_unique<TSimBench>(&rt);
    comm = std::make_unique<TMycomm>(bench->MakeSerialTransport(), bench->MakeNetTransport());
    comm->SetMonitorEvents(ceRxChar);
    comm->Open();
    up = std::make_unique<ClUploader>();
    up->MyComm = comm.get();
    // Without the "hh:mm:ss: " stamp, so lines compare exactly.
    up->ReportLines = [this](const QString& l) { log << l.mid(10); };
    up->OnProgress = [this](void*, int p) { progress << p; };
  }
  void TearDown() override {
    up.reset();
    comm.reset();
    bench.reset();
    TLumoTest::TearDown();
  }
  TSimDevice& Dev() { return bench->Device; }
  // Loads a HEX text as the single image.
  void LoadImage(const QByteArray& hex) {
    QBuffer b;
    b.setData(hex);
    ASSERT_TRUE(up->LoadFromStream(b));
  }
  // The device's flash holds every segment of the loaded image.
  void ExpectFlashHoldsImage() {
    for (int i = 0; i < up->SegmentList.Count(); ++i) {
      const TSegment& s = up->SegmentList[i];
      EXPECT_EQ(Dev().FlashImage.mid(s.Address, s.Len), s.DataBuf) << "segment " << i;
    }
  }
  int Count(const QString& line) const { return log.count(line); }

  std::unique_ptr<TSimBench> bench;
  std::unique_ptr<TMycomm> comm;
  std::unique_ptr<ClUploader> up;
  QStringList log;
  QList<int> progress;
};
