#pragma once
// Lamps are labels whose text colour says on or off.

class QLabel;

enum TLampKind : int {
  lkClip = 255,      // red / maroon
  lkGreen = 0x8000,  // lime / green
  lkWhite = 0,       // any other kind: white / grey
};

// Repaints the label only when its colour changes.
void SetLamp(QLabel* label, int kind, bool on);
