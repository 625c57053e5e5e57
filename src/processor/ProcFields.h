#pragma once
// Every interpreted field of the setup and preset records, described once.
// The byte conversions, the file readers and writers and (later) the
// controls' ranges and record/control transfers are all driven by these
// tables, so a field cannot mean one thing on the wire and another in a file.

#include <QString>
#include <cstdint>
#include <span>

// The model facts a routine needs, passed in instead of read from a window.
struct TProcModel {
  bool IsMpx = false;        // stereo/MPX generator
  bool IsTV = false;         // SDI audio interface (bit 3 of the model flags)
  bool Conform32xx = false;  // firmware 3.2 or later
  bool HasRds = false;       // RDS generator present
};

// Which models a field line applies to; on the others its bytes are carried
// but not interpreted.
enum class TModelCond : uint8_t {
  Any,
  Never,
  Mpx,
  TvNotMpx,  // TV models; an MPX model never has the SDI block
  Conform,
  NotConform,
  MpxConform,
  NotMpxConform,
  Tv,      // TV flag alone
  NoRds,   // no RDS generator (the station ID is edited on the processor side)
  Rds,     // RDS generator present
  AsFile,  // control rules only: the same condition as the file
};

bool Applies(TModelCond cond, const TProcModel& model);

// The kind of control that shows a field on the parameter pages.
enum class TControlKind : uint8_t {
  Spin,      // numeric spin box; decimals and step follow the scale
  Check,     // check box carrying its own caption
  Combo,     // list; items from Items, or filled by the owner when Items is null
  Address,   // dotted IPv4 address over four consecutive octet fields
  NetMask,   // dotted net mask over a prefix-length byte
  External,  // a control of another page, passed in by the owner
};

enum class TFieldKind : uint8_t {
  Value,  // integer of Width bytes, little-endian
  Bit,    // one bit (Mask) of a byte; the other bits are left alone
  Bool,   // whole byte 0 or 1; files hold bit 0
  Text,   // Width bytes of 8-bit text, blank-padded
};

// Scale 0: the analog input level, whose divider is 1 before firmware 3.2
// and 10 from then on.
constexpr int kAnalogScale = 0;

struct TProcField {
  const char* Key = nullptr;      // INI key; nullptr when no file stores it
  const char* Section = nullptr;  // INI section of the key
  int Offset = 0;
  int Width = 1;  // bytes
  bool Signed = false;
  TFieldKind Kind = TFieldKind::Value;
  uint8_t Mask = 0;         // Bit kind: the bit owned
  int Scale = 1;            // stored = displayed * Scale (negative: sign flips)
  int Default = 0;          // INI value used when the key is missing or not a number
  bool IniNegated = false;  // the file holds the negated stored value
  const char* TextDefault = nullptr;
  TModelCond Cond = TModelCond::Any;
  const char* Control = nullptr;
  uint8_t ControlMask = 0;  // the control shows only this bit of a Value byte
  double Min = 0, Max = 0;  // displayed range of the control
  double AltMax = 0;        // maximum instead of Max when AltWhen applies
  TModelCond AltWhen = TModelCond::Never;

  // The control on the parameter pages. Where the pages' rule differs from
  // the file rule, ShowWhen/TakeWhen say when the control is filled from the
  // record and when the record is taken from it (AsFile: Cond).
  const char* Caption = nullptr;    // label text; a check box carries it itself
  const char* LabelName = nullptr;  // object name of the label, when it has one
  TControlKind Ctl = TControlKind::Spin;
  const char* Items = nullptr;  // combo items separated by '|'
  int Decimals = -1;            // -1: from the scale
  double Start = 0;             // shown before anything was read
  TModelCond ShowWhen = TModelCond::AsFile;
  TModelCond TakeWhen = TModelCond::AsFile;
  bool CtlWholeByte = false;  // a check box of a Bit field writes 0/1 to the whole byte
};

inline constexpr int kSetupSize = 130;
inline constexpr int kPresetSize = 51;

// Setup fields in the order the system file writer emits them; a key may
// appear twice with exclusive model conditions. Control-only fields follow.
std::span<const TProcField> SetupFields();
// Preset fields in file order (section ProcParams).
std::span<const TProcField> PresetFields();

// First field of the table whose key or control name matches (case-sensitive
// for controls, case-insensitive for keys) and whose condition holds.
const TProcField* FindField(std::span<const TProcField> table, const QString& name,
                            const TProcModel& model = {});

// Raw stored value: Value fields as their signed/unsigned integer, Bit and
// Bool fields as 0 or 1. Text fields give 0.
int GetFieldValue(const uint8_t* record, const TProcField& f);
// Stores value with the field's width; extra high bits are dropped.
void SetFieldValue(uint8_t* record, const TProcField& f, int value);

int FieldScale(const TProcField& f, const TProcModel& model);
double ToDisplayed(const TProcField& f, int stored, const TProcModel& model);
// round-half-even(displayed * scale); the caller stores it with SetFieldValue.
int ToStored(const TProcField& f, double displayed, const TProcModel& model);
double FieldMax(const TProcField& f, const TProcModel& model);
// Decimals the control shows: the override, else those of the scale.
int FieldDecimals(const TProcField& f, const TProcModel& model);
// When the control is filled from the record, and when taken back into it.
bool ShownFor(const TProcField& f, const TProcModel& model);
bool TakenFor(const TProcField& f, const TProcModel& model);

// Record <-> displayed value in one step, for the controls.
double ReadDisplayed(const uint8_t* record, const TProcField& f, const TProcModel& model);
void WriteDisplayed(uint8_t* record, const TProcField& f, double displayed,
                    const TProcModel& model);
