#pragma once
// The "Processor Params" page of the window put together: the parameter
// pages, the preset list's panel, the preset manager they share, the
// "System" menu commands and the hidden preset export, bound to the window's
// records, transfers and model hooks.

#include <QObject>
#include <memory>

class QPushButton;
class TForm1;
class TPresetManager;
class TPresetPanel;
class TProcessorPages;

class TProcessorView : public QObject {
 public:
  explicit TProcessorView(TForm1& w);
  ~TProcessorView() override;

  TProcessorPages& Pages() const { return *FPages; }
  TPresetPanel& Panel() const { return *FPanel; }
  TPresetManager& Presets() const { return *FPresets; }

  // Views of the transfers: before a preset read, and after a processor read.
  void ClearPresetViews();
  void ShowProcessorRead();
  // The device was forgotten: no remembered preset, no input known.
  void Reset();
  // Identification: the model of the device just identified.
  void ApplyModel(bool isMpx, bool isTv, bool conform32xx, bool hasRds);

  void btLoadSysConfigClick();
  void btSaveSysConfigClick();

 private:
  TForm1& FWin;
  std::unique_ptr<TPresetManager> FPresets;
  TProcessorPages* FPages = nullptr;
  TPresetPanel* FPanel = nullptr;
  QPushButton* FButton3 = nullptr;
};
