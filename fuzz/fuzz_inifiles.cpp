// INI files: the RDS configuration file and the processor's preset and
// system files, parsed from arbitrary bytes, checked, and read into the
// records the way the program loads them (questions answered Yes). A file
// the check accepts must say which keys it took: each of them is in the
// document, and a preset's values come back from the record unchanged.
//
// Input: byte 0 chooses the reader (bits 0-1: 0 the RDS file, 1 the system
// setup with bits 2-3 the model, 2 a preset and the 20 entries of a pack,
// 3 the document written back and read again); the rest is the file. The
// program's own files stay below 32 KiB; inputs above 64 KiB are skipped.

#include "FuzzSupport.h"
#include "ProcIni.h"
#include "RdsFile.h"
#include "TIniDocument.h"
#include "TRdsModel.h"

namespace {
constexpr size_t kMaxInput = 1 << 16;

void TakenKeysExist(const TFileVerdict& v, const TIniDocument& ini) {
  if (!v.Readable()) return;
  if (v.Taken.isEmpty()) __builtin_trap();
  for (const QString& t : v.Taken) {
    const qsizetype slash = t.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || !ini.ValueExists(t.left(slash), t.mid(slash + 1))) __builtin_trap();
  }
}

// An accepted preset reads into a record whose every value is the file's.
void PresetKeepsValues(const TIniDocument& ini, bool withSuffix, int k) {
  const TFileVerdict v = CheckPresetIni(ini, QStringLiteral("fuzz"), withSuffix, k);
  TakenKeysExist(v, ini);
  if (!v.Readable()) return;
  TProcPreset preset;
  if (!ReadPresetIni(preset, ini, withSuffix, k)) __builtin_trap();
  TIniDocument back;
  WritePresetIni(preset, back, withSuffix, k);
  const QString params =
      withSuffix ? QStringLiteral("ProcParams_%1").arg(k) : QStringLiteral("ProcParams");
  for (const TProcField& f : PresetFields()) {
    if (f.Kind != TFieldKind::Value) continue;
    int a = 0, b = 0;
    if (!ini.IntegerValue(params, QLatin1String(f.Key), a) ||
        !back.IntegerValue(params, QLatin1String(f.Key), b) || a != b)
      __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  FuzzInitOnce();
  static TRdsModel* model = new TRdsModel();
  TIniDocument ini;
  ini.LoadFromBytes(FuzzBytes(data + 1, size - 1));

  switch (data[0] & 3) {
    case 0:
      // As "Load configuration" does: reset the model, then read the file.
      TakenKeysExist(CheckRdsIni(ini, QStringLiteral("fuzz")), ini);
      model->RdsCleanup();
      LoadSettings(ini, *model);
      model->Validate(false);
      break;
    case 1: {
      TProcModel pm;
      pm.IsMpx = data[0] & 4;
      pm.IsTV = data[0] & 8;
      pm.Conform32xx = data[0] & 16;
      pm.HasRds = true;
      TakenKeysExist(CheckSetupIni(ini, QStringLiteral("fuzz"), &pm), ini);
      TakenKeysExist(CheckSetupIni(ini, QStringLiteral("fuzz"), nullptr), ini);
      TProcSetup setup;
      ReadSetupIni(setup, ini, pm);
      break;
    }
    case 2: {
      PresetKeepsValues(ini, false, 0);
      for (int k = 0; k < 20; ++k) PresetKeepsValues(ini, true, k);
      break;
    }
    default: {
      // The document written back must read again into the same document.
      TIniDocument again;
      again.LoadFromBytes(ini.ToBytes());
      if (again.ToBytes() != ini.ToBytes()) __builtin_trap();
    }
  }
  return 0;
}
