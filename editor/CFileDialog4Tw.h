#pragma once
// A button that runs a file dialog and hands the chosen path to the editor as its text
// value; with Alt+Shift held it runs a configured synth command instead. The dialog runs
// beside the host's GUI thread: the button stays pressed while it or its overwrite question
// is open, the answer is collected from the frame's idle, and a click while it is open opens
// no second one.
#include <functional>
#include <memory>

#include "editor/CControlTw.h"
#include "framework/FileDialog_c.h"
#include "platform/gui/CBitmap.h"

class Synth;

class CFileDialog4Tw : public CControlTw {
 public:
  static constexpr uint32_t kPressedMs = 375;

  CFileDialog4Tw(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CBitmapRef& picture);

  FileDialog_c& dialog() { return *fileDialog; }
  void setAltCommand(int code, int a, int b);
  // Runs before each dialog opens (e.g. to propose the current name).
  void setBeforeOpen(std::function<void(FileDialog_c&)> prepare) { beforeOpen = std::move(prepare); }
  // Takes the chosen path in place of the editor's listener (a setting of no host entry).
  void setOnChosen(std::function<void(const PathName_c&)> take) { onChosen = std::move(take); }
  bool isDialogOpen() const { return fileDialog->isRunning(); }
  static constexpr uint32_t kPollMs = 50;
  bool isPressed() const { return pressed; }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  bool notify(CView* sender, const char* message) override;

 private:
  Synth* synth;
  CBitmapRef picture;
  std::unique_ptr<FileDialog_c> fileDialog;
  bool pressed = false;
  std::unique_ptr<CVTimer> timer;
  std::unique_ptr<CVTimer> pollTimer;
  std::function<void(FileDialog_c&)> beforeOpen;
  std::function<void(const PathName_c&)> onChosen;
  void openDialog();
  void takeAnswer(FileDialog_c::Progress progress, const PathName_c& chosen);
  int altCode = -1, altA = 0, altB = 0;
};
