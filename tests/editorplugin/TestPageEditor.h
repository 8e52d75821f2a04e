#pragma once
// The product with a small test page in place of its (still empty) pages, for the editor
// tests: a knob and its label bound through an Edit to "Main Volume" (host parameter 1234),
// a knob bound through the control table to "GUI Edit Page" (editor tag 1242), and a panel
// (frame 1) whose content follows "GUI Edit Page" by a visibility rule: frame 2 on page 0,
// frame 3 on any other. Keys m, l and x set "GUI Resolution" as an edit would. With controls,
// above them: a menu on the first LFO's "Waveform" (host parameter 402), a button that saves
// the program as a preset file through the file dialog, the table of the edited instrument's
// presets, and the test-note pad.
#include <memory>

#include "editor/SynthEditor_c.h"
#include "instrument/GuiTags.h"

class CMIKnob;

namespace testpage {

constexpr int kVolumeEntry = 1234;
constexpr int kPageEntry = tags::kEditPage;
constexpr int kResolutionEntry = tags::kGuiResolution;
constexpr int kStripId = 106;  // 58 x 58, 101 frames
constexpr int kVolumeX = 600, kVolumeY = 300;
constexpr int kPageX = 800, kPageY = 300;
constexpr int kPanelId = 91, kPanelX = 20, kPanelY = 300;
constexpr int kPage0PanelId = 50, kOtherPagePanelId = 53, kInnerX = 40, kInnerY = 12;
constexpr int kMenuEntry = 402;
constexpr int kMenuX = 20, kMenuY = 20, kMenuW = 160, kMenuH = 16;
constexpr int kSaveEntry = tags::kPresetSavePath;  // "Preset Save Path"
constexpr int kSaveX = 200, kSaveY = 10, kSaveBitmap = 173;
constexpr int kTableEntry = tags::kPresetTable;  // "Program on GUI"
constexpr int kTableX = 480, kTableY = 10, kTableW = 550, kTableH = 270;
constexpr int kPadBitmap = 165;
constexpr int kPadX = 142, kPadY = 644, kPadW = 36, kPadH = 16;

class TestPageEditor : public SynthEditor_c {
 public:
  // offscreen: the window is a BufferedWindow (no window system), for the driver tests.
  TestPageEditor(Synth* synth, bool offscreen, bool controls = false)
      : SynthEditor_c(synth), offscreen(offscreen), controls(controls) {}

  bool onKeyDown(VstKeyCode& key) override;
  CMIKnob* volumeKnob() { return edit(kVolumeEntry).getKnob(); }
  CMIKnob* pageKnob() const;
  int builds = 0;

 protected:
  void buildPage() override;
  std::unique_ptr<PlatformWindow> makeWindow(void* parent, int width, int height) override;

 private:
  bool offscreen;
  bool controls;
};

}  // namespace testpage
