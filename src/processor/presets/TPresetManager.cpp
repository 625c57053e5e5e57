#include "TPresetManager.h"

#include <cstring>
#include <optional>

#include "ProcFields.h"
#include "TDialogs.h"
#include "TMycomm.h"
#include "T_Utils.h"
#include "blk_frame.h"

namespace {
constexpr int kSetupSourceDep = 42;  // source-dependent presets on
constexpr int kSetupFirstSource = 38;
constexpr int kSetupCommon = 41;
constexpr uint8_t kModifiedExists = 0x80;
constexpr uint8_t kModifiedSlot = 0x93;
}  // namespace

TPresetManager::TPresetManager(TProcTransfer& proc, TMycomm& comm) : FProc(proc), FComm(comm) {}

bool TPresetManager::ModifiedListed() const {
  return Data().PresetTable[kModifiedEntry].Bytes[TProcPreset::kSlotOffset] & kModifiedExists;
}

QStringList TPresetManager::ListNames() const {
  QStringList names;
  for (int i = 1; i <= ListCount(); ++i) names << PresetName(Data().PresetTable[i]);
  return names;
}

QStringList TPresetManager::DestinationNames() const {
  QStringList names;
  for (int i = kFirstUserEntry; i < kModifiedEntry; ++i) names << PresetName(Data().PresetTable[i]);
  return names;
}

QStringList TPresetManager::SaveMenuTexts() const {
  QStringList texts;
  for (int i = kFirstUserEntry; i <= ListCount(); ++i) {
    const QString name = PresetName(Data().PresetTable[i]).trimmed();
    QString t = i == kModifiedEntry ? QStringLiteral("MOD ") + name
                                    : QStringLiteral("USR %1 %2")
                                          .arg(i - kFirstUserEntry, 2, 10, QLatin1Char('0'))
                                          .arg(name);
    texts << t.replace(QLatin1Char('&'), QStringLiteral("&&"));
  }
  return texts;
}

int TPresetManager::SelectionOffset() const {
  const TProcSetup& s = Data().SetupRecord;
  if (s.Bytes[kSetupSourceDep] != 0 && FCurrInput >= 0 && FCurrInput <= 2)
    return kSetupFirstSource + FCurrInput;
  return kSetupCommon;
}

TPresetManager::TActivate TPresetManager::Activate(int a) {
  if (a < 0 || a >= ListCount() || a == FRemembered) return TActivate::Unchanged;
  const int offset = SelectionOffset();
  TProcSetup& setup = Data().SetupRecord;
  setup.Bytes[offset] = static_cast<uint8_t>(a);
  if (!FProc.WriteProcData(itSetup, offset, setup, 1)) return TActivate::Failed;
  // The device plays what it holds in that slot, whatever a pack put into
  // the table.
  TProcPreset& onAir = Data().PresetTable[kOnAirEntry];
  onAir = DeviceEntry(a + 1);
  if (onAir.SlotByte() > 0) --onAir.SlotByte();
  FRemembered = a;
  return TActivate::Done;
}

TPresetManager::TUpdate TPresetManager::SendOnAir(const TProcPreset& p, bool force,
                                                  const QString& reachedBefore) {
  TProcPreset& onAir = Data().PresetTable[kOnAirEntry];
  const TProcPreset before = onAir;
  const uint8_t slot = onAir.SlotByte();
  onAir = p;
  onAir.Bytes[0] = 1;
  onAir.Bytes[1] = 0;
  onAir.SlotByte() = slot;
  constexpr int kFirst = TProcPreset::kNameOffset;
  if (!force && std::memcmp(before.Bytes + kFirst, onAir.Bytes + kFirst, kPresetSize - kFirst) == 0)
    return TUpdate::Unchanged;
  if (!FProc.WriteProcData(itPreset, 0, onAir, kPresetSize, reachedBefore)) return TUpdate::Failed;
  onAir.SlotByte() = kModifiedListIndex;
  TProcPreset& modified = Data().PresetTable[kModifiedEntry];
  modified = onAir;
  modified.SlotByte() = kModifiedSlot;
  FRemembered = kModifiedListIndex;
  return TUpdate::Sent;
}

bool TPresetManager::LoadToOnAir(const TProcPreset& p) {
  TProcPreset& modified = Data().PresetTable[kModifiedEntry];
  const TProcPreset formerModified = modified;
  const int formerRemembered = FRemembered;
  const auto formerDevice = FDeviceEntries.find(kModifiedEntry);
  std::optional<TProcPreset> packModified;
  if (formerDevice != FDeviceEntries.end()) {
    packModified = formerDevice->second;
    FDeviceEntries.erase(formerDevice);
  }
  modified = p;
  modified.SlotByte() = kModifiedSlot;
  FRemembered = -1;  // forces the activation
  // The loaded preset is always activated before it is sent: sending it
  // without would leave the device selecting its former preset.
  if (Activate(kModifiedListIndex) == TActivate::Failed) {
    // Nothing reached the device: the table keeps what the device holds.
    modified = formerModified;
    FRemembered = formerRemembered;
    if (packModified) FDeviceEntries.emplace(kModifiedEntry, *packModified);
    return false;
  }
  // The device now plays its former modified preset; the message for a
  // lost line says so.
  return SendOnAir(p, true, QStringLiteral("the selection of the modified preset")) ==
         TUpdate::Sent;
}

QByteArray TPresetManager::StoreFrame(int userSlot) {
  const int index = ((userSlot + 1) | 0x80) & 0xFF;
  return FrameCommand("0209" + QByteArray::number(index, 16).rightJustified(2, '0').toUpper());
}

bool TPresetManager::SendStoreAndReadBack(int userSlot) {
  FComm.WriteText(StoreFrame(userSlot));
  PumpDelay(200);
  const bool ok = FProc.ReadProcessor();
  AfterRead();
  return ok;
}

QString TPresetManager::SlotDiffers(int userSlot) const {
  // A store copies the on-air entry into the slot and gives it its own slot
  // byte; the name and parameters behind the slot byte must match.
  const TProcPreset& onAir = Data().PresetTable[kOnAirEntry];
  const TProcPreset& slot = Data().PresetTable[kFirstUserEntry + userSlot];
  constexpr int kFirst = TProcPreset::kNameOffset;
  if (std::memcmp(onAir.Bytes + kFirst, slot.Bytes + kFirst, kPresetSize - kFirst) == 0)
    return QString();
  const QString held = PresetName(slot).trimmed();
  const QString user = QStringLiteral("USER %1").arg(userSlot + 1);
  if (held == PresetName(onAir).trimmed())
    return QStringLiteral(
               "%1 was not stored: the device still holds \"%2\" there, with other parameters "
               "than the preset on air")
        .arg(user, held);
  return QStringLiteral("%1 was not stored: the device still holds \"%2\" there").arg(user, held);
}

bool TPresetManager::StoreOnAir(int userSlot) {
  FStoreError.clear();
  if (userSlot < 0 || userSlot >= kUserSlots) {
    FStoreError = QStringLiteral("there is no user preset %1").arg(userSlot + 1);
    return false;
  }
  // The store line has no answer: a line lost on the way shows only in the
  // slot read back. One more store covers a single lost line.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!SendStoreAndReadBack(userSlot)) {
      FStoreError =
          QStringLiteral("USER %1 may not have been stored: the presets could not be read back")
              .arg(userSlot + 1);
      break;
    }
    FStoreError = SlotDiffers(userSlot);
    if (FStoreError.isEmpty()) return true;
  }
  TDialogs::Current().MessageDlg(FStoreError, TDlgKind::Error, mbOK);
  return false;
}

bool TPresetManager::InputChanged(int input) {
  if (input == FCurrInput) return false;
  FCurrInput = input;
  if (input < 0 || input > 2) return false;
  const TProcSetup& s = Data().SetupRecord;
  const int p = s.Bytes[kSetupFirstSource + input];
  if (p == FRemembered || s.Bytes[kSetupSourceDep] == 0 || p >= ListCount()) return false;
  FRemembered = p;
  Data().PresetTable[kOnAirEntry] = DeviceEntry(p + 1);
  return true;
}

void TPresetManager::AfterRead() {
  FDeviceEntries.clear();
  const int slot = Data().PresetTable[kOnAirEntry].Bytes[TProcPreset::kSlotOffset];
  FRemembered = slot < ListCount() ? slot : -1;
}

void TPresetManager::Forget() {
  FRemembered = -1;
  FDeviceEntries.clear();
}

bool TPresetManager::LoadedFromFile(int entry) const {
  return FDeviceEntries.count(entry) != 0;
}

const TProcPreset& TPresetManager::DeviceEntry(int entry) const {
  const auto it = FDeviceEntries.find(entry);
  return it != FDeviceEntries.end() ? it->second : Data().PresetTable[entry];
}

namespace {
// The name and every field a preset file holds; the bytes the program does
// not interpret are the device's alone.
bool SameAsFileHolds(const TProcPreset& a, const TProcPreset& b) {
  constexpr int kName = TProcPreset::kNameOffset;
  if (std::memcmp(a.Bytes + kName, b.Bytes + kName, TProcPreset::kNameWidth) != 0) return false;
  for (const TProcField& f : PresetFields())
    if (f.Kind != TFieldKind::Text && GetFieldValue(a.Bytes, f) != GetFieldValue(b.Bytes, f))
      return false;
  return true;
}
}  // namespace

int TPresetManager::LoadPack(const QList<TProcPreset>& pack) {
  int taken = 0;
  for (const TProcPreset& p : pack) {
    const int entry = kFirstUserEntry + taken;
    if (entry > kModifiedEntry) break;
    // The modified preset on air stays: it is what the device plays.
    if (entry == kModifiedEntry && ModifiedListed() && FRemembered == kModifiedListIndex) break;
    ++taken;
    if (SameAsFileHolds(DeviceEntry(entry), p)) {
      // The pack holds what the device holds: the device's own record stays.
      Data().PresetTable[entry] = DeviceEntry(entry);
      FDeviceEntries.erase(entry);
      continue;
    }
    if (!LoadedFromFile(entry)) FDeviceEntries.emplace(entry, Data().PresetTable[entry]);
    Data().PresetTable[entry] = p;
  }
  return taken;
}

bool TPresetManager::FollowSetup() {
  const int p = Data().SetupRecord.Bytes[SelectionOffset()];
  if (p == FRemembered || p >= ListCount()) return false;
  FRemembered = p;
  Data().PresetTable[kOnAirEntry] = DeviceEntry(p + 1);
  return true;
}
