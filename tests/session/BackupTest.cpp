// Guards the backup and restore every front end runs: what a backup folder
// holds goes back onto a device that changed since, and a restore that fails
// says which parts the device already holds from the backup.
#include <cstring>

#include "ProcIni.h"
#include "RdsFile.h"
#include "TBackup.h"
#include "TSimFactory.h"
#include "XferFixture.h"

namespace {

class BackupTest : public XferTest {
 protected:
  // The user presets and the modified one as a preset file holds them.
  QList<QByteArray> UserSounds() const {
    QList<QByteArray> s;
    for (int e = kFirstUserEntry; e <= kModifiedEntry; ++e) {
      TProcPreset p;
      std::memcpy(p.Bytes, bench.Device.Presets[e].constData(), kPresetSize);
      TIniDocument ini;
      WritePresetIni(p, ini);
      s << ini.ToBytes();
    }
    return s;
  }
  // The device's presets, setup and RDS blocks changed since the backup.
  void ChangeDevice() {
    for (int e = kFirstUserEntry; e <= kModifiedEntry; ++e)
      bench.Device.Presets[e] = bench.Device.Presets[e - 10];
    // The station ID travels in the RDS file.
    if (bench.Device.ModelFlags & TSimDevice::mfRds)
      bench.Device.Setup.replace(5, 16, QByteArray("CHANGED STATION "));
    std::swap(bench.Device.Setup[38], bench.Device.Setup[40]);
    bench.Device.Ps[0] = TSimDevice::PsBlock("CHANGED", 9);
  }
  TBackup::TRestoreResult RestoreFrom(const QString& dir) {
    const TBackup::TFiles files = TBackup::Open(dir);
    EXPECT_TRUE(files.Found);
    EXPECT_TRUE(files.Verdict.Readable()) << files.Verdict.Why.toStdString();
    EXPECT_FALSE(TBackup::CheckModel(session, files).Refused());
    session.RdsModel.RdsCleanup();
    if (files.HasRds) LoadSettings(files.Rds, session.RdsModel);
    return TBackup::Restore(session, files);
  }
};

TEST_F(BackupTest, BackupThenRestore_ChangedDeviceHoldsTheBackupAgain) {
  for (const uint8_t flags : {uint8_t(0x41), uint8_t(0x08)}) {  // MPX with RDS; TV without
    SCOPED_TRACE(int(flags));
    bench.Device.ModelFlags = flags;
    LoadFactoryData(bench.Device);
    ASSERT_EQ(session.ReadCoder(false), TReadCoderResult::Done);
    const QString dir = TempPath(QStringLiteral("backup-%1").arg(flags));
    QDir().mkpath(dir);
    ASSERT_EQ(TBackup::Save(session, dir), QString());
    EXPECT_EQ(QFileInfo::exists(dir + "/" + TBackup::RdsName()), bool(flags & 0x01));
    const QList<QByteArray> sounds = UserSounds();
    const QByteArray setup = bench.Device.Setup, ps = bench.Device.Ps[0];

    ChangeDevice();
    ASSERT_NE(UserSounds(), sounds);
    ASSERT_NE(bench.Device.Setup, setup);
    if (flags & 0x01) dialogs.Expect(TRdsTransfer::ProgramQuestion(), mrYes);
    const TBackup::TRestoreResult r = RestoreFrom(dir);
    EXPECT_EQ(r.End, TBackup::TRestoreEnd::Done) << r.Parts.toStdString();
    EXPECT_EQ(UserSounds(), sounds);
    EXPECT_EQ(bench.Device.Setup, setup);
    if (flags & 0x01) EXPECT_EQ(bench.Device.Ps[0], ps);
    EXPECT_EQ(dialogs.Unexpected(), QStringList{});
  }
}

TEST_F(BackupTest, FirstPresetNotSent_RestoreSaysNothingWasWritten) {
  bench.Device.ModelFlags = 0x40;  // no RDS encoder: the presets come first
  LoadFactoryData(bench.Device);
  ASSERT_EQ(session.ReadCoder(false), TReadCoderResult::Done);
  ASSERT_EQ(TBackup::Save(session, TempDir()), QString());
  ChangeDevice();
  const QList<QByteArray> changed = UserSounds();
  const QByteArray setup = bench.Device.Setup;

  bench.Device.Faults.NakBlocks = 5;
  dialogs.Always(TProcTransfer::WriteErrorText(), mrOk);
  const TBackup::TRestoreResult r = RestoreFrom(TempDir());
  EXPECT_EQ(r.End, TBackup::TRestoreEnd::DeviceFailed);
  EXPECT_EQ(r.Parts,
            "user presets: not written (sending USER 1 failed); setup: not written; "
            "preset on air: not selected");
  EXPECT_EQ(UserSounds(), changed);
  EXPECT_EQ(bench.Device.Setup, setup);
}

}  // namespace
