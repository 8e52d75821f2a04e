#pragma once
// The product: the plug-in object the exported entry creates. It owns the instrument with its
// effect chain, the 32 voices, the wave stores and the product's parts, registers them in the
// synth's part registry in the order of every program's records, and wires the fifteen audio
// buses of the signal path through the patch bay.
#include <atomic>
#include <cstdint>

#include "editor/VeltraneTmp_c.h"
#include "instrument/HostParamTable.h"
#include "framework/FileList_c.h"
#include "instrument/VeltraneGlo_c.h"
#include "instrument/VeltraneInst_c.h"
#include "instrument/VeltraneTone_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveEditHost.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/WaveSample_c.h"
#include "shell/Synth.h"
#include "voice/InBuffer2_c.h"
#include "instrument/VeltraneMatrix_c.h"

class Veltrane_c : public Synth,
                   public ProgramChecksumSource,
                   public WaveEditHost,
                   public EditorStateOwner,
                   public MatrixHost {
 public:
  static constexpr int32_t kUniqueId = 0x54575631;  // 'TWV1'
  static constexpr int kWaveStores = 4;
  static constexpr int kVoiceCount = 32;
  static constexpr int kBuses = 7;            // downsample buses and effect buses each
  static constexpr int kDownsampleSamples = 128;
  static constexpr int kEffectSamples = 64;
  static constexpr int kEffectTargets = 24;
  static constexpr int kRowTableSize = 800;   // registration scratch
  static constexpr int kSoundSets = 9;

  explicit Veltrane_c(audioMasterCallback audioMaster);
  ~Veltrane_c() override;

  void open() override;

  // The instance of effect type 0..13 (clamped) for FX slot 0..5 (clamped).
  VariatorInst_c* getEffectInstance(int type, int slot);
  const char* getSoundSetName(int id) const;

  // ---- Synth hooks ----
  // A program load leaves the editor on the page it shows, with its browser title.
  int32_t setProgramChunk(int slot, const void* data, int32_t size, const char* name = nullptr) override;
  void createVoices() override;
  void outputBuffersChanged() override;
  void transportStarted() override;
  void initInstrumentParts(int first, int end) override;
  void refreshInstruments(int first, int end) override;
  void instrumentSetBendRange(int slot, int semitones) override;

  // ---- Editor commands and hooks (VeltraneCommands.cpp) ----
  // Serves the editor's command codes; false for a code it refuses (arguments out of range,
  // nothing applied), the shell's answer for codes it does not know.
  bool handleCommand(int code, int a, int b, void* item) override;
  void moduleFileOperation(Part_c* part, int copy, int operation, const char* moduleName) override;
  void openControllerEditor() override;
  int resolveDisplayTarget(int entry, float value) override;
  int findCurrentPreset() override;
  bool stepPreset(int slot, bool up) override;
  void onSpecialControl(int control, int x, int y) override;
  void notifyStepPosition(int sequencer) override;
  // The "File IO" menus (editor-state parameters 40..70, value 2 copy, 3 paste, 4 init).
  void fileIoAction(int n);
  // False when nothing was applied (a paste without a clipboard of that kind, a bad index).
  bool oscillatorClipboard(int oscillator, int action);
  bool filterClipboard(int filter, int action);
  void initAmpEnvelopeRelease(int copy, int envelope);
  void tidyUnusedModules(int copy);
  // Editor pages.
  void showBrowserPage(int k);
  void updatePageFlags();
  void closePage();
  void chooseWaveDisplay();
  void toggleLevelEditor(int which);
  void finishBrowser(int flag, int guiId);
  bool hasPresetPath();
  void updatePresetStepEnables();
  void showLevelReadout(int index);
  // A level of the readout under the mouse as shown: whole dB, rounded away from 0 from .75 on.
  static int readoutDb(float level);
  // Loads the presets of browse-list entry 23 one after another; the edit slot keeps its sound.
  void checkPresetPass();

  // ---- ProgramChecksumSource, WaveEditHost ----
  const MemC_c* firstProgramStore() const override { return programStore(0, 0); }
  void recordLevelUndo(int, int, bool) override {}
  void resetBlendAmounts() override { tmp_.resetBlendAmounts(); }

  // ---- EditorStateOwner ----
  WaveROMVeltrane_c* editorWaveStore(int oscillator) override { return waveStore(oscillator); }
  // The blend pages load these curves; until a page has loaded one there is nothing to blend toward.
  const LevelArray_c* waveBlendSource() override { return nullptr; }
  const LevelArray_c* filterBlendSource() override { return nullptr; }
  // The wave and filter-shape tools come with their commands; until then a choice does nothing.
  void waveformCommand(int, int, int) override {}
  void filterShapeCommand(int, int) override {}
  void closeWaveEditor() override;

  // ---- Reactions to parameter changes (VeltraneReactions.cpp) ----
  // Index -1: every parameter of the part changed (a program load names no part).
  void onGlobalParameterChanged(int copy, Part_c* part, int parameter) override;
  void timingChanged() override;
  // FX slot 0..5 runs the instance of effect type 0..13 (both clamped); the destinations of the
  // matrix follow. Nothing before open.
  void setEffectSlotType(int slot, int type);
  // The first type whose slot-0 instance has this part id becomes the slot's "Fx Type".
  void setEffectSlotTypeById(int slot, int32_t partId);
  // "LFO Mode" (global parameter `index`) of LFO 0..4: shared phase, fade-in reset, one shot.
  void setLfoMode(int copy, int index, int lfo, bool reset);
  void updateUsageIndicators();
  void updateControllerUsage();
  void selectModulators(int k);
  void updateStartPhaseDisplay(int oscillator);
  // 48 when the row's amount reaches a pitch (directly or through depth rows), else 0.
  int matrixAmountRange(int row, int depth = 0);
  // The effect and input target n drives (null, -1 when free).
  const VariatorInst_c* effectTargetEffect(int n) const { return effectTargets_[clampTarget(n)].effect; }
  int effectTargetInput(int n) const { return effectTargets_[clampTarget(n)].input; }

  // ---- MatrixHost ----
  int matrixEffectType(int slot) override;
  void clearEffectTargets() override;
  void setEffectTarget(int n, int type, int slot, int parameter) override;
  void bindEffectTarget(int n, int destination, int type, int slot, int parameter) override;
  uint8_t* crossModUsage() override { return instrument_.usageFlags(); }
  void matrixFileOperation(Part_c* part, int copy, int operation) override;
  void refreshMatrixPage() override { refreshEditorPage(); }
  bool confirmMatrixInit() override;

  // ---- Parts and buses, for the instrument, the voices and tests ----
  VeltraneMatrix_c& matrix() { return matrix_; }
  VeltraneInst_c& instrument() { return instrument_; }
  VeltraneTone_c& tone(int i) { return tones_[i < 0 ? 0 : (i >= kVoiceCount ? kVoiceCount - 1 : i)]; }
  VeltraneGlo_c& globals() { return glo_; }
  VeltraneTmp_c& editorState() { return tmp_; }
  WaveROMVeltrane_c* waveStore(int i) const { return i >= 0 && i < kWaveStores ? waveStores_[i] : nullptr; }
  InBuffer2_c& downsampleBus(int k) { return dsBus_[clampBus(k)]; }
  InBuffer2_c& effectBus(int k) { return fxBus_[clampBus(k)]; }
  InBuffer2_c& hostOutputBus() { return hostOut_; }
  // Whether open registered every part and route.
  bool partsRegistered() const { return partsRegistered_; }
  bool earlyFormat() const { return earlyFormat_; }

 protected:
  void renderInstrument(int slot, int n) override;
  Lock_c* instrumentLock(int slot) override;
  // The registration scratch table (the caller frees it with delete[]); null when it cannot
  // be had, and open then fails.
  virtual int32_t* allocateRowTable();

 private:
  static int clampBus(int k) { return k < 0 ? 0 : (k >= kBuses ? kBuses - 1 : k); }
  bool registerParts();
  // The object an entry of the host-parameter table addresses (null when it does not exist).
  Part_c* hostTarget(hostparams::Target target, int instance, int effectType);
  bool wireVoicesAndParts();
  // Builds every wave store's frames at once (not for the audio thread).
  void buildWaveFrames();
  // The polyphony of the sound's "Voices" (mono is one voice with the mono flag).
  void applyVoiceCount();
  void soundParameterChanged(int copy, int parameter);
  void editorStateChanged(int parameter);
  // The instrument's shared phase record of LFO l from the first voice's LFO, or cleared.
  void shareLfo(int l, bool shared);
  // The view the commands act on (-1 filter shape, 0..2 a wave; 0 with the level editor off)
  // and the oscillator selected in the editor (0 with the level editor off).
  int commandView();
  int selectedOscillator();
  bool commandArgumentsValid(int code, int a, int b);
  void setEditorValue(int index, int32_t value);
  void redraw(int entry);
  // Sets a parameter of copy 0 as an edit would, so the reactions and the displays follow.
  void setPartValue(Part_c* part, int copy, int index, int32_t value);
  // Copy, paste or init of oscillator i's settings and waves, or of filter i's settings and shape.
  bool levelModuleAction(bool filter, int i, int action);
  // The editor shows the assignment rows that are in use.
  void enableControllerRows();
  // Commands the waveform and filter-shape tools and the sound-id tools serve; they do nothing
  // until those tools answer them.
  void levelFileStepCommand(int oscillator, bool next, bool waveform);
  void levelBrowserCommand(bool filterShape, int oscillator, bool blend);
  void volumeToolCommand(bool poly);
  void restoreBrowserWaveStore();
  void soundIdCommand(int guiId);
  void convertBankFolder();
  void fillSoundIdHistory();

  struct EffectTarget {
    VariatorInst_c* effect = nullptr;
    int32_t input = -1;
  };
  static int clampTarget(int n) { return n < 0 ? 0 : (n >= kEffectTargets ? kEffectTargets - 1 : n); }
  VariatorInst_c* targetInstance(int type, int slot);
  // Its effect input reads its default block again.
  static void releaseEffectTarget(EffectTarget& t);
  static constexpr int kFxTypeEntry = 504;   // host-map entry of FX slot 1's "Fx Type"
  static constexpr int kFxSlotEntries = 117;  // entries per FX slot

  WaveROMVeltrane_c* waveStores_[kWaveStores] = {};
  VeltraneInst_c instrument_;
  VeltraneTone_c tones_[kVoiceCount];
  VeltraneMatrix_c matrix_;
  InBuffer2_c dsBus_[kBuses];
  InBuffer2_c fxBus_[kBuses];
  InBuffer2_c hostOut_;
  FileList_c waveformFiles_;
  FileList_c filterShapeFiles_;
  VeltraneGlo_c glo_;
  VeltraneTmp_c tmp_;
  EffectTarget effectTargets_[kEffectTargets];
  LevelArray_c oscillatorWork_{257, true};
  LevelArray_c oscillatorClip_{257, true};
  LevelArray_c filterWork_{241, false};
  LevelArray_c filterClip_{241, false};
  bool earlyFormat_ = false;
  WaveSample_c audioFile_;
  bool harmonicsImported_ = false;
  LevelArray_c importedHarmonics_{257, true};
  std::atomic<int32_t> lastDrawnStep_{-1};  // written by the sequencer on the audio thread
  bool partsRegistered_ = false;
  bool voicesWired_ = false;
  float* hostOutputs_[2] = {};
};

Synth* makeVeltrane(audioMasterCallback audioMaster);
