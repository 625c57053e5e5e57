#include "ProcFields.h"

#include <cmath>
#include <cstdlib>

#include "Rounding.h"

namespace {
using C = TModelCond;
using K = TFieldKind;
constexpr const char* kSetup = "ProcSetup";
constexpr const char* kSdi = "SdiSetup";
constexpr const char* kParams = "ProcParams";

// clang-format off
using W = TControlKind;
constexpr const char* kInputs = "Analog input|AES EBU|Network";
constexpr const char* kEmphasis = "Off|50uS|75uS";
constexpr const char* kOutputModes = "Clipped and filtered|Clipped, unfiltered|Unclipped, unfiltered";
// The fifth, empty item shows a byte the four modes do not name.
constexpr const char* kModulations = "STEREO|MONO L+R|MONO R|MONO L|";
constexpr const char* kDelayModes = "Delay SDI audio only|Delay any output";

constexpr TProcField kSetupFields[] = {
  // Preset choice; the preset list's panel owns these controls
  {.Key = "CommonPreset", .Section = kSetup, .Offset = 41, .Default = 1, .Max = 18},
  {.Key = "Use_Dep_Presets", .Section = kSetup, .Offset = 42, .Control = "cbDepPresets", .Max = 1, .Caption = "Source dependent presets", .Ctl = W::External},
  {.Key = "Dep_Preset_Anlg", .Section = kSetup, .Offset = 38, .Default = 1, .Control = "cbAnalogProc", .Max = 18, .Caption = "Preset for analog", .Ctl = W::External},
  {.Key = "Dep_Preset_Dig", .Section = kSetup, .Offset = 39, .Default = 1, .Control = "cbDigitalProc", .Max = 18, .Caption = "Preset for digital", .Ctl = W::External},
  {.Key = "Dep_Preset_Net", .Section = kSetup, .Offset = 40, .Default = 1, .Control = "cbNetworkProc", .Max = 18, .Caption = "Preset for network", .LabelName = "lbNetPresetName", .Ctl = W::External},
  // Input high-pass filter: its byte depends on the model; the control shows "byte not 0"
  {.Key = "InputHPF", .Section = kSetup, .Offset = 99, .Kind = K::Bool, .Default = 1, .Cond = C::MpxConform, .Control = "cbInputHPF", .Max = 1, .Caption = "Input 30Hz HPF", .Ctl = W::Check},
  {.Key = "InputHPF", .Section = kSetup, .Offset = 101, .Kind = K::Bool, .Default = 1, .Cond = C::NotMpxConform, .Control = "cbInputHPF", .Max = 1, .Caption = "Input 30Hz HPF", .Ctl = W::Check},
  // SDI audio (own section), on TV models without the MPX generator: on a
  // model with both, bytes 43-45, 57 and 99 carry the MPX settings, so the
  // SDI controls are neither shown nor taken there.
  {.Key = "Sdi_Delay", .Section = kSdi, .Offset = 43, .Width = 2, .Cond = C::TvNotMpx, .Control = "seSdiDelay", .Max = 340, .Caption = "SDI audio input delay (mS)", .LabelName = "lbSdiDelay"},
  {.Key = "Sdi_AuxDelay", .Section = kSdi, .Offset = 99, .Width = 2, .Cond = C::TvNotMpx, .Control = "seAuxAudioDelay", .Max = 340, .Caption = "Digital/Analog input delay (mS)", .LabelName = "lbAuxDelay"},
  {.Key = "Sdi_DelayMode", .Section = kSdi, .Offset = 57, .Cond = C::TvNotMpx, .Control = "cbSdiDelayMode", .ControlMask = 0x01, .Max = 1, .Caption = "SDI delay mode", .LabelName = "lbSdiDelayMode", .Ctl = W::Combo, .Items = kDelayModes},
  {.Key = "Sdi_OutputLevel", .Section = kSdi, .Offset = 45, .Signed = true, .Scale = 10, .Default = -60, .Cond = C::TvNotMpx, .Control = "seSDIOutLev", .Min = -12, .Max = 0, .Caption = "SDI Out Level dB", .LabelName = "lbSDIOutLev"},
  // Stereo generator. The RDS pair travels on every model and is shown by
  // RDS generator; bytes 57 and 58 are shown on every model (hidden where
  // they mean something else) but taken only on MPX models.
  {.Key = "MpxOutputLevel", .Section = kSetup, .Offset = 57, .Signed = true, .Scale = 10, .Cond = C::Mpx, .Control = "seMpxOutputLevel", .Min = -6, .Max = 6, .Caption = "MPX Out Level dB", .LabelName = "cxLabel25", .ShowWhen = C::Any},
  {.Key = "RdsEncoderEnabled", .Section = kSetup, .Offset = 2, .Kind = K::Bit, .Mask = 0x01, .Cond = C::Mpx, .Control = "cbRdsEnabled", .Max = 1, .Caption = "RDS Enabled", .Ctl = W::Check, .ShowWhen = C::Any, .TakeWhen = C::Any},
  {.Key = "RdsSubCarrLevel", .Section = kSetup, .Offset = 37, .Scale = 10, .Default = 20, .Cond = C::Mpx, .Control = "seRdsLevel", .Min = 0, .Max = 6, .Caption = "RDS Level KHz", .LabelName = "lbRdsLevel", .ShowWhen = C::Any, .TakeWhen = C::Any},
  {.Key = "Pilot_Amplitude", .Section = kSetup, .Offset = 43, .Scale = 10, .Default = 60, .Cond = C::Mpx, .Control = "seProcPilotLevel", .Min = 4, .Max = 12, .Caption = "Pilot Level KHz", .LabelName = "cxLabel15"},
  {.Key = "Pilot_Phase", .Section = kSetup, .Offset = 44, .Signed = true, .Scale = 100, .Cond = C::Mpx, .Control = "seProcPilotPhase", .Min = -1, .Max = 1, .Caption = "Pilot Phase \u00B0", .LabelName = "cxLabel16"},
  {.Key = "ModulationType", .Section = kSetup, .Offset = 45, .Cond = C::Mpx, .Control = "cbModulationType", .Max = 3, .Caption = "Modulation ", .LabelName = "cxLabel40", .Ctl = W::Combo, .Items = kModulations},
  {.Key = "MpxAudioLevPercent", .Section = kSetup, .Offset = 58, .Default = 89, .Cond = C::Mpx, .Control = "seMpxAudioLevel", .Min = 70, .Max = 100, .Caption = "MPX Audio Level %", .LabelName = "cxLabel26", .ShowWhen = C::Any},
  // MPX power limiter / loudness limiter
  {.Key = "MPXPowerLimiterActive", .Section = kSetup, .Offset = 100, .Kind = K::Bit, .Mask = 0x01, .Cond = C::MpxConform, .Control = "cbMpxLimiter", .Max = 1, .Caption = "MPX power limiter enable", .Ctl = W::Check, .CtlWholeByte = true},
  {.Key = "MPXPowerLimiterLevel", .Section = kSetup, .Offset = 101, .Signed = true, .Scale = 10, .Cond = C::MpxConform, .Control = "seMpxPower", .Min = -1, .Max = 12, .Caption = "MPX power limit dBr", .LabelName = "lbMpxPower"},
  // Stored as LKFS x -10 (230 = -23.0); the file holds the negated byte.
  {.Key = "LoudnessLimiterReference", .Section = kSetup, .Offset = 58, .Scale = -10, .Default = -230, .IniNegated = true, .Cond = C::NotMpxConform, .Control = "seLoudnessLevel", .Min = -25, .Max = -14, .Caption = "Loudness Ref dB LKFS", .Start = -23},
  // Read after Sdi_DelayMode, which stores the whole byte 57.
  {.Key = "LoudnessLimiterActive", .Section = kSetup, .Offset = 57, .Kind = K::Bit, .Mask = 0x02, .Cond = C::NotMpxConform, .Control = "cbLoudnessLmiter", .Max = 1, .Caption = "Enabled", .Ctl = W::Check},
  // Inputs and outputs
  {.Key = "CurrentAudioInput", .Section = kSetup, .Offset = 46, .Control = "cbAudioInput", .Max = 2, .Caption = "Audio Input", .Ctl = W::Combo, .Items = kInputs},
  {.Key = "AES_OutputSamplerate", .Section = kSetup, .Offset = 47, .Default = 3, .Max = 255},
  {.Key = "AnalogInputLevel", .Section = kSetup, .Offset = 48, .Signed = true, .Scale = kAnalogScale, .Control = "seAnalogInputLevel", .Min = -12, .Max = 12, .Caption = "Analog In Level dB"},
  {.Key = "DigitalInputLevel", .Section = kSetup, .Offset = 49, .Signed = true, .Scale = 10, .Control = "seDigitalInputLevel", .Min = -12, .Max = 6, .AltMax = 12, .AltWhen = C::Conform, .Caption = "Digital In Level dB"},
  {.Key = "NetworkInputLevel", .Section = kSetup, .Offset = 50, .Signed = true, .Scale = 10, .Control = "seNetworkInputLevel", .Min = -12, .Max = 6, .AltMax = 12, .AltWhen = C::Conform, .Caption = "Network In Level dB"},
  {.Key = "Bypass_InputLevel", .Section = kSetup, .Offset = 51, .Width = 2, .Signed = true, .Scale = 10, .Control = "seBypassInputLevel", .Min = -12, .Max = 20, .Caption = "Bypass In Level dB"},
  // Shown on every model, though only MPX models show the control.
  {.Key = "Preemphasis", .Section = kSetup, .Offset = 53, .Default = 1, .Control = "cbProcPreemphasis", .Max = 2, .Caption = "Preemphasis", .LabelName = "cxLabel41", .Ctl = W::Combo, .Items = kEmphasis},
  {.Key = "AudioOutputLevel", .Section = kSetup, .Offset = 54, .Signed = true, .Scale = 10, .Control = "seAudioOutputLevel", .Min = -12, .Max = 12, .Caption = "Analog Out Level  dB"},
  {.Key = "DigAudioOutputLevel", .Section = kSetup, .Offset = 98, .Signed = true, .Scale = 10, .Default = -6, .Control = "seDigAudioOutputLevel", .Min = -12, .Max = 0, .Caption = "AES Out Level dB", .LabelName = "lbDigOutLevel"},
  {.Key = "AudioOutputDeemphasis", .Section = kSetup, .Offset = 55, .Default = 1, .Control = "cbAudioOutDeemph", .Max = 2, .Caption = "Analog Output Deemphasis", .LabelName = "cxLabel23", .Ctl = W::Combo, .Items = kEmphasis},
  {.Key = "AudioOutputPosition", .Section = kSetup, .Offset = 56, .Control = "cbAudioOutputMode", .Max = 2, .Caption = "Analog Output Mode", .LabelName = "cxLabel24", .Ctl = W::Combo, .Items = kOutputModes},
  // Network; address octets in written order. An address control spans the
  // four octet fields from its first one.
  {.Key = "NetworkParams_IpAddress_0", .Section = kSetup, .Offset = 59, .Default = 192, .Control = "edProcessorIp", .Max = 255, .Caption = "NET IP", .Ctl = W::Address},
  {.Key = "NetworkParams_IpAddress_1", .Section = kSetup, .Offset = 60, .Default = 168, .Control = "edProcessorIp", .Max = 255, .Ctl = W::Address},
  {.Key = "NetworkParams_IpAddress_2", .Section = kSetup, .Offset = 61, .Default = 1, .Control = "edProcessorIp", .Max = 255, .Ctl = W::Address},
  {.Key = "NetworkParams_IpAddress_3", .Section = kSetup, .Offset = 62, .Default = 50, .Control = "edProcessorIp", .Max = 255, .Ctl = W::Address},
  {.Key = "NetworkParams_Gateway_0", .Section = kSetup, .Offset = 63, .Control = "edProcessorGateway", .Max = 255, .Caption = "NET GATEWAY", .Ctl = W::Address},
  {.Key = "NetworkParams_Gateway_1", .Section = kSetup, .Offset = 64, .Control = "edProcessorGateway", .Max = 255, .Ctl = W::Address},
  {.Key = "NetworkParams_Gateway_2", .Section = kSetup, .Offset = 65, .Control = "edProcessorGateway", .Max = 255, .Ctl = W::Address},
  {.Key = "NetworkParams_Gateway_3", .Section = kSetup, .Offset = 66, .Control = "edProcessorGateway", .Max = 255, .Ctl = W::Address},
  {.Key = "NetworkParams_NetMask", .Section = kSetup, .Offset = 77, .Default = 24, .Control = "edNetMask", .Max = 32, .Caption = "NET MASK", .Ctl = W::NetMask},
  {.Key = "NetworkParams_dataport", .Section = kSetup, .Offset = 78, .Width = 2, .Default = 53000, .Control = "seProcNetPort", .Min = 1, .Max = 65535, .Caption = "NET PORT"},
  // Audio backup
  {.Key = "Backup_ModeFlags", .Section = kSetup, .Offset = 80, .Control = "cbAudioBackupEnabled", .ControlMask = 0x01, .Max = 1, .Caption = "Audio Backup Enabled", .Ctl = W::Check},
  {.Key = "Backup_BackTimeOut", .Section = kSetup, .Offset = 81, .Default = 120, .Control = "seBackTimeout", .Max = 255, .Caption = "Back Timeout S"},
  {.Key = "Backup_AlmTimeOut", .Section = kSetup, .Offset = 82, .Default = 30, .Control = "seAlmTimeout", .Max = 255, .Caption = "Alarm Timeout S"},
  {.Key = "Backup_AlmThreshold_dB", .Section = kSetup, .Offset = 83, .Signed = true, .Default = -60, .Control = "seAlmThreshold", .Min = -60, .Max = 0, .Caption = "Alarm Threshold dB"},
  {.Key = "Backup_MainAudioInput", .Section = kSetup, .Offset = 84, .Control = "cbMainAudioInput", .Max = 2, .Caption = "Main Audio Input", .LabelName = "cxLabel36", .Ctl = W::Combo, .Items = kInputs},
  {.Key = "Backup_BackupAudioInput", .Section = kSetup, .Offset = 85, .Default = 1, .Control = "cbBackAudioInput", .Max = 2, .Caption = "Backup Audio Input", .LabelName = "cxLabel37", .Ctl = W::Combo, .Items = kInputs},
  {.Key = "Backup_AudioSource3", .Section = kSetup, .Offset = 86, .Default = 1, .Cond = C::Conform, .Control = "cbThirdInput", .Max = 2, .Caption = "Audio Source 3", .LabelName = "lbThirdInput", .Ctl = W::Combo, .Items = kInputs},
  {.Key = "Backup_BackupSpare0", .Section = kSetup, .Offset = 86, .Cond = C::NotConform, .Max = 255},
  {.Key = "Backup_BackupSpare1", .Section = kSetup, .Offset = 87, .Max = 255},
  {.Key = "Backup_BackupSpare2", .Section = kSetup, .Offset = 88, .Max = 255},
  {.Key = "Backup_BackupSpare3", .Section = kSetup, .Offset = 89, .Max = 255},
  {.Key = "Backup_BackupSpare4", .Section = kSetup, .Offset = 90, .Max = 255},
  {.Key = "Backup_BackupSpare5", .Section = kSetup, .Offset = 91, .Max = 255},
  {.Key = "Backup_BackupSpare6", .Section = kSetup, .Offset = 92, .Max = 255},
  {.Key = "Backup_BackupSpare7", .Section = kSetup, .Offset = 93, .Max = 255},
  // Split mode, files only
  {.Key = "SplitMode.Flags", .Section = kSetup, .Offset = 94, .Max = 255},
  {.Key = "SplitMode.SplitControlPort", .Section = kSetup, .Offset = 95, .Max = 255},
  {.Key = "SplitMode.BlankTime", .Section = kSetup, .Offset = 96, .Default = 10, .Max = 255},
  // 300 does not fit the byte: a missing key stores its low bits, 44, as
  // files written by earlier releases of this tool expect.
  {.Key = "SplitMode.MaxSplitTime", .Section = kSetup, .Offset = 97, .Default = 300, .Max = 255},
  // Controls of other pages; no file stores them. The station ID is edited
  // here only when the RDS generator page is hidden, and written by its own
  // command. The RadioText bit comes from the RDS page, so only a device with
  // an RDS generator (whose page was read) gets it from there.
  {.Offset = 5, .Width = 16, .Kind = K::Text, .Control = "edStationID", .Ctl = W::External, .ShowWhen = C::NoRds, .TakeWhen = C::Never},
  {.Offset = 2, .Kind = K::Bit, .Mask = 0x04, .Control = "cbRtEnabled", .Max = 1, .Ctl = W::External, .ShowWhen = C::Never, .TakeWhen = C::Rds},
};

constexpr TProcField kPresetFields[] = {
  {.Key = "Name", .Section = kParams, .Offset = 3, .Width = 16, .Kind = K::Text, .TextDefault = "DEFAULT", .Control = "edProcName", .Ctl = W::External},
  {.Key = "Multiband_Drive", .Section = kParams, .Offset = 19, .Signed = true, .Default = 10, .Control = "seMultibandDrive", .Min = -12, .Max = 15, .Caption = "Multiband Drive dB"},
  {.Key = "Multiband_ReleaseSpeed", .Section = kParams, .Offset = 20, .Default = 100, .Control = "seMultibandRelease", .Min = 40, .Max = 200, .Caption = "Multiband Release Time % (lower=faster)"},
  {.Key = "Denoiser", .Section = kParams, .Offset = 21, .Control = "cbDenoiser", .Max = 1, .Caption = "Denoiser", .Ctl = W::Check},
  {.Key = "Multiband_Thr_1", .Section = kParams, .Offset = 22, .Signed = true, .Scale = 10, .Control = "seBandThr1", .Min = -6, .Max = 3, .Caption = "Band 1 Compressor Threshold dB"},
  {.Key = "Multiband_Thr_2", .Section = kParams, .Offset = 23, .Signed = true, .Scale = 10, .Control = "seBandThr2", .Min = -6, .Max = 3, .Caption = "Band 2 Compressor Threshold dB"},
  {.Key = "Multiband_Thr_3", .Section = kParams, .Offset = 24, .Signed = true, .Scale = 10, .Control = "seBandThr3", .Min = -6, .Max = 3, .Caption = "Band 3 Compressor Threshold dB"},
  {.Key = "Multiband_Thr_4", .Section = kParams, .Offset = 25, .Signed = true, .Scale = 10, .Control = "seBandThr4", .Min = -6, .Max = 3, .Caption = "Band 4 Compressor Threshold dB"},
  {.Key = "Multiband_Thr_5", .Section = kParams, .Offset = 26, .Signed = true, .Scale = 10, .Control = "seBandThr5", .Min = -6, .Max = 3, .Caption = "Band 5 Compressor Threshold dB"},
  {.Key = "Multiband_Thr_6", .Section = kParams, .Offset = 27, .Signed = true, .Scale = 10, .Control = "seBandThr6", .Min = -6, .Max = 3, .Caption = "Band 6 Compressor Threshold dB"},
  {.Key = "Gate_level", .Section = kParams, .Offset = 28, .Width = 2, .Signed = true, .Default = -40, .Control = "seGateLevel", .Min = -60, .Max = -20, .Caption = "Gate Level dB"},
  {.Key = "Input_drive", .Section = kParams, .Offset = 30, .Width = 2, .Signed = true, .Scale = 10, .Default = 120, .Control = "seAGCDrive", .Min = -12, .Max = 20, .Caption = "AGC Drive dB"},
  // A file's default 0 is below the control's 40: the control keeps the
  // stored value until the user changes it (see the pages).
  {.Key = "Agc_relspeed", .Section = kParams, .Offset = 34, .Width = 2, .Control = "seAGCRelSpeed", .Min = 40, .Max = 200, .Caption = "AGC Release Time % (lower=faster)"},
  {.Key = "Band_link", .Section = kParams, .Offset = 36, .Default = 50, .Control = "seBandLink", .Max = 100, .Caption = "Band Link %"},
  {.Key = "Brilliance", .Section = kParams, .Offset = 38, .Default = 50, .Control = "seBrilliance", .Max = 100, .Caption = "Brilliance %", .LabelName = "lbBrilliance"},
  {.Key = "BassEq_Lev", .Section = kParams, .Offset = 39, .Signed = true, .Scale = 10, .Control = "seBassEq", .Min = -6, .Max = 6, .Caption = "Bass Equalizer gain dB"},
  {.Key = "BassEq_Freq", .Section = kParams, .Offset = 40, .Default = 65, .Control = "seBasseq_Freq", .Min = 20, .Max = 150, .Caption = "Bass Equalizer Frequency Hz"},
  // Scale 100, but the control shows one decimal.
  {.Key = "BassEq_QFact", .Section = kParams, .Offset = 41, .Scale = 100, .Default = 140, .Control = "seBasseq_q", .Min = 0.7, .Max = 2.0, .Caption = "Bass Equalizer Q", .Decimals = 1},
  {.Key = "BassEq_AOrdr", .Section = kParams, .Offset = 42, .Control = "sePunchEnh", .Max = 2, .Caption = "Punch"},
  {.Key = "BassClip_thr", .Section = kParams, .Offset = 47, .Width = 2, .Signed = true, .Scale = 10, .Default = -30, .Control = "seBassClipperThr", .Min = -12, .Max = 3, .Caption = "Bass Clip Threshold dB"},
  {.Key = "BassClip_shape", .Section = kParams, .Offset = 49, .Default = 3, .Control = "seBassClipperSoftness", .Max = 8, .Caption = "Bass Clip Softness"},
  {.Key = "FinalClip_drive", .Section = kParams, .Offset = 50, .Signed = true, .Scale = 10, .Control = "seFinalClipDrive", .Min = -6, .Max = 3, .AltMax = 1.5, .AltWhen = C::Mpx, .Caption = "Final Clip Drive dB"},
};
// clang-format on

// A field must lie inside its record; checked once at compile time.
template <size_t N>
constexpr bool InsideRecord(const TProcField (&t)[N], int size) {
  for (const auto& f : t)
    if (f.Offset < 0 || f.Offset + f.Width > size) return false;
  return true;
}
static_assert(InsideRecord(kSetupFields, kSetupSize));
static_assert(InsideRecord(kPresetFields, kPresetSize));
}  // namespace

bool Applies(TModelCond cond, const TProcModel& m) {
  switch (cond) {
    case C::Any:
      return true;
    case C::Never:
      return false;
    case C::Mpx:
      return m.IsMpx;
    case C::TvNotMpx:
      return !m.IsMpx && m.IsTV;
    case C::Conform:
      return m.Conform32xx;
    case C::NotConform:
      return !m.Conform32xx;
    case C::MpxConform:
      return m.IsMpx && m.Conform32xx;
    case C::NotMpxConform:
      return !m.IsMpx && m.Conform32xx;
    case C::Tv:
      return m.IsTV;
    case C::NoRds:
      return !m.HasRds;
    case C::Rds:
      return m.HasRds;
    case C::AsFile:
      return false;  // resolved by ShownFor/TakenFor
  }
  return false;
}

std::span<const TProcField> SetupFields() {
  return kSetupFields;
}
std::span<const TProcField> PresetFields() {
  return kPresetFields;
}

const TProcField* FindField(std::span<const TProcField> table, const QString& name,
                            const TProcModel& model) {
  for (const auto& f : table) {
    if (!Applies(f.Cond, model)) continue;
    if ((f.Key && name.compare(QLatin1String(f.Key), Qt::CaseInsensitive) == 0) ||
        (f.Control && name == QLatin1String(f.Control)))
      return &f;
  }
  return nullptr;
}

int GetFieldValue(const uint8_t* rec, const TProcField& f) {
  const uint8_t* p = rec + f.Offset;
  switch (f.Kind) {
    case K::Bit:
      return (p[0] & f.Mask) ? 1 : 0;
    case K::Bool:
      return p[0] & 1;
    case K::Text:
      return 0;
    case K::Value:
      break;
  }
  if (f.Width == 2) {
    const uint16_t v = static_cast<uint16_t>(p[0] | (p[1] << 8));
    return f.Signed ? static_cast<int16_t>(v) : v;
  }
  return f.Signed ? static_cast<int8_t>(p[0]) : p[0];
}

void SetFieldValue(uint8_t* rec, const TProcField& f, int value) {
  uint8_t* p = rec + f.Offset;
  switch (f.Kind) {
    case K::Bit:
      p[0] = value ? (p[0] | f.Mask) : (p[0] & ~f.Mask);
      return;
    case K::Bool:
      p[0] = value ? 1 : 0;
      return;
    case K::Text:
      return;
    case K::Value:
      break;
  }
  p[0] = static_cast<uint8_t>(value & 0xFF);
  if (f.Width == 2) p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int FieldScale(const TProcField& f, const TProcModel& m) {
  if (f.Scale == kAnalogScale) return m.Conform32xx ? 10 : 1;
  return f.Scale;
}

double ToDisplayed(const TProcField& f, int stored, const TProcModel& m) {
  return static_cast<double>(stored) / FieldScale(f, m);
}

int ToStored(const TProcField& f, double displayed, const TProcModel& m) {
  return RoundHalfEven(displayed * FieldScale(f, m));
}

double FieldMax(const TProcField& f, const TProcModel& m) {
  return Applies(f.AltWhen, m) ? f.AltMax : f.Max;
}

int FieldDecimals(const TProcField& f, const TProcModel& m) {
  if (f.Decimals >= 0) return f.Decimals;
  int scale = std::abs(FieldScale(f, m));
  int decimals = 0;
  while (scale >= 10) {
    scale /= 10;
    ++decimals;
  }
  return decimals;
}

bool ShownFor(const TProcField& f, const TProcModel& m) {
  return Applies(f.ShowWhen == C::AsFile ? f.Cond : f.ShowWhen, m);
}

bool TakenFor(const TProcField& f, const TProcModel& m) {
  return Applies(f.TakeWhen == C::AsFile ? f.Cond : f.TakeWhen, m);
}

double ReadDisplayed(const uint8_t* record, const TProcField& f, const TProcModel& m) {
  return ToDisplayed(f, GetFieldValue(record, f), m);
}

void WriteDisplayed(uint8_t* record, const TProcField& f, double displayed, const TProcModel& m) {
  SetFieldValue(record, f, ToStored(f, displayed, m));
}
