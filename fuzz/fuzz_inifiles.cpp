// INI files: the RDS configuration file and the processor's preset and
// system files, parsed from arbitrary bytes and read into the records the
// way the program loads them (questions answered Yes).
//
// Input: the file's bytes. The program's own files stay below 32 KiB; inputs
// above 64 KiB are skipped.

#include "FuzzSupport.h"
#include "ProcIni.h"
#include "RdsFile.h"
#include "TIniDocument.h"
#include "TRdsModel.h"

namespace {
constexpr size_t kMaxInput = 1 << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  FuzzInitOnce();
  static TRdsModel* model = new TRdsModel();
  const QByteArray bytes = FuzzBytes(data, size);
  TIniDocument ini;
  ini.LoadFromBytes(bytes);

  // As "Load configuration" does: reset the model, then read the file.
  model->RdsCleanup();
  LoadSettings(ini, *model);
  model->Validate(false);

  for (int variant = 0; variant < 4; ++variant) {
    TProcModel pm;
    pm.IsMpx = variant & 1;
    pm.IsTV = variant & 2;
    pm.Conform32xx = variant != 0;
    pm.HasRds = true;
    TProcSetup setup;
    ReadSetupIni(setup, ini, pm);
  }
  TProcPreset preset;
  ReadPresetIni(preset, ini);
  for (int k = 0; k < 20; ++k) ReadPresetIni(preset, ini, true, k);

  // The document written back must read again into the same document.
  TIniDocument again;
  again.LoadFromBytes(ini.ToBytes());
  if (again.ToBytes() != ini.ToBytes()) __builtin_trap();
  return 0;
}
