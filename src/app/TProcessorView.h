#pragma once
// The "Processor Params" page of the window put together: the parameter
// pages and the preset list's panel on the session's records, transfers and
// preset operations, the "System" menu commands and the hidden preset export.

#include <QObject>

class QPushButton;
class TForm1;
class TPresetPanel;
class TProcessorPages;

class TProcessorView : public QObject {
 public:
  explicit TProcessorView(TForm1& w);
  ~TProcessorView() override;

  TProcessorPages& Pages() const { return *FPages; }
  TPresetPanel& Panel() const { return *FPanel; }

  // After a processor read: lists, the preset on air and the setup shown.
  void ShowProcessorRead();

  void btLoadSysConfigClick();
  void btSaveSysConfigClick();

 private:
  TForm1& FWin;
  TProcessorPages* FPages = nullptr;
  TPresetPanel* FPanel = nullptr;
  QPushButton* FButton3 = nullptr;
};
