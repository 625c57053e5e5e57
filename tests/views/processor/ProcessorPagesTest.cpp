// Guards the processor parameter pages against showing the wrong controls for
// a model, sending bytes the user did not change, and losing values between
// the records, the controls and the system configuration files.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <cstring>

#include "FileTexts.h"
#include "ProcIni.h"
#include "ProcPagesHarness.h"
#include "TestSupport.h"

namespace {
// Every byte different, so a value taken into the wrong byte shows.
TProcSetup PatternSetup() {
  // 37 is odd, so i*37+11 taken modulo 256 gives distinct bytes for up to 256 indices. Bytes 0, 1
  // and 2 are 11, 48 and 85.
  TProcSetup s;
  for (int i = 0; i < kSetupSize; ++i) s.Bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  return s;
}
// Same scheme with another odd factor: bytes 0, 1 and 2 are 7, 60 and 113, so a preset byte read
// into the wrong field shows too.
TProcPreset PatternPreset() {
  TProcPreset p;
  for (int i = 0; i < kPresetSize; ++i) p.Bytes[i] = static_cast<uint8_t>(i * 53 + 7);
  return p;
}

// Brings the control's tab (and sub-tab) to the front, as a user would.
void Reveal(QWidget* w) {
  // A QTabWidget page's parent is the tab widget's internal stack, so the tab widget is the
  // grandparent. Climbing all the way up also brings an outer tab to the front when the control
  // sits on a sub-tab.
  for (QWidget* child = w; child; child = child->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(
            child->parentWidget() ? child->parentWidget()->parentWidget() : nullptr))
      if (tabs->indexOf(child) >= 0) tabs->setCurrentWidget(child);
}

// Selects the spin box's text and types over it, then Enter.
void TypeInto(QWidget* w, const QString& text) {
  // The page is revealed first so that the control is on a current tab when it takes the focus and
  // the keys.
  Reveal(w);
  w->setFocus();
  // Ctrl+A selects the whole current text, so the typed text replaces the value instead of being
  // inserted into it.
  QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(w, text);
  // Return makes the spin box take the typed text as its value before the record is read back.
  QTest::keyClick(w, Qt::Key_Return);
}

QStringList Items(const QComboBox* cb) {
  QStringList l;
  for (int i = 0; i < cb->count(); ++i) l << cb->itemText(i);
  return l;
}

// Nineteen preset names with two-digit numbers (00 to 18) and trailing spaces. Filling a source
// list with them lets stored selections up to 18 be shown.
const QStringList kPresetNames = [] {
  QStringList l;
  for (int i = 0; i < 19; ++i)
    l << QStringLiteral("PRESET %1        ").arg(i, 2, 10, QLatin1Char('0'));
  return l;
}();
}  // namespace

// The dialogs script used by the file tests comes from TLumoTest. The fixture adds nothing.
class ProcessorPagesTest : public TLumoTest {};

// Covers all eight mpx/tv/3.2 combinations with RDS present, so no flag's effect depends on
// another one by accident.
TEST_F(ProcessorPagesTest, Layout_EveryModelCombination) {
  struct Case {
    bool mpx, tv, conform;
  } cases[] = {{false, false, false}, {false, false, true}, {true, false, false},
               {true, false, true},   {false, true, false}, {false, true, true},
               {true, true, false},   {true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mpx " << c.mpx << " tv " << c.tv << " 3.2 " << c.conform);
    TProcPagesHarness h({.IsMpx = c.mpx, .IsTV = c.tv, .Conform32xx = c.conform, .HasRds = true});
    // These sixteen controls belong to the MPX generator and are shown exactly when the model has
    // it.
    for (const char* n : {"cbAudioOutDeemph", "cbAudioOutputMode", "cxLabel23", "cxLabel24",
                          "seProcPilotLevel", "seProcPilotPhase", "cbModulationType",
                          "cbProcPreemphasis", "seMpxOutputLevel", "seMpxAudioLevel", "cxLabel15",
                          "cxLabel16", "cxLabel40", "cxLabel41", "cxLabel25", "cxLabel26"})
      EXPECT_EQ(h.Shown(n), c.mpx) << n;
    // HasRds is true in every case, so the RDS three stay shown whether or not the model is MPX.
    for (const char* n : {"cbRdsEnabled", "seRdsLevel", "lbRdsLevel"}) EXPECT_TRUE(h.Shown(n)) << n;
    EXPECT_EQ(h.Shown("cbDenoiser"), !c.mpx);
    // The MPX model halves the final clip drive's range, from 3.0 to 1.5.
    EXPECT_DOUBLE_EQ(h.W<QDoubleSpinBox>("seFinalClipDrive")->maximum(), c.mpx ? 1.5 : 3.0);
    // SDI controls need a TV model without MPX, so tv=true with mpx=true hides them.
    for (const char* n : {"seSdiDelay", "lbSdiDelay", "seAuxAudioDelay", "lbAuxDelay",
                          "seSDIOutLev", "lbSDIOutLev", "cbSdiDelayMode", "lbSdiDelayMode"})
      EXPECT_EQ(h.Shown(n), c.tv && !c.mpx) << n;
    // On TV the third input source is SDI audio, in every input combo and on the meter lamp.
    const QString net = c.tv ? "SDI Audio" : "Network";
    for (const char* n : {"cbAudioInput", "cbMainAudioInput", "cbBackAudioInput", "cbThirdInput"})
      EXPECT_EQ(Items(h.W<QComboBox>(n)), QStringList({"Analog input", "AES EBU", net})) << n;
    EXPECT_EQ(h.lbNetInput->text(), c.tv ? "SDI" : "NET");
    EXPECT_EQ(h.source[2]->parentWidget()->findChildren<QLabel*>()[2]->text(),
              c.tv ? "Preset for SDI input" : "Preset for network");

    // These controls exist only from firmware 3.2. cbThirdInput is both an input combo and
    // 3.2-only.
    for (const char* n : {"cbInputHPF", "cbThirdInput", "lbThirdInput"})
      EXPECT_EQ(h.Shown(n), c.conform) << n;
    for (const char* n : {"cbMpxLimiter", "seMpxPower", "lbMpxPower"})
      EXPECT_EQ(h.Shown(n), c.conform && c.mpx) << n;
    // Tab 3, the ITU1770 limiter page, is offered only on a 3.2 non-MPX model.
    EXPECT_EQ(h.tabs->isTabVisible(3), c.conform && !c.mpx) << "ITU1770 Limiter";
    EXPECT_EQ(h.W<QLabel>("cxLabel36")->text(), c.conform ? "Audio Source 1" : "Main Audio Input");
    EXPECT_EQ(h.W<QLabel>("cxLabel37")->text(),
              c.conform ? "Audio Source 2" : "Backup Audio Input");
    auto* analog = h.W<QDoubleSpinBox>("seAnalogInputLevel");
    // From 3.2 the analog level works in tenths of a dB. Before that it works in whole dB, with
    // the same range of -12 to 12.
    EXPECT_EQ(analog->decimals(), c.conform ? 1 : 0);
    EXPECT_DOUBLE_EQ(analog->singleStep(), c.conform ? 0.1 : 1.0);
    EXPECT_DOUBLE_EQ(analog->minimum(), -12);
    EXPECT_DOUBLE_EQ(analog->maximum(), 12);
    for (const char* n : {"seDigitalInputLevel", "seNetworkInputLevel"})
      EXPECT_DOUBLE_EQ(h.W<QDoubleSpinBox>(n)->maximum(), c.conform ? 12 : 6) << n;
    // Brilliance stays hidden until ApplyBrillianceRule is called, whatever the model.
    EXPECT_FALSE(h.Shown("seBrilliance"));
  }
}

TEST_F(ProcessorPagesTest, Layout_MpxWithoutRdsHidesOnlyTheRdsThree) {
  TProcPagesHarness h({.IsMpx = true, .Conform32xx = true, .HasRds = false});
  for (const char* n : {"cbRdsEnabled", "seRdsLevel", "lbRdsLevel"}) EXPECT_FALSE(h.Shown(n)) << n;
  for (const char* n : {"seProcPilotLevel", "cbModulationType", "seMpxAudioLevel", "cxLabel26"})
    EXPECT_TRUE(h.Shown(n)) << n;
  // The list: 19 entries in their order, the RDS three following the generator.
  const auto& list = h.pages->MpxOnlyControls();
  // The sixteen MPX controls checked above plus the RDS three make 19 entries.
  ASSERT_EQ(list.size(), 19);
  EXPECT_EQ(list[0]->objectName(), "cbAudioOutDeemph");
  EXPECT_EQ(list[12]->objectName(), "lbRdsLevel");
  EXPECT_EQ(list[18]->objectName(), "cxLabel26");
  int tagged = 0;
  // FollowsRds marks the entries that HasRds hides. Only the RDS three may be marked.
  for (QWidget* w : list) tagged += h.pages->FollowsRds(w);
  EXPECT_EQ(tagged, 3);
}

// The cases give: non-MPX from 3107 shows it, 3106 without the setting hides it, and the setting
// shows it even on 3105. MPX hides it even when the setting is on.
TEST_F(ProcessorPagesTest, Brilliance_NonMpxFrom3107OrBySetting) {
  struct Case {
    bool mpx;
    int firmware;
    bool setting, shown;
  } cases[] = {{false, 3107, false, true},
               {false, 3106, false, false},
               {false, 3105, true, true},
               {true, 3200, true, false}};
  for (const Case& c : cases) {
    TProcPagesHarness h({.IsMpx = c.mpx});
    h.pages->ApplyBrillianceRule(c.firmware, c.setting);
    EXPECT_EQ(h.Shown("seBrilliance"), c.shown) << c.firmware;
    EXPECT_EQ(h.Shown("lbBrilliance"), c.shown) << c.firmware;
  }
}

// A default model, checked before any record is shown.
TEST_F(ProcessorPagesTest, StartState_RangesDecimalsItemsAndStartValues) {
  TProcPagesHarness h;
  auto* loud = h.W<QDoubleSpinBox>("seLoudnessLevel");
  EXPECT_DOUBLE_EQ(loud->value(), -23.0);
  EXPECT_EQ(loud->decimals(), 1);
  auto* q = h.W<QDoubleSpinBox>("seBasseq_q");
  EXPECT_EQ(q->decimals(), 1);
  EXPECT_DOUBLE_EQ(q->minimum(), 0.7);
  EXPECT_DOUBLE_EQ(q->maximum(), 2.0);
  auto* phase = h.W<QDoubleSpinBox>("seProcPilotPhase");
  EXPECT_EQ(phase->decimals(), 2);
  EXPECT_DOUBLE_EQ(phase->singleStep(), 0.01);
  auto* port = h.W<QDoubleSpinBox>("seProcNetPort");
  EXPECT_EQ(port->decimals(), 0);
  EXPECT_DOUBLE_EQ(port->maximum(), 65535);
  EXPECT_EQ(Items(h.W<QComboBox>("cbModulationType")),
            QStringList({"STEREO", "MONO L+R", "MONO R", "MONO L", ""}));
  EXPECT_EQ(Items(h.W<QComboBox>("cbAudioOutputMode")),
            QStringList({"Clipped and filtered", "Clipped, unfiltered", "Unclipped, unfiltered"}));
  EXPECT_EQ(h.W<QLabel>("cxLabel16")->text(), QString::fromUtf8("Pilot Phase \u00B0"));
  EXPECT_EQ(h.W<QLabel>("lb_seAudioOutputLevel")->text(), "Analog Out Level  dB");
  // The sub-menu starts on its first page.
  EXPECT_EQ(h.pages->pcProcessor()->findChild<QTabWidget*>("pcProcSubMenu")->currentIndex(), 0);
  EXPECT_NE(h.W("pnPresetList"), nullptr);
  EXPECT_NE(h.W("pnLoudnessMeters"), nullptr);
}

// Screen readers and automation find every input by its caption.
TEST_F(ProcessorPagesTest, EveryInputControl_HasItsCaptionAsBuddyOrText) {
  TProcPagesHarness h;
  QHash<QWidget*, QString> buddies;
  // Maps each input to the text of the label whose buddy it is.
  for (QLabel* l : h.tabs->findChildren<QLabel*>())
    if (l->buddy()) buddies.insert(l->buddy(), l->text());
  int inputs = 0;
  for (QWidget* w : h.tabs->findChildren<QWidget*>()) {
    // The preset name box is skipped. Unnamed widgets and Qt's internal "qt_" children, such as a
    // spin box's own editor, are skipped too.
    if (w == h.procName || w->objectName().isEmpty() || w->objectName().startsWith("qt_")) continue;
    // Check boxes carry their caption as text. Spin boxes, combos and free-standing line edits
    // need a label buddy. Line edits inside a spin box or combo are their editors and are not
    // counted.
    if (qobject_cast<QCheckBox*>(w)) {
      EXPECT_FALSE(static_cast<QCheckBox*>(w)->text().trimmed().isEmpty())
          << w->objectName().toStdString();
      ++inputs;
    } else if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
               (qobject_cast<QLineEdit*>(w) &&
                !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) &&
                !qobject_cast<QComboBox*>(w->parentWidget()))) {
      EXPECT_FALSE(buddies.value(w).trimmed().isEmpty()) << w->objectName().toStdString();
      ++inputs;
    }
  }
  // Adding or removing an input on the pages changes this count of 62.
  EXPECT_EQ(inputs, 21 + 25 + 14 + 2);
}

// Showing a record and taking it back sends nothing the user did not change,
// on every model, including bytes no control shows and values the controls
// cannot show (out of range, finer than the decimals).
TEST_F(ProcessorPagesTest, RecordToControlsToRecord_EveryByteEqualOnEveryModel) {
  // Each bit is one model flag, so all 16 models are covered. For example, bits 5 means MPX plus
  // 3.2, without TV or RDS.
  for (int bits = 0; bits < 16; ++bits) {
    const TProcModel m{.IsMpx = (bits & 1) != 0,
                       .IsTV = (bits & 2) != 0,
                       .Conform32xx = (bits & 4) != 0,
                       .HasRds = (bits & 8) != 0};
    SCOPED_TRACE(bits);
    // Not shown, since only the byte round trip is tested here.
    TProcPagesHarness h(m, false);
    // The other source combos take their items from this one, so stored preset numbers up to 18
    // have an item to select.
    h.source[0]->addItems(kPresetNames);
    const TProcSetup setup = PatternSetup();
    h.pages->SetupToControls(setup);
    TProcSetup back = setup;
    // The RadioText box lives outside the pages. Its bit 0x04 of byte 2 is set here as the record
    // holds it; byte 2 is 85, which has that bit set.
    h.rtEnabled->setChecked(setup.Bytes[2] & 0x04);
    // back starts as a copy of setup, so bytes that no control writes keep their value, and the
    // loop checks every byte.
    h.pages->SetupFromControls(back);
    for (int i = 0; i < kSetupSize; ++i) EXPECT_EQ(back.Bytes[i], setup.Bytes[i]) << i;

    const TProcPreset preset = PatternPreset();
    h.pages->ShowPreset(preset);
    // The bytes not interpreted are never written by PresetFromControls, so they stay zero here.
    TProcPreset p;  // zeros: the not-interpreted bytes stay zero
    h.pages->PresetFromControls(p);
    // Only the interpreted fields are expected back, each over its full width.
    for (const TProcField& f : PresetFields())
      for (int i = 0; i < f.Width; ++i)
        EXPECT_EQ(p.Bytes[f.Offset + i], preset.Bytes[f.Offset + i]) << f.Control;
    // These offsets carry no interpreted field, so nothing may be written there.
    for (int off : {0, 1, 2, 32, 33, 37, 43, 44, 45, 46}) EXPECT_EQ(p.Bytes[off], 0) << off;
  }
}

// Typed values reach the record with their scale, sign and width.
TEST_F(ProcessorPagesTest, TypedValues_StoredScaledAndRounded) {
  struct Case {
    const char* control;
    const char* typed;
    int offset, width, stored;
    bool preset;
  } cases[] = {
      {"seAGCDrive", "-12.0", 30, 2, -120, true},
      {"seBandThr3", "2.5", 24, 1, 25, true},
      {"seBasseq_q", "0.7", 41, 1, 70, true},
      {"seGateLevel", "-33", 28, 2, -33, true},
      {"seAGCRelSpeed", "41", 34, 2, 41, true},
      {"seProcPilotPhase", "-0.35", 44, 1, -35, false},
      {"seLoudnessLevel", "-14.0", 58, 1, 140, false},
      {"seProcNetPort", "65000", 78, 2, 65000, false},
      {"seAnalogInputLevel", "1.5", 48, 1, 15, false},
      {"seMpxOutputLevel", "-5.5", 57, 1, -55, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    const bool loudness = std::strcmp(c.control, "seLoudnessLevel") == 0;
    // The loudness control is typed on a non-MPX model, since its limiter tab is offered only
    // without MPX. Every other case uses an MPX 3.2 model, where the MPX controls are shown.
    TProcPagesHarness h({.IsMpx = !loudness, .Conform32xx = true, .HasRds = true});
    TypeInto(h.W(c.control), QLatin1String(c.typed));
    // The buffer is sized for the setup record, and a preset fills only its first kPresetSize
    // bytes.
    uint8_t bytes[kSetupSize] = {};
    if (c.preset) {
      TProcPreset p;
      h.pages->PresetFromControls(p);
      std::memcpy(bytes, p.Bytes, kPresetSize);
    } else {
      TProcSetup s;
      h.pages->SetupFromControls(s);
      std::memcpy(bytes, s.Bytes, kSetupSize);
    }
    // Two-byte values are stored low byte first. -12.0 dB AGC drive becomes -120 tenths, stored as
    // 0x88 then 0xFF. The -14.0 loudness level is stored as 140, without its sign.
    EXPECT_EQ(bytes[c.offset], c.stored & 0xFF);
    if (c.width == 2) EXPECT_EQ(bytes[c.offset + 1], (c.stored >> 8) & 0xFF);
  }
}

// The same byte 48 means whole dB before 3.2 and tenths from 3.2. So 6 and 60 both show 6.0 dB,
// and a typed -6 is stored as -6 or -60.
TEST_F(ProcessorPagesTest, AnalogLevel_WholeDbBefore32TenthsFrom32) {
  for (bool conform : {false, true}) {
    TProcPagesHarness h({.Conform32xx = conform});
    TProcSetup s;
    s.Bytes[48] = conform ? 60 : 6;
    h.pages->SetupToControls(s);
    EXPECT_DOUBLE_EQ(h.W<QDoubleSpinBox>("seAnalogInputLevel")->value(), 6.0);
    TypeInto(h.W("seAnalogInputLevel"), "-6");
    h.pages->SetupFromControls(s);
    EXPECT_EQ(static_cast<int8_t>(s.Bytes[48]), conform ? -60 : -6);
  }
}

// A value the control cannot show keeps its stored value until the user
// changes it: the file default 0 of the AGC release is below the control's 40.
TEST_F(ProcessorPagesTest, UnshowableStoredValue_KeptUntilTheUserChangesIt) {
  TProcPagesHarness h;
  TProcPreset p;
  p.Bytes[41] = 145;  // Q 1.45, shown with one decimal
  h.pages->ShowPreset(p);
  // Bytes 34-35 hold 0, below the release control's minimum of 40, so the control shows 40.
  EXPECT_DOUBLE_EQ(h.W<QDoubleSpinBox>("seAGCRelSpeed")->value(), 40);
  TProcPreset back = p;
  h.pages->PresetFromControls(back);
  // The release was not changed by the user, so the stored 0 goes back instead of the shown 40.
  EXPECT_EQ(back.Bytes[34] | back.Bytes[35] << 8, 0);
  // 1.45 cannot be shown with one decimal, yet byte 41 returns as 145 because it was not edited.
  EXPECT_EQ(back.Bytes[41], 145);

  TypeInto(h.W("seAGCRelSpeed"), "120");
  h.pages->PresetFromControls(back);
  // Once the user types a value, the typed value is what gets stored.
  EXPECT_EQ(back.Bytes[34] | back.Bytes[35] << 8, 120);

  // A later record replaces what was remembered.
  TProcPreset other;
  // 250 is above the control's maximum of 200, and other's byte 41 is 0, below the Q minimum of
  // 0.7. Both must come back as the new record holds them.
  other.Bytes[34] = 250;  // above 200
  h.pages->ShowPreset(other);
  h.pages->PresetFromControls(back);
  EXPECT_EQ(back.Bytes[34], 250);
  EXPECT_EQ(back.Bytes[41], 0) << "Q 0 shown as 0.7 gives 0 back";
}

// A prefix from 1 to 32 is shown as a dotted mask, and any other prefix leaves the previous text.
// 24 gives 255.255.255.0.
TEST_F(ProcessorPagesTest, NetMask_PrefixBothWays) {
  TProcPagesHarness h;
  auto* mask = h.W<QLineEdit>("edNetMask");
  struct Shown {
    int prefix;
    const char* text;
  } shown[] = {{24, "255.255.255.0"},
               {32, "255.255.255.255"},
               {1, "128.0.0.0"},
               {0, "128.0.0.0"},
               {33, "128.0.0.0"}};  // 0 and 33 leave it unchanged
  for (const Shown& c : shown) {
    TProcSetup s;
    s.Bytes[77] = static_cast<uint8_t>(c.prefix);
    h.pages->SetupToControls(s);
    EXPECT_EQ(mask->text(), c.text) << c.prefix;
  }
  struct Taken {
    const char* typed;
    int prefix;
  } taken[] = {{"255.255.255.0", 24}, {"255.255.252.0", 22}, {"255.255.255.255", 32},
               {"255.0.255.0", 99},   {"0.0.0.0", 99},       {"255.255", 99}};
  for (const Taken& c : taken) {
    mask->selectAll();
    QTest::keyClicks(mask, QLatin1String(c.typed));
    TProcSetup s;
    s.Bytes[77] = 99;
    h.pages->SetupFromControls(s);
    EXPECT_EQ(s.Bytes[77], c.prefix) << c.typed;
  }
}

TEST_F(ProcessorPagesTest, Addresses_OctetsInWrittenOrder) {
  TProcPagesHarness h;
  TProcSetup s;
  const uint8_t ip[] = {10, 1, 2, 250}, gw[] = {10, 1, 2, 1};
  // The IP address starts at byte 59 and the gateway at byte 63, four bytes each, first octet
  // first.
  std::memcpy(s.Bytes + 59, ip, 4);
  std::memcpy(s.Bytes + 63, gw, 4);
  h.pages->SetupToControls(s);
  EXPECT_EQ(h.W<QLineEdit>("edProcessorIp")->text(), "10.1.2.250");
  EXPECT_EQ(h.W<QLineEdit>("edProcessorGateway")->text(), "10.1.2.1");
  auto* edIp = h.W<QLineEdit>("edProcessorIp");
  edIp->selectAll();
  // The validator drops the keystroke that would make the third octet 300. The remaining ".1" then
  // fills the fourth octet.
  QTest::keyClicks(edIp, "192.168.300.1");  // the validator stops at "30"
  EXPECT_EQ(edIp->text(), "192.168.30.1");
  h.pages->SetupFromControls(s);
  EXPECT_EQ(s.Bytes[59], 192);
  EXPECT_EQ(s.Bytes[61], 30);
  EXPECT_EQ(s.Bytes[62], 1);
  // An incomplete address is not taken, so bytes 59-62 keep 192.x.30.1.
  edIp->setText("192.168.");  // incomplete: the bytes stay
  h.pages->SetupFromControls(s);
  EXPECT_EQ(s.Bytes[61], 30);
}

TEST_F(ProcessorPagesTest, SourceCombos_CopiedItemsAndNoSelectionStoredAs255) {
  TProcPagesHarness h;
  // Eighteen names are given to the analog list, and the digital and network lists get copies of
  // them.
  h.source[0]->addItems(kPresetNames.mid(0, 18));
  TProcSetup s;
  s.Bytes[38] = 3;
  s.Bytes[39] = 17;
  // 255 in a source byte means no preset chosen, and it is shown as index -1.
  s.Bytes[40] = 255;  // no selection
  // Byte 42 turns the source-dependent choices on. With 0 the combos are disabled, as checked
  // below.
  s.Bytes[42] = 1;
  h.pages->SetupToControls(s);
  auto* analog = h.W<QComboBox>("cbAnalogProc");
  auto* net = h.W<QComboBox>("cbNetworkProc");
  EXPECT_EQ(net->count(), 18);
  EXPECT_EQ(h.W<QComboBox>("cbDigitalProc")->currentIndex(), 17);
  EXPECT_EQ(net->currentIndex(), -1);
  EXPECT_TRUE(analog->isEnabled());
  analog->setCurrentIndex(-1);
  TProcSetup back = s;
  h.pages->SetupFromControls(back);
  // Clearing the analog choice stores 255.
  EXPECT_EQ(back.Bytes[38], 255);
  EXPECT_EQ(back.Bytes[39], 17);
  EXPECT_EQ(back.Bytes[40], 255);

  s.Bytes[42] = 0;
  h.pages->SetupToControls(s);
  EXPECT_FALSE(analog->isEnabled());

  // Emptied lists (a preset read under way) choose nothing: the bytes stay.
  for (QComboBox* c : h.source) c->clear();
  h.pages->SetupFromControls(back);
  EXPECT_EQ(back.Bytes[38], 255);
  EXPECT_EQ(back.Bytes[39], 17);
}

TEST_F(ProcessorPagesTest, CheckBoxes_OwnBitsOrWholeBytes) {
  TProcPagesHarness h({.IsMpx = true, .Conform32xx = true, .HasRds = true});
  TProcSetup s;
  // Each setup check box owns one bit and leaves the byte's other bits alone. The MPX limiter
  // writes its whole byte instead.
  s.Bytes[2] = 0xF0;    // RDS enabled clear, other bits set
  s.Bytes[80] = 0xF0;   // backup off, other bits set
  // The HPF shows any nonzero byte as checked.
  s.Bytes[99] = 2;      // HPF: byte not 0 shows checked
  s.Bytes[100] = 0xFE;  // power limiter: bit 0 clear
  h.pages->SetupToControls(s);
  EXPECT_TRUE(h.W<QCheckBox>("cbInputHPF")->isChecked());
  EXPECT_FALSE(h.W<QCheckBox>("cbMpxLimiter")->isChecked());
  EXPECT_FALSE(h.W<QCheckBox>("cbAudioBackupEnabled")->isChecked());
  // The alarm timeout is enabled only while the audio backup is on.
  EXPECT_FALSE(h.W("seAlmTimeout")->isEnabled());
  for (const char* n : {"cbRdsEnabled", "cbAudioBackupEnabled", "cbMpxLimiter"}) {
    Reveal(h.W(n));
    // The point (5,5) lands on the check box's indicator. Each click toggles the box.
    QTest::mouseClick(h.W(n), Qt::LeftButton, {}, QPoint(5, 5));
  }
  EXPECT_TRUE(h.W("seAlmTimeout")->isEnabled());
  EXPECT_TRUE(h.W("cbThirdInput")->isEnabled());
  h.rtEnabled->setChecked(true);
  h.pages->SetupFromControls(s);
  // Expected values: the RDS bit 0x01 and the RadioText bit 0x04 are added to 0xF0, which gives
  // 0xF5. The backup bit gives 0xF1.
  EXPECT_EQ(s.Bytes[2], 0xF5);
  EXPECT_EQ(s.Bytes[80], 0xF1);
  EXPECT_EQ(s.Bytes[99], 2) << "untouched: the byte stays";
  EXPECT_EQ(s.Bytes[100], 1) << "the limiter writes the whole byte";
  QTest::mouseClick(h.W("cbInputHPF"), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(h.W("cbInputHPF"), Qt::LeftButton, {}, QPoint(5, 5));
  h.pages->SetupFromControls(s);
  // The HPF box shows checked again, as it did for the stored 2, so the byte keeps 2 instead of
  // becoming 1.
  EXPECT_EQ(s.Bytes[99], 2) << "clicked twice: as shown, so as stored";
  QTest::mouseClick(h.W("cbInputHPF"), Qt::LeftButton, {}, QPoint(5, 5));
  h.pages->SetupFromControls(s);
  // Unchecked now differs from what was shown, so the byte becomes 0.
  EXPECT_EQ(s.Bytes[99], 0);
}

// On a model with both flags bytes 43-45, 57 and 99 carry the MPX settings:
// the SDI controls, whose edits could never be sent, are not offered, and
// whatever they hold does not reach the record.
TEST_F(ProcessorPagesTest, TvAndMpx_SdiControlsHiddenAndMpxMeaningSent) {
  TProcPagesHarness h({.IsMpx = true, .IsTV = true, .HasRds = true});
  TProcSetup s;
  h.pages->SetupToControls(s);
  for (const char* n : {"seSdiDelay", "seAuxAudioDelay", "seSDIOutLev", "cbSdiDelayMode"})
    EXPECT_TRUE(h.W(n)->isHidden()) << n;
  EXPECT_FALSE(h.W("seProcPilotLevel")->isHidden());
  // These values go into hidden SDI controls. Bytes 43-44 must still carry the MPX pilot level,
  // not a delay of 300.
  h.W<QDoubleSpinBox>("seSdiDelay")->setValue(300);
  h.W<QDoubleSpinBox>("seAuxAudioDelay")->setValue(300);
  TypeInto(h.W("seProcPilotLevel"), "7.5");
  h.pages->SetupFromControls(s);
  // A pilot level of 7.5 is stored as 75 tenths in byte 43, and byte 44 stays 0 instead of taking
  // the SDI delay's high byte.
  EXPECT_EQ(s.Bytes[43], 75);
  EXPECT_EQ(s.Bytes[44], 0);
  EXPECT_EQ(s.Bytes[99], 0);
  EXPECT_EQ(s.Bytes[100], 0);

  // The same model identified in the other order: still hidden.
  h.pages->ApplyTvLayout(true);
  h.pages->ApplyMpxLayout(true);
  EXPECT_TRUE(h.W("seSdiDelay")->isHidden());
  h.pages->ApplyMpxLayout(false);
  EXPECT_FALSE(h.W("seSdiDelay")->isHidden()) << "a TV model without the MPX generator";
}

// Without an RDS generator the RDS page was never read: its RadioText box
// must not clear the device's bit.
TEST_F(ProcessorPagesTest, StationIdAndRadioText_FollowTheRdsGenerator) {
  for (bool rds : {false, true}) {
    TProcPagesHarness h({.HasRds = rds});
    h.stationId->setText("OLD");
    TProcSetup s;
    s.Bytes[2] = 0x05;
    // Byte 2 holds 0x05, with the RDS bit and the RadioText bit set, while the RadioText box is
    // unchecked.
    h.rtEnabled->setChecked(false);
    SetSetupStationId(s, "RADIO ONE");
    h.pages->SetupToControls(s);
    // With RDS the station ID box keeps the text it had. Without RDS it shows the record's ID,
    // padded with spaces.
    EXPECT_EQ(h.stationId->text(), rds ? "OLD" : "RADIO ONE       ");
    h.stationId->setText("CHANGED");
    TProcSetup back = s;
    h.pages->SetupFromControls(back);
    // SetupFromControls never writes the station ID bytes, whatever the box holds.
    EXPECT_EQ(SetupStationId(back), "RADIO ONE       ") << "written by its own command only";
    // With RDS the unchecked RadioText box clears bit 0x04, giving 0x01. Without RDS byte 2 keeps
    // 0x05.
    EXPECT_EQ(back.Bytes[2], rds ? 0x01 : 0x05);
  }
}

TEST_F(ProcessorPagesTest, PresetName_FromTheNameBox) {
  TProcPagesHarness h;
  TProcPreset p;
  SetPresetName(p, "ROCK");
  h.pages->ShowPreset(p);
  // Preset names are padded with spaces to 16 characters, the name box's maximum length.
  EXPECT_EQ(h.procName->text(), "ROCK            ");
  h.procName->selectAll();
  QTest::keyClicks(h.procName, "JAZZ");
  h.pages->PresetFromControls(p);
  EXPECT_EQ(PresetName(p), "JAZZ            ");
}

TEST_F(ProcessorPagesTest, ClipboardLine_NameAndTwentyFiveNumbers) {
  TProcPagesHarness h;
  TProcPreset p;
  SetPresetName(p, "POP");
  p.Bytes[19] = 0xFE;                      // drive -2
  p.Bytes[30] = 0x88, p.Bytes[31] = 0xFF;  // AGC drive -120
  p.Bytes[32] = 0x34, p.Bytes[33] = 0x12;  // not interpreted, unsigned 16 bits
  p.Bytes[34] = 100;
  p.Bytes[37] = 200;
  p.Bytes[41] = 140;
  p.Bytes[43] = 0xFF, p.Bytes[44] = 0xFF;  // signed 16 bits: -1
  p.Bytes[45] = 0xFF, p.Bytes[46] = 0xFF;  // unsigned 16 bits
  p.Bytes[50] = 0xF6;                      // final clip -1.0
  h.pages->ShowPreset(p);
  // Signed fields print with their sign: byte 19 0xFE prints -2, bytes 30-31 0xFF88 print -120,
  // and byte 50 0xF6 prints -10. Unsigned 16-bit fields print whole, so bytes 32-33 print 4660 and
  // 45-46 print 65535.
  EXPECT_EQ(h.pages->PresetClipboardText(p),
            "{\"POP             \",   -2,   0,   0,   0,   0,   0,   0,   0,   0,   0,   -120,   "
            "4660,   100,   0,   200,   0,   0,   0,   140,   0,   -1,   65535,   0,   0,   -10},");
}

TEST_F(ProcessorPagesTest, SystemFile_SaveChangeLoadRestoresTheRecord) {
  TProcPagesHarness h({.IsTV = true, .Conform32xx = true});
  TProcSetup record;
  // The file is read for the harness's own TV 3.2 model.
  LoadSetupFile(TestDataPath("processor/setup_tv_32xx.varkosys"), record, h.pages->Model());
  // The SDI delay occupies bytes 43-44, 44 + 1*256 = 300. Byte 58 of 200 means -20.0 LKFS.
  record.Bytes[43] = 44, record.Bytes[44] = 1;  // SDI delay 300
  record.Bytes[58] = 200;                       // -20.0 LKFS
  h.pages->SetupToControls(record);
  const TProcSetup saved = record;

  const QString path = TempPath("studio");  // no extension: the default one is added
  dialogs.ExpectFile(path);
  // Saving returns true and leaves the record unchanged.
  ASSERT_TRUE(h.pages->btSaveSysConfigClick(record));
  ASSERT_TRUE(QFileInfo::exists(path + ".varkosys"));
  EXPECT_EQ(std::memcmp(record.Bytes, saved.Bytes, kSetupSize), 0);

  TypeInto(h.W("seSdiDelay"), "123");
  TypeInto(h.W("seLoudnessLevel"), "-18.0");
  h.pages->SetupFromControls(record);
  EXPECT_NE(std::memcmp(record.Bytes, saved.Bytes, kSetupSize), 0);

  dialogs.ExpectFile(path + ".varkosys");
  // Loading brings back both the record and the controls, so reading the controls gives the saved
  // bytes again.
  h.pages->btLoadSysConfigClick(record);
  EXPECT_DOUBLE_EQ(h.W<QDoubleSpinBox>("seSdiDelay")->value(), 300);
  EXPECT_DOUBLE_EQ(h.W<QDoubleSpinBox>("seLoudnessLevel")->value(), -20.0);
  TProcSetup again = record;
  h.pages->SetupFromControls(again);
  EXPECT_EQ(std::memcmp(again.Bytes, saved.Bytes, kSetupSize), 0);
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

TEST_F(ProcessorPagesTest, SystemFile_CancelAndFailure) {
  TProcPagesHarness h;
  TProcSetup record = PatternSetup();
  // An empty file name stands for a cancelled dialog, and the save returns false without writing.
  dialogs.ExpectFile(QString());  // cancelled
  EXPECT_FALSE(h.pages->btSaveSysConfigClick(record));
  const QString bad = TempPath("missing/dir/x.varkosys");
  dialogs.ExpectFile(bad);
  // A failed write shows the write-failed message with OK, and the save returns false.
  dialogs.Expect(WriteFailedText(bad), mrOk);
  EXPECT_FALSE(h.pages->btSaveSysConfigClick(record));
  // Another release asks first; No leaves the record and the controls alone.
  ASSERT_TRUE(WriteWholeFile(TempPath("old.varkosys"),
                             "[SetupInfo]\r\nSYS_MAJ=2\r\nSYS_MIN=0\r\n"
                             "[ProcSetup]\r\nBackup_AlmTimeOut=99\r\n"));
  dialogs.ExpectFile(TempPath("old.varkosys"));
  // A file from another release raises a warning with Yes and No. No returns before anything is
  // loaded.
  dialogs.Expect(OtherReleaseQuestion(), mrNo);
  const TProcSetup before = record;
  h.pages->btLoadSysConfigClick(record);
  EXPECT_EQ(std::memcmp(record.Bytes, before.Bytes, kSetupSize), 0);
  // Yes reads it.
  dialogs.ExpectFile(TempPath("old.varkosys"));
  dialogs.Expect(OtherReleaseQuestion(), mrYes);
  h.pages->btLoadSysConfigClick(record);
  // Yes loads the file, so the record changes.
  EXPECT_NE(std::memcmp(record.Bytes, before.Bytes, kSetupSize), 0);
  int asked = 0;
  for (const TScriptedDialogs::TShown& d : dialogs.Shown()) {
    if (d.text != OtherReleaseQuestion()) continue;
    ++asked;
    EXPECT_EQ(d.kind, TDlgKind::Warning);
    EXPECT_EQ(d.buttons, mbYes | mbNo);
  }
  // One question for each of the two loads.
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(dialogs.Unexpected().isEmpty()) << dialogs.Unexpected().join("|").toStdString();
}

// The pages fit the window's processor area: every sub-page scrolls instead of
// squeezing its controls below their size.
TEST_F(ProcessorPagesTest, Pages_ScrollInsteadOfSqueezing) {
  TProcPagesHarness h({.IsMpx = true, .IsTV = true, .Conform32xx = true, .HasRds = true});
  for (const char* page : {"pgAGC", "pgMultiband", "pgBassEq", "pgProgAudioIO", "pgProcSys"}) {
    // Each page is wrapped in a scroll area named after it plus "Scroll". widgetResizable lets the
    // page grow with the area and scroll once it would be smaller than its contents.
    auto* scroll = h.W<QScrollArea>((QByteArray(page) + "Scroll").constData());
    ASSERT_NE(scroll, nullptr) << page;
    EXPECT_TRUE(scroll->widgetResizable());
  }
}
