#pragma once
// The containers the window hands the parts' views: on the processor page
// the meters' column and, beside it, the processor view's container. Only the
// frames are built here; the views fill them.

class QWidget;

// The meters' column (named after the page with "Scroll") never scrolls
// sideways; the processor view takes the rest of the row.
struct TProcessorFrame {
  QWidget* MeterPanel = nullptr;  // pnMeters
  QWidget* Pages = nullptr;       // pnProcessor
};
TProcessorFrame BuildProcessorFrame(QWidget* page);
