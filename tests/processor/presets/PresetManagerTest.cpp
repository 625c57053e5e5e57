// Guards preset management on the device (activate, send on air, load to on air, store into a user
// slot): a wrong setup byte, block or store line puts the wrong sound on air or overwrites a user
// preset, and the local table must follow only what the device took.
#include "TPresetManager.h"
#include "XferFixture.h"
#include "blk_frame.h"

namespace {

class PresetManagerTest : public XferTest {
 protected:
  void SetUp() override {
    XferTest::SetUp();
    presets = &TSessionInternals::Presets(session);  // the session's preset operations
    ASSERT_TRUE(proc->ReadProcessor());
    presets->AfterRead();
    TakeFrames();
  }
  static QByteArray Bytes(const TProcPreset& p) {
    return QByteArray(reinterpret_cast<const char*>(p.Bytes), kPresetSize);
  }
  static QByteArray Sealed(QByteArray b) {
    b.append('\0');
    b[b.size() - 1] =
        char(BlockSum(reinterpret_cast<const uint8_t*>(b.constData()), int(b.size())));
    return b;
  }
  static void SetName(TProcPreset& p, const QByteArray& name) {
    const QByteArray padded = name.leftJustified(TProcPreset::kNameWidth, ' ');
    std::copy_n(padded.constData(), TProcPreset::kNameWidth, p.Bytes + TProcPreset::kNameOffset);
  }
  static QByteArray Name(const QByteArray& preset) {
    return preset.mid(TProcPreset::kNameOffset, TProcPreset::kNameWidth);
  }
  // Entry 0 with other parameters, as the controls would give it.
  TProcPreset Edited(const QByteArray& name) {
    TProcPreset p = data.PresetTable[kOnAirEntry];
    SetName(p, name);
    p.Bytes[30] = 0xDD;  // AGC drive, low byte
    p.Bytes[0] = 7;      // the record format the tool always sends as 1 ...
    p.Bytes[1] = 9;      // ... and the preset format as 0
    return p;
  }

  TPresetManager* presets = nullptr;
};

TEST_F(PresetManagerTest, Activate_WritesTheSelectingSetupByteAlone) {
  struct {
    const char* name;
    int sourceDep, input, listIndex;
    QByteArray payload;
    bool deviceSwitches;
  } cases[] = {
      {"common preset", 0, TPresetManager::kNoInput, 4, "020A00290002", true},
      {"source-dependent, digital input on air", 1, 1, 4, "020A00270002", true},
      {"source-dependent, network input on air", 1, 2, 9, "020A00280002", true},
      // Until a meter reply names the input the common byte is written, which
      // a device selecting by input does not act on.
      {"source-dependent, input not yet reported", 1, TPresetManager::kNoInput, 6, "020A00290002",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    data.SetupRecord.Bytes[42] = uint8_t(c.sourceDep);
    bench.Device.Setup[42] = char(c.sourceDep);
    bench.Device.Setup[46] = char(c.input == TPresetManager::kNoInput ? 0 : c.input);
    presets->SetCurrentInput(c.input);
    presets->Forget();

    ASSERT_EQ(presets->Activate(c.listIndex), TPresetManager::TActivate::Done);
    EXPECT_EQ(bench.Device.Blocks, QList<QByteArray>{Sealed(QByteArray(1, char(c.listIndex)))});
    EXPECT_EQ(TakeFrames(), QList<QByteArray>{c.payload});
    EXPECT_EQ(bench.Device.Presets[0][2] == char(c.listIndex), c.deviceSwitches);
    EXPECT_EQ(Bytes(data.PresetTable[kOnAirEntry]).mid(3),
              Bytes(data.PresetTable[c.listIndex + 1]).mid(3));
    EXPECT_EQ(presets->Remembered(), c.listIndex);

    // The preset on air again: nothing is sent.
    EXPECT_EQ(presets->Activate(c.listIndex), TPresetManager::TActivate::Unchanged);
    EXPECT_TRUE(TakeFrames().isEmpty());
  }
}

TEST_F(PresetManagerTest, Activate_RefusedOrUnlistedChangesNothing) {
  const QByteArray onAir = Bytes(data.PresetTable[kOnAirEntry]);
  const QByteArray deviceOnAir = bench.Device.Presets[0];
  ASSERT_FALSE(presets->ModifiedListed());
  EXPECT_EQ(presets->Activate(18), TPresetManager::TActivate::Unchanged)
      << "no modified preset is listed";
  EXPECT_EQ(presets->Activate(-1), TPresetManager::TActivate::Unchanged);
  EXPECT_TRUE(TakeFrames().isEmpty());

  bench.Device.Faults.NakBlocks = 5;
  dialogs.Expect(TProcTransfer::WriteErrorText(), mrOk);
  EXPECT_EQ(presets->Activate(3), TPresetManager::TActivate::Failed);
  EXPECT_EQ(Bytes(data.PresetTable[kOnAirEntry]), onAir);
  EXPECT_EQ(presets->Remembered(), 0);
  EXPECT_EQ(bench.Device.Presets[0], deviceOnAir);
}

TEST_F(PresetManagerTest, SendOnAir_SendsEntryZeroAndMakesItTheModifiedPreset) {
  EXPECT_EQ(presets->SendOnAir(data.PresetTable[kOnAirEntry], false),
            TPresetManager::TUpdate::Unchanged);
  EXPECT_TRUE(TakeFrames().isEmpty());

  const TProcPreset p = Edited("EDITED");
  ASSERT_EQ(presets->SendOnAir(p, false), TPresetManager::TUpdate::Sent);
  QByteArray sent = Bytes(p);
  sent[0] = 1;
  sent[1] = 0;
  sent[2] = 0;  // the slot byte of the on-air entry as read
  EXPECT_EQ(bench.Device.Blocks, QList<QByteArray>{Sealed(sent)});
  EXPECT_EQ(TakeFrames(), QList<QByteArray>{"020900"});

  EXPECT_EQ(Name(bench.Device.Presets[0]), "EDITED          ");
  EXPECT_EQ(bench.Device.Presets[19][2], char(0x93));
  EXPECT_EQ(data.PresetTable[kOnAirEntry].SlotByte(), 18);
  EXPECT_EQ(Bytes(data.PresetTable[kModifiedEntry]).mid(3), sent.mid(3));
  EXPECT_EQ(data.PresetTable[kModifiedEntry].SlotByte(), 0x93);
  EXPECT_EQ(presets->ListCount(), 19);
  EXPECT_EQ(presets->Remembered(), 18);
  EXPECT_EQ(presets->SaveMenuTexts().last(), "MOD EDITED");

  // A refused write leaves the modified preset as it was.
  bench.Device.Faults.NakBlocks = 5;
  dialogs.Expect(TProcTransfer::WriteErrorText(), mrOk);
  EXPECT_EQ(presets->SendOnAir(Edited("LOST"), false), TPresetManager::TUpdate::Failed);
  EXPECT_EQ(Name(Bytes(data.PresetTable[kModifiedEntry])), "EDITED          ");
}

TEST_F(PresetManagerTest, LoadToOnAir_ActivatesIndex18ThenSendsEvenWhenUnchanged) {
  TProcPreset p = data.PresetTable[kOnAirEntry];  // the same values as on air
  ASSERT_TRUE(presets->LoadToOnAir(p));
  EXPECT_EQ(bench.Device.Frames, (QList<QByteArray>{"020A00290002", "020900"}));
  ASSERT_EQ(bench.Device.Blocks.size(), 2);
  EXPECT_EQ(bench.Device.Blocks[0], Sealed(QByteArray(1, char(18))));
  EXPECT_EQ(bench.Device.Blocks[1].mid(0, 2), QByteArray("\x01\x00", 2));
  EXPECT_EQ(bench.Device.Blocks[1].mid(3, kPresetSize - 3), Bytes(p).mid(3));
  EXPECT_EQ(bench.Device.Setup[41], char(18));
  EXPECT_EQ(bench.Device.Presets[0][2], char(18));
  EXPECT_EQ(bench.Device.Presets[0].mid(3), Bytes(p).mid(3));
  EXPECT_EQ(presets->Remembered(), 18);
}

TEST_F(PresetManagerTest, StoreOnAir_SendsTheStoreLineThenReadsBack) {
  ASSERT_EQ(presets->SendOnAir(Edited("TO KEEP"), false), TPresetManager::TUpdate::Sent);
  TakeFrames();
  for (int bad : {-1, 8}) {
    EXPECT_FALSE(presets->StoreOnAir(bad)) << bad;
    EXPECT_TRUE(bench.Device.Received.isEmpty()) << bad;
  }

  const int64_t t0 = rt.TickCount();
  ASSERT_TRUE(presets->StoreOnAir(2));
  EXPECT_GE(rt.TickCount() - t0, 200) << "the device gets 200 ms to store";
  EXPECT_TRUE(bench.Device.Received.startsWith(FrameCommand("020983") + "["))
      << "a plain line: no block, no wait for an answer";
  EXPECT_EQ(TakeFrames(),
            QList<QByteArray>{"020983"} + Reads(9, 20) + QList<QByteArray>{"010A00000082"});
  EXPECT_TRUE(bench.Device.Blocks.isEmpty());
  EXPECT_EQ(Name(bench.Device.Presets[13]), "TO KEEP         ");
  EXPECT_EQ(presets->DestinationNames()[2], "TO KEEP         ") << "read back";
  EXPECT_EQ(presets->Remembered(), 18);
}

// Between the tool and the simulated device: the next `count` store lines
// are lost on the way, as a line with a damaged checksum is.
class TLoseStores : public TInProcPeer {
 public:
  TLoseStores(TInProcLink& link, int count) : FLink(link), FInner(link.Peer()), FCount(count) {
    FLink.SetPeer(this);
    FInner->ToHost = ToHost;  // the device still answers through the link
  }
  ~TLoseStores() override { FLink.SetPeer(FInner); }
  void FromHost(const QByteArray& data) override {
    // "[" "02" "09" (k + 1) | 0x80, checksum, "]"
    const bool store = data.size() == 10 && data.startsWith("[02098");
    if (store && FCount > 0) {
      --FCount;
      return;
    }
    FInner->FromHost(data);
  }

 private:
  TInProcLink& FLink;
  TInProcPeer* FInner;
  int FCount;
};

TEST_F(PresetManagerTest, StoreLineLost_StoredAgainOrFailsNamingWhatTheSlotHolds) {
  const QByteArray formerSlot = bench.Device.Presets[13];
  const struct {
    const char* name;
    int lost;
    bool stored;
  } cases[] = {
      {"first store line lost: stored by the second", 1, true},
      {"both store lines lost", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bench.Device.Presets[13] = formerSlot;
    dialogs.Clear();
    ASSERT_EQ(presets->SendOnAir(Edited(c.stored ? "FIRST LOST" : "BOTH LOST"), true),
              TPresetManager::TUpdate::Sent);
    TakeFrames();
    const TProcPreset onAir = data.PresetTable[kOnAirEntry];
    TLoseStores lose(bench.Net()->Link(), c.lost);
    if (!c.stored) dialogs.Expect({}, mrOk);

    EXPECT_EQ(presets->StoreOnAir(2), c.stored);
    // Two store lines went out, each followed by the presets and setup read back.
    const QList<QByteArray> round =
        QList<QByteArray>{"020983"} + Reads(9, 20) + QList<QByteArray>{"010A00000082"};
    const QList<QByteArray> arrived = TakeFrames();
    EXPECT_EQ(arrived, round.mid(1) + (c.stored ? round : round.mid(1)));
    if (c.stored) {
      EXPECT_EQ(bench.Device.Presets[13].mid(3), Bytes(onAir).mid(3));
      EXPECT_EQ(Bytes(data.PresetTable[13]).mid(3), Bytes(onAir).mid(3)) << "read back";
      EXPECT_TRUE(dialogs.Shown().isEmpty());
      EXPECT_TRUE(presets->StoreError().isEmpty());
    } else {
      EXPECT_EQ(bench.Device.Presets[13], formerSlot) << "the device kept the former preset";
      const QString why =
          QStringLiteral("USER 3 was not stored: the device still holds \"%1\" there")
              .arg(QString::fromLatin1(Name(formerSlot)).trimmed());
      EXPECT_EQ(presets->StoreError(), why);
      ASSERT_EQ(dialogs.Shown().size(), 1);
      EXPECT_EQ(dialogs.Shown()[0].text, why);
      EXPECT_EQ(dialogs.Shown()[0].kind, TDlgKind::Error);
    }
  }
}

// The slot holds a preset of the same name with other parameters: the message
// says so rather than naming the very preset the user meant to store.
TEST_F(PresetManagerTest, StoreLostOverSameName_MessageNamesTheParameters) {
  ASSERT_EQ(presets->SendOnAir(Edited("SAME NAME"), true), TPresetManager::TUpdate::Sent);
  QByteArray slot = bench.Device.Presets[0];
  slot[40] = char(slot[40] ^ 0x11);
  slot[2] = char(17);
  bench.Device.Presets[18] = slot;
  TLoseStores lose(bench.Net()->Link(), 2);
  dialogs.Expect({}, mrOk);
  EXPECT_FALSE(presets->StoreOnAir(7));
  EXPECT_EQ(presets->StoreError(),
            "USER 8 was not stored: the device still holds \"SAME NAME\" there, with other "
            "parameters than the preset on air");
  EXPECT_EQ(dialogs.Texts(), QStringList{presets->StoreError()});
}

// Block writes pace the device, not a pump pass: answers that arrive at once
// must not cost a wait of their own.
TEST_F(PresetManagerTest, SendOnAir_PromptAnswersCostOnlyTheWriterPauses) {
  bench.SetLatency(3);
  const int64_t t0 = rt.TickCount();
  ASSERT_EQ(presets->SendOnAir(Edited("QUICK"), false), TPresetManager::TUpdate::Sent);
  // 50 ms before the attempt, 50 ms before the command, two answers of 3 ms.
  EXPECT_LT(rt.TickCount() - t0, 50 + 50 + 20);
}

}  // namespace
