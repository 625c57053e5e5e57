#pragma once
// Preset management on the device without widgets: which presets the list
// shows, putting one on air, sending a preset as the on-air preset, storing
// the on-air preset into a user slot, and following the input on air. The
// processor page adds the list, its focus rules and the controls on top.

#include <QList>
#include <QString>
#include <QStringList>
#include <map>

#include "TProcTransfer.h"
#include "u_processor.h"

class TPresetManager {
 public:
  static constexpr int kNoInput = 0xFFFF;
  static constexpr int kModifiedListIndex = 18;
  static constexpr int kUserSlots = 8;

  TPresetManager(TProcTransfer& proc, TMycomm& comm);
  TPresetManager(const TPresetManager&) = delete;
  TPresetManager& operator=(const TPresetManager&) = delete;

  // Table entry shown at list index k is k + 1; entry 19 is listed only when
  // bit 7 of its slot byte is set.
  bool ModifiedListed() const;
  int ListCount() const { return ModifiedListed() ? 19 : 18; }
  // The list lines (16 name characters up to the first NUL, blanks kept).
  QStringList ListNames() const;
  // Names of entries 11..18: the destinations of "Save Onair".
  QStringList DestinationNames() const;
  // "USR %2.2d name" per user preset and "MOD name" for a listed modified
  // preset, each "&" doubled for a menu.
  QStringList SaveMenuTexts() const;

  // The setup byte that selects the preset on air: the source-dependent
  // byte of the input on air when those presets are on and the input is
  // known, otherwise the common preset byte.
  int SelectionOffset() const;

  // Puts list index a on air by writing that single setup byte. On success
  // entry 0 becomes a copy of entry a + 1 and a is remembered. Nothing is
  // sent for the remembered index or an index outside the list.
  enum class TActivate { Done, Unchanged, Failed };
  TActivate Activate(int listIndex);
  // Sends p as the on-air preset (entry 0 bytes 0-1 set to 1 and 0). Unless
  // forced, nothing is sent when bytes 3-50 equal the on-air entry. On
  // success entry 19 becomes the modified preset (slot 0x93).
  enum class TUpdate { Sent, Unchanged, Failed };
  // reachedBefore: what the same operation wrote before, for the message
  // when the line goes away.
  TUpdate SendOnAir(const TProcPreset& p, bool force, const QString& reachedBefore = QString());
  // "Load preset to OnAir": p becomes the modified preset, is activated as
  // list index 18 and sent as on-air preset even when unchanged. A refused
  // activation sends nothing more and leaves the table and the remembered
  // index as they were.
  bool LoadToOnAir(const TProcPreset& p);
  // "Save Onair": stores the on-air preset into user slot k (0..7). The
  // device does not acknowledge a store, so the presets and setup are read
  // again after 200 ms and the slot is compared with the preset on air; a
  // slot that differs gets the store once more. False for a slot outside
  // 0..7 (nothing sent), a failed re-read or a slot that still differs; the
  // latter two are shown as an error and kept in StoreError().
  bool StoreOnAir(int userSlot);
  const QString& StoreError() const { return FStoreError; }
  // The input on air reported by a meter reply. With source-dependent
  // presets on, the device has switched by itself: entry 0 and the
  // remembered index follow (nothing is sent). True when they changed.
  bool InputChanged(int input);

  // A preset pack (up to 9 presets, user presets 1-8 then the modified
  // one) taken into the table; nothing is sent. A pack preset that differs
  // from the device's is marked as loaded from a file. The pack's modified
  // preset (slot byte 0: not listed) is taken unless the device has its
  // modified preset on air, which is kept. Returns the number of pack
  // presets taken.
  int LoadPack(const QList<TProcPreset>& pack);
  // Table entry holds values loaded from a file, not the device's.
  bool LoadedFromFile(int entry) const;
  // What the device holds in that entry, as last read.
  const TProcPreset& DeviceEntry(int entry) const;

  // After a setup write: when it changed the byte that selects the preset
  // on air, the device has switched to that preset, and entry 0 and the
  // remembered index follow (nothing is sent). True when they changed.
  bool FollowSetup();

  // After a read: the remembered index is taken from entry 0's slot byte,
  // and the table holds the device's presets again.
  void AfterRead();
  int Remembered() const { return FRemembered; }
  void Forget();
  int CurrentInput() const { return FCurrInput; }
  void SetCurrentInput(int input) { FCurrInput = input; }

  // The frame of "Save Onair": "02" "09" + ((k + 1) | 0x80).
  static QByteArray StoreFrame(int userSlot);

 private:
  TProcessorData& Data() { return FProc.Data(); }
  const TProcessorData& Data() const { return FProc.Data(); }
  // One store line, the device's time to store, the presets read back.
  bool SendStoreAndReadBack(int userSlot);
  // Empty when user slot k holds the preset on air, else why not.
  QString SlotDiffers(int userSlot) const;

  TProcTransfer& FProc;
  TMycomm& FComm;
  QString FStoreError;
  int FRemembered = -1;
  int FCurrInput = kNoInput;
  // The device's own presets where a pack replaced them in the table.
  std::map<int, TProcPreset> FDeviceEntries;
};
