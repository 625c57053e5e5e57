#pragma once
// The one way a page scrolls when the window is smaller than what it holds:
// a frameless scroll area on the page (named after it with "Scroll") whose
// content (named with "Content") the caller fills.

class QWidget;

enum class TScrollWay {
  // Both ways; the content is sized by its minimum alone (wrapped labels
  // would otherwise have the area ask for their height at the narrowest
  // width and scroll a page that fits).
  BothWays,
  // Down only, never sideways: the area is never narrower than what it
  // holds (measured again whenever that changes).
  DownOnly,
};

// Replaces any layout page had; returns the content.
QWidget* ScrollPage(QWidget* page, TScrollWay way);
