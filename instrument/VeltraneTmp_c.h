#pragma once
// The editor-state part ('STG3'): which page, panel, oscillator, envelope, LFO, effect slot and
// matrix half the editor shows, the edit modes, zoom and scroll of the two level editors, the
// blend controls, the browser state, the module selectors' "used" lamps and the sound-id lines.
// Its values are bound to editor tags like any sound parameter, but the plug-in registers it as
// never stored: programs neither carry nor set them.
#include <cstdint>

#include "framework/Part_c.h"

class LevelArray_c;
class WaveROMVeltrane_c;

// What the editor state's reactions need of the plug-in that owns it.
class EditorStateOwner {
 public:
  virtual ~EditorStateOwner() = default;
  // The wave store of oscillator 0..3; null when there is none.
  virtual WaveROMVeltrane_c* editorWaveStore(int oscillator) = 0;
  // The curves the blend pages loaded to blend toward; null while none is loaded.
  virtual const LevelArray_c* waveBlendSource() = 0;
  virtual const LevelArray_c* filterBlendSource() = 0;
  // The wave tools ("Wave Processing") on a wave of an oscillator, and the filter-shape tools.
  virtual void waveformCommand(int oscillator, int wave, int tool) = 0;
  virtual void filterShapeCommand(int oscillator, int tool) = 0;
  // Closes the wave level editor as a user's edit would (an undo step) and redraws the page.
  virtual void closeWaveEditor() = 0;
  // Tells the user that a curve edit of the named command was refused because a build held
  // the wave store (nothing was changed).
  virtual void tellEditRefused(const char* command) = 0;
  // The zoom and scroll position of a level editor (0 wave, -1 filter shape) changed.
  virtual void levelEditorViewChanged(int /*which*/, float /*zoom*/, float /*position*/) {}
};

class VeltraneTmp_c : public Part_c {
 public:
  static constexpr int32_t kId = 0x53544733;  // 'STG3'
  static constexpr int kParameterCount = 151;

  // Parameter indices (declaration and chunk order). Numbered groups give their first index.
  enum Param : int {
    Version = 0,
    SetupVisible = 1,
    EcsEditorVisible = 2,
    BankSelectorVisible = 3,
    SoundSelectorVisible = 4,
    BankShownIsCurrent = 5,
    OscFilSelect = 6,
    LeftModSelect = 7,
    RightModSelect = 8,
    OscUsed = 9,          // 9..12
    OscPhaseUsed = 13,    // 13..16
    FilUsed = 17,         // 17..20
    ModEnvUsed = 21,      // 21..23
    LfoUsed = 24,         // 24..28
    GlideUsed = 29,
    AlwaysOn = 30,
    Always50 = 31,
    MasterEqOn = 32,
    MasterEqType = 33,
    EditorOffFilGen = 34,
    ArpPanel = 35,
    FxSelector = 36,
    ArpHalf = 37,
    ArpStepsOrHelp = 38,
    MainTools = 39,
    FileIo = 40,          // 40..70
    WaveProcessing = 71,
    FilterProcessing = 72,
    OscEditMode = 73,
    WaveBlendAmount = 74,
    WaveBlendPlus = 75,
    WaveBlendMinus = 76,
    ShowWaveform = 77,
    FilEditMode = 78,
    FilBlendSerial = 79,
    FilBlendShift = 80,
    EditingCurve = 81,
    OscEditZoom = 82,
    OscEditSliderSize = 83,
    OscEditSliderPos = 84,
    FilEditZoom = 85,
    FilEditSliderSize = 86,
    FilEditSliderPos = 87,
    EditorDataDisp = 88,
    EditPatternUse = 89,
    EditPatternStart = 90,
    EditPatternCount0 = 91,
    EditPatternCount1 = 92,
    BlendFileGen = 93,
    BlendFileFil = 94,
    LoadPageTitle = 95,
    LoadModeAbBoth = 96,
    LoadModeAb = 97,
    SaveGenForm = 98,
    SaveFilForm = 99,
    LastLoadOscFil = 100,
    LoadedGenIndex = 101,
    LoadedFilIndex = 102,
    BlendGenIndex = 103,
    BlendFilIndex = 104,
    PrevPresetEnabled = 105,
    NextPresetEnabled = 106,
    PrevGenEnabled = 107,
    NextGenEnabled = 108,
    PrevFilEnabled = 109,
    NextFilEnabled = 110,
    InitPath = 111,
    EditToolOn = 112,
    EditToolGenStart = 113,
    EditToolFilStart = 114,
    EditToolGenEnd = 115,
    EditToolFilEnd = 116,
    GuiEditPage = 117,
    MatrixSelect = 118,
    MatrixPageAUsed = 119,
    MatrixPageBUsed = 120,
    MatrixPageCUsed = 121,
    MatrixPageDUsed = 122,
    SoundInfo = 123,      // 123..147
    SoundIdToSet = 148,
    EcsTool = 149,
    BrowserOkEnabled = 150,
  };
  static constexpr int kSoundInfoLines = 25;

  // "Editor Off Fil Gen": which level editor is open.
  static constexpr int kNoEditor = -2;
  static constexpr int kFilterEditor = -1;
  static constexpr int kWaveEditor = 0;
  static constexpr int kShowMix = 2;  // "Show Waveform": the mix of A and B, which cannot be edited

  // "GUI Edit Page": the page shown over the editor (pages 1..4 are the index of their "visible" flag).
  enum Page : int {
    kPageNone = 0,
    kPageSetup = int{SetupVisible},
    kPageControllers = int{EcsEditorVisible},
    kPageBanks = int{BankSelectorVisible},
    kPageSounds = int{SoundSelectorVisible},
    kPageWaveFiles = 5,
    kPageFilterShapeFiles = 6,
    kPageWaveBlend = 7,
    kPageFilterShapeBlend = 8,
    kPageSoundId = 9,
  };

  VeltraneTmp_c() = default;
  ~VeltraneTmp_c() override = default;

  int32_t getId() const override { return kId; }
  void declareParameters(ParaSet_c** slot, int copies) override;
  // The part's own reactions; nothing without an owner or for a copy the set lacks.
  void parameterChanged(int copy, int index) override;

  // Set when the plug-in registers the part.
  void setOwner(EditorStateOwner* owner) { owner_ = owner; }
  EditorStateOwner* owner() const { return owner_; }

  // Zoom and scroll of a level editor (0 the wave editor, -1 the filter-shape editor). With the
  // selection tool on, the editor first zooms out and scrolls until the selection is in view,
  // writing its zoom and scroll parameters of copy 0.
  struct EditorView {
    float zoom = 1.0f;
    float position = 0.0f;  // normalized scroll position
  };
  EditorView fitEditorView(int which);

  // "Wave Blend Amount" to its minimum and "Fil Blend Shift" to 0, after a curve edit ended.
  void resetBlendAmounts();

 private:
  void fitSliderSize(int copy, int which);
  // A blend step: a refused one is told once for a run of refused steps, until a step is made.
  void blendStepDone(bool done, const char* command);
  EditorStateOwner* owner_ = nullptr;
  bool blendRefusalTold_ = false;
};
