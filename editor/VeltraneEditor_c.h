#pragma once
// The editor of this instrument: the generic editor window filled with its 266 named frames
// (pages, panels and sub-panels), the controls of every page placed from the layout table
// that the art generator also paints from, and the visibility rules that show one page, one
// oscillator, one envelope, one LFO, one effect slot and one effect type at a time.
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "editor/SynthEditor_c.h"
#include "instrument/GuiTags.h"

class CFileTable_c;
class CMIKnob;
class CRadioInfo2;
class CWaveDisplay2_c;
class FileList_c;
class CParaDisplay;
class CPlusMinusDisplay;
class CSliderN5;
class Veltrane_c;
struct LayoutControl;

class VeltraneEditor_c : public SynthEditor_c {
 public:
  static constexpr int kFrames = 266;          // named frames; the main edit frame is 266
  static constexpr int kBitmapSlots = 155;      // one per first-size image
  static constexpr int kVisibilityRules = 57;

  // The colours (text and panel shadow are also the base's).
  static constexpr CColor kTextColour{0xE8, 0xE7, 0xE2, 0xFF};
  static constexpr CColor kShadowColour{0x22, 0x27, 0x2A, 0xFF};
  static constexpr CColor kMenuDarkColour{0x22, 0x27, 0x2A, 0xFF};
  static constexpr CColor kWaveColour{0x80, 0xD4, 0xFD, 0xFF};
  static constexpr CColor kSelectorColour{0x7B, 0x8A, 0x83, 0xFF};
  static constexpr CColor kSelectorBackColour{0x00, 0x44, 0x66, 0xFF};
  static constexpr CColor kDimColour{0x58, 0x5C, 0x5D, 0xFF};

  // The frame ids of the effect-type panels by effect type 0..13 (slot 0; slot s adds s),
  // and of their "Wet" panels.
  static const std::array<int, 14> kTypePanelFrame;
  static const std::array<int, 14> kWetPanelFrame;

  explicit VeltraneEditor_c(Veltrane_c* plugin);

  bool openFrame(void* parent) override;
  void idle() override;
  void refreshMatrixRows() override;
  void updateControl(int id, bool force) override;
  void loadBitmaps() override;

  void colourMatrixRows() override;
  void enableControllerRows() override;
  void saveFolderSettingChanged() override;

  Veltrane_c* plugin() const { return plugin_; }
  // The image of a first-size resource id at the current size (null for none).
  CBitmapRef bitmap(int id) const;
  // The frame's name as the frame table gives it ("" for an id beyond the table).
  static const char* frameName(int id);
  // Controls a builder could not place because the layout has no entry for them (each
  // "panel:key"); empty when picture and controls agree.
  const std::vector<std::string>& unplacedControls() const { return unplaced_; }

  // ---- Factories of this editor (positions in design pixels) ----
  CMIKnob* addKnob(CViewContainer* parent, int id, int x, int y, int frames, const CBitmapRef& strip, bool inverted);
  // The knob of an effect panel on the grid of 5 columns and 2 rows, bound through its Edit.
  CMIKnob* addEditKnob(CViewContainer* parent, int entry, int cell, const CBitmapRef& strip, bool withLabel,
                       int dx = 0, int dy = 0);
  CPlusMinusDisplay* addPlusMinusPair(CViewContainer* parent, int id, int y);
  CParaDisplay* addParaDisplay(CViewContainer* parent, int id, int x, int y);
  CRadioInfo2* addRadioInfo(CViewContainer* parent, int selectionId, const int* toggleIds, int count, int x, int y,
                            const CBitmapRef& bitmap, const char* texts);
  // curve: the float array of the wave (asked again at every draw); argument 0 wave, -1 filter shape.
  CWaveDisplay2_c* addWaveDisplay(CViewContainer* parent, int id, int secondId, int x, std::function<const float*()> curve,
                                  int points, const CColor& colour, int oscillator, int argument);
  CRadioInfo2* addEffectSlotSelector(CViewContainer* parent, const CBitmapRef& bitmap);
  CFileTable_c* addFileTable(CViewContainer* parent, int id, FileList_c* list, bool abBoth, bool ab, bool rating,
                             bool secondButton, bool doubleClick);

 protected:
  void buildPage() override;

 private:
  struct Placed {
    int x = 0, y = 0, w = 0, h = 0;
    bool ok = false;
  };
  // The layout's position of the control with this key on a panel (the frame's background).
  Placed at(int panel, int key);
  CModulFrameTw* makeFrame(int id);
  void buildFrames();
  void buildControls();
  void addRules();

  // Page and panel builders.
  void buildMainBar();
  void buildNameFrames();
  void buildOscillatorPanel(int k);
  void buildFilterPanel(int k);
  void buildEnvelopeHeader(int m);
  void buildEnvelopeKnobs(int m, bool syncPage);
  void buildLfoPanel(int l);
  void buildGlidePanel();
  void buildMatrixHeader();
  void buildMatrixRows(int half);
  void buildEffectSlots();
  void buildEffectType(int type, int slot);
  void buildMasterEqPanel();
  void buildSetupPage();
  void buildControllerPage();
  void buildWaveEditor();
  void buildFilterShapeEditor();
  void buildLevelPage(bool filterShape);
  void buildPatternPanel(int offset);
  void buildModulatorSelectors();
  void buildArpPanel();
  void buildStepPads();
  void buildBrowserPages();
  void buildSoundIdPage();
  // Knob placed from the layout; strip and frame count from the layout's image.
  CMIKnob* layoutKnob(int frameId, int panel, int key, int id, bool inverted = false);

  Veltrane_c* plugin_;
  // Requests from threads other than the window's, carried out by the next idle.
  std::atomic<bool> pendingColours_{false};
  std::atomic<bool> pendingSaveFolder_{false};
  std::array<CBitmapRef, kBitmapSlots> bitmaps_{};
  std::vector<std::string> unplaced_;
};
