// INI files: the RDS configuration file and the processor's preset and
// system files, parsed from arbitrary bytes and read into the records the
// way the program loads them (questions answered Yes).
//
// Input: the file's bytes.

#include "FuzzSupport.h"
#include "ProcIni.h"
#include "RdsFile.h"
#include "TIniDocument.h"
#include "TRdsModel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInitOnce();
  TFuzzRuntime frt;
  const QByteArray bytes = FuzzBytes(data, size);
  TIniDocument ini;
  ini.LoadFromBytes(bytes);

  TRdsModel model;
  LoadSettings(ini, model);
  model.Validate(false);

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

  // The file route, as "Open" takes it.
  TRdsModel fromFile;
  LoadRdsFile(FuzzTempFile(QStringLiteral("fuzz.rds"), bytes), fromFile);
  return 0;
}
