// INI files: the RDS configuration file and the processor's preset and
// system files, parsed from arbitrary bytes and read into the records the
// way the program loads them (questions answered Yes).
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
      TProcSetup setup;
      ReadSetupIni(setup, ini, pm);
      break;
    }
    case 2: {
      TProcPreset preset;
      ReadPresetIni(preset, ini);
      for (int k = 0; k < 20; ++k) ReadPresetIni(preset, ini, true, k);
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
