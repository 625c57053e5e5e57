#pragma once
// The containers the window provides for the pages of the other parts: the
// processor page (meter panel, pcProcessor with its four pages and the
// presets sub-pages, gbProcCmds under them) and the RDS page (pcRdsPages with its four
// pages, gbFlags, the station ID, the "All RDS parameters" and "Current Page"
// command groups). Only the frames are built here; the pages fill them.

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

// The meters' column (named after the page with "Scroll") never scrolls
// sideways; the pages scroll inside the tabs; the commands stay in view.
struct TProcessorFrame {
  QWidget* MeterPanel = nullptr;  // pnMeters
  QTabWidget* pcProcessor = nullptr;
  QTabWidget* pcProcSubMenu = nullptr;
  QGroupBox* gbProcCmds = nullptr;
};
TProcessorFrame BuildProcessorFrame(QWidget* page);

struct TRdsFrame {
  QTabWidget* pcRdsPages = nullptr;
  QGroupBox* gbFlags = nullptr;
  QLabel* lbStationID = nullptr;
  QLineEdit* edStationID = nullptr;
  QGroupBox* gbAllRds = nullptr;
  QPushButton* btReadCoder = nullptr;
  QPushButton* btProgramCoder = nullptr;
  QPushButton* btAbort = nullptr;
  QGroupBox* gbRdsPageCmds = nullptr;
};
TRdsFrame BuildRdsFrame(QWidget* page);

// Puts a frameless scroll area on page and returns its content: the content
// follows the page's size and scrolls when the window is smaller than it.
QWidget* ScrollWhenSmall(QWidget* page);
