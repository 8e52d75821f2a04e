#pragma once
// The product: the plug-in object the exported entry creates. It owns the instrument with its
// effect chain, the 32 voices, the wave stores and the product's parts, registers them in the
// synth's part registry in the order of every program's records, and wires the fifteen audio
// buses of the signal path through the patch bay.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

#include "framework/AllocationShortage.h"
#include "instrument/VeltraneTmp_c.h"
#include "instrument/HostParamTable.h"
#include "instrument/SoundIdDb_c.h"
#include "import/Mapper_c.h"
#include "framework/FileList_c.h"
#include "instrument/VeltraneGlo_c.h"
#include "instrument/VeltraneInst_c.h"
#include "instrument/VeltraneTone_c.h"
#include "oscillator/HarmonicAnalysis.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveEditHost.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/WaveSample_c.h"
#include "shell/Synth.h"
#include "voice/InBuffer2_c.h"
#include "instrument/VeltraneMatrix_c.h"

class SynthEditor_c;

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

  // ---- Program loading (VeltraneProgramLoad.cpp) ----
  // Plug-in ids of the sibling plug-ins whose programs have the early format.
  static constexpr const char* kEarlyFormatIds = "K2Q8,7wRx,p3N5";
  static constexpr int32_t kCurrentDspVersion = 1300;
  // A program load leaves the editor on the page it shows, with its browser title; a program
  // of the early format is read unpacked; every loaded program is migrated.
  int32_t setProgramChunk(int slot, const void* data, int32_t size, const char* name = nullptr) override;
  int32_t parseProgramChunk(int slot, int kind) override;
  // Part ids of older effect versions as the current parts know them.
  int32_t translateChunkTag(int32_t tag) override;
  // A record no part claims goes to the import mapper: its size when used whole, else 0
  // (the record is skipped and the program is marked as not mapped completely).
  int32_t loadUnknownChunk(int32_t tag, int32_t order, const uint8_t* record, int32_t size, int slot) override;
  bool acceptsPresetId(int32_t id) const override;
  // Brings the program in copy 0 from its "DSP Version" to the current engine.
  void migrateProgram();
  // The LFOs' phase behaviour of the engine the second "DSP Version" names.
  void applyLfoVersion();
  bool mappedCompletely() const { return mappedCompletely_; }
  void setMappedCompletely(bool on) { mappedCompletely_ = on; }

  // ---- Synth hooks ----
  void createVoices() override;
  void outputBuffersChanged() override;
  void transportStarted() override;
  void initInstrumentParts(int first, int end) override;
  void refreshInstruments(int first, int end) override;
  // After a program or bank load the wave stores' frames are built at once (off the audio
  // thread): a host that renders right after restoring its state (an offline export) must not
  // hear the frames being rebuilt step by step at idle.
  void afterInstrumentProgramLoad(int slot) override;
  void instrumentSetBendRange(int slot, int semitones) override;

  // Puts another editor in place of the one the constructor made (which is deleted); the
  // editor must have been made for this plug-in.
  void installEditor(std::unique_ptr<SynthEditor_c> editor);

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
  // Command 145: which = 0 opens or closes the wave editor, -1 the filter-shape editor (the
  // values "Editor Off Fil Gen" gives them; the wave and filter-shape displays send them).
  void toggleLevelEditor(int which);
  void finishBrowser(int flag, int guiId);
  bool hasPresetPath();
  void updatePresetStepEnables();
  void showLevelReadout(int index);
  // A level of the readout under the mouse as shown: whole dB, rounded away from 0 from .75 on.
  static int readoutDb(float level);
  // Loads the presets of browse-list entry 23 one after another; the edit slot keeps its sound.
  void checkPresetPass();

  // ---- Volume tool (VeltraneVolumeTool.cpp) ----
  // Commands 48 and 49: the first press plays the test notes ("Mono" one note, "Poly" a chord)
  // and measures the output's peak from then on; the second releases them and offers to correct
  // the main volume.
  void startOrFinishMono();
  void startOrFinishPoly();
  // Offers to bring the measured peak to -3 dB through "Main Vol."; on yes the program is saved
  // over its preset file and the next preset comes up. False when nothing was changed.
  bool adjustVolume(const char* name);
  // The result is remembered, so the volume tool never moves on from a change it could not save.
  // While the history option is on, the saved program gets a new sound id (its last one names
  // the sound it was made from) that the sound-id database learns (VeltraneSoundIds.cpp).
  bool saveFxp(int slot, const PathName_c& path) override;
  void tellSaveSideEffects(const PathName_c& path) override;
  // Remembers whether the file came in whole in this plug-in's own format (isOwnFormatFile).
  bool loadFxp(int slot, const PathName_c& path) override;
  // Whether the file last came into the edit slot whole in this plug-in's own format (its id,
  // no record that a part of ours does not claim, no load left waiting), or was written by it.
  // Only such a file may a tool write over: any other holds what a rewrite would lose (a
  // sister preset, a damaged or partly read one).
  bool isOwnFormatFile(const PathName_c& path) const;

  // ---- Sound ids (VeltraneSoundIds.cpp) ----
  SoundIdDb_c& soundIdDb() { return soundIdDb_; }
  // The history lines of the sound-id page (editor state 123..147), newest first.
  void showSoundIdHistory();
  // Every preset of every bank folder of the library into the database; the number added.
  int collectSoundIds();
  // Asks, then gives every preset of the current bank folder that sound-set id; the number of
  // presets rewritten, -1 when not asked for.
  int setBankSoundSetId(int id);
  // Asks, then keeps only the ids the database knows (and the last one); false when nothing was saved.
  bool removeUnknownSoundIds();
  // The current preset file without folder and extension.
  std::string currentPresetName();
  // The sister presets of the current preset's folder, from it on, as presets of this plug-in
  // in "<library>\<bank>_C"; the number written, -1 when nothing could start.
  // A file of the same name that this run did not write is never replaced: the preset goes
  // beside it under a free name ("name (2).fxp"), and the end says so.
  int convertBankFolder();
  // Where converted banks go: the library folder; empty without one.
  PathName_c convertedBanksFolder();
  // Saves the edit slot as a new file in the folder under the name, or the first free
  // "name (k).ext"; never over an existing file. The file written goes to out.
  bool saveConverted(const PathName_c& target, const std::string& name, PathName_c& out);
  static constexpr int kMaxFreeNames = 99;

  // ---- ProgramChecksumSource, WaveEditHost ----
  const MemC_c* firstProgramStore() const override { return programStore(0, 0); }
  // Records the curve's text for undo (curve -1 filter shape, 0 Wave A, 1 Wave B).
  bool recordLevelUndo(int oscillator, int curve, bool newStep) override;
  void resetBlendAmounts() override { tmp_.resetBlendAmounts(); }

  // ---- EditorStateOwner ----
  WaveROMVeltrane_c* editorWaveStore(int oscillator) override { return waveStore(oscillator); }
  // The blend pages load these curves; until a page has loaded one there is nothing to blend toward.
  const LevelArray_c* waveBlendSource() override { return waveBlendLoaded_ ? &oscillatorWork_ : nullptr; }
  const LevelArray_c* filterBlendSource() override { return filterBlendLoaded_ ? &filterWork_ : nullptr; }
  void closeWaveEditor() override;
  void tellEditRefused(const char* command) override;
  // True when a wave or filter file loaded; otherwise tells the user why not.
  bool fileLoaded(WaveROMVeltrane_c::FileLoad result, bool waveform);
  void levelEditorViewChanged(int which, float zoom, float position) override;
  // Hands the level editors their masks and drawing curve from the editor state; everything:
  // also their zoom and scroll and the selection tool (for the editor, once it built them).
  void handLevelEditorSettings(bool everything);

  // ---- Reactions to parameter changes (VeltraneReactions.cpp) ----
  // Index -1: every parameter of the part changed (a program load names no part).
  void onGlobalParameterChanged(int copy, Part_c* part, int parameter) override;
  // An FX slot's "Fx Type" (its effect's lines, the matrix destinations) and "Voices".
  bool changeReallocates(Part_c* part, int parameter) const override;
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
  // ---- Waveform and filter-shape commands (VeltraneWaveCommands.cpp) ----
  // "Wave Processing" tool 0..8 on wave 0/1 of an oscillator over the selected range and
  // pattern, and "Filter Processing" tool 0..7; every edit is one undo step.
  void waveformCommand(int oscillator, int wave, int tool) override;
  void filterShapeCommand(int oscillator, int tool) override;
  // The edit pattern of the wave view (0, 1) or the filter view (-1).
  HarmonicMask computeEditPattern(int view) const;
  void resetEditToolStart();
  // mode 0 open, 1 save; then takes the chosen path (nothing happens on cancel), from a later
  // idle while a desktop dialog is up (openCommandDialog). With an initial folder (relative to
  // the library folder) the dialog starts there, else in the folder the registry value keeps.
  void openFileDialog(const char* title, const char* filterName, const char* patterns, const char* initialFolder,
                      const char* registryValue, int mode, std::function<void(const PathName_c&)> then);
  // The next or previous file of the browser's list into an oscillator's wave store; false
  // (nothing changes) beyond either end of the list or for a file that cannot be read.
  bool stepLevelFile(int oscillator, bool next, bool waveform);
  void setLevelFileIndex(int oscillator, bool waveform);
  void clearLevelFileStepEnables();
  // A blend target into the work table of its kind; false (the table unchanged) for a file
  // that is missing or of the wrong length.
  bool readLevelFile(const PathName_c& path, int curve);
  // The browser's chosen entry (editor state 101..104) loaded or read to blend toward.
  void loadOrBlendChosenFile(int n);
  void openWaveformBrowser(bool blend);
  void openFilterShapeBrowser(bool blend);
  bool snapshotWaveStore();
  bool restoreWaveStore();
  FileList_c& waveformFiles() { return waveformFiles_; }
  FileList_c& filterShapeFiles() { return filterShapeFiles_; }
  const LevelArray_c& waveClipboard() const { return oscillatorClip_; }
  int browserOscillator() const { return browserOscillator_; }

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
  Mapper_c& mapper() { return mapper_; }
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
  // The import mapper: the bytes of a foreign record it used whole.
  virtual int32_t mapForeignRecord(int32_t tag, int32_t order, const uint8_t* record, int32_t size, int slot);
  // The registration scratch table; empty when it cannot be had, and open then fails.
  virtual std::unique_ptr<int32_t[]> allocateRowTable();

 private:
  static int clampBus(int k) { return k < 0 ? 0 : (k >= kBuses ? kBuses - 1 : k); }
  bool registerParts();
  // The object an entry of the host-parameter table addresses (null when it does not exist).
  Part_c* hostTarget(hostparams::Target target, int instance, int effectType);
  bool wireVoicesAndParts();
  int32_t tmpValue(int index) const;
  void setTmpValue(int index, int32_t value);
  // The selected points of the wave view (0, 1) or bands of the filter view (-1).
  void editRange(int view, int& first, int& last) const;
  bool curveTool(int oscillator, int curve, int tool, int first, int last, const HarmonicMask& mask);
  void openLevelBrowser(bool waveform, bool blend, int oscillator);
  // Builds every wave store's frames at once (not for the audio thread).
  void buildWaveFrames();
  // The polyphony of the sound's "Voices" (mono is one voice with the mono flag).
  void applyVoiceCount();
  void soundParameterChanged(int copy, int parameter);
  // Makes the instance of the type the running effect of the slot (both clamped); false when
  // there is no such instance. The matrix is left to the caller.
  bool chooseSlotEffect(int slot, int type);
  // What follows a change of the slots' effects: the matrix destinations, the menus, the
  // usage indicators and the editor page. A whole new sound keeps a destination list whose
  // effect types it still has.
  void effectSlotsChanged(bool wholeSound);
  void editorStateChanged(int parameter);
  // The setup's settings that act at once (the setting part's parameter, -1 for all).
  void setupSettingChanged(int copy, int parameter);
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
  // Commands the waveform and filter-shape tools and the sound-id tools serve.
  void levelFileStepCommand(int oscillator, bool next, bool waveform);
  void levelBrowserCommand(bool filterShape, int oscillator, bool blend);
  void restoreBrowserWaveStore();
  void soundIdCommand(int guiId);
  void fillSoundIdHistory() { showSoundIdHistory(); }
  // Saves the program over its own preset file without a new history entry.
  bool resaveWithoutHistory(const PathName_c& path);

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

  WaveROMVeltrane_c* waveStores_[kWaveStores] = {};  // what the voices read; owned below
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
  Mapper_c mapper_;
  EffectTarget effectTargets_[kEffectTargets];
  LevelArray_c oscillatorWork_{257, true};
  LevelArray_c oscillatorClip_{257, true};
  LevelArray_c filterWork_{241, false};
  LevelArray_c filterClip_{241, false};
  bool earlyFormat_ = false;
  bool earlyPending_ = false;  // an early-format program waits for the render lock
  bool mappedCompletely_ = true;
  WaveSample_c audioFile_;
  std::atomic<int32_t> lastDrawnStep_{-1};  // written by the sequencer on the audio thread
  std::unique_ptr<HarmonicAnalysis> analysis_{makeOwned<HarmonicAnalysis>()};
  bool waveBlendLoaded_ = false;
  bool filterBlendLoaded_ = false;
  int32_t browserOscillator_ = 0;
  bool browserWaveforms_ = true;
  bool blendMode_ = false;
  static constexpr int32_t kSnapshotBytes = 16000;
  std::vector<uint8_t> waveSnapshot_ = std::vector<uint8_t>(kSnapshotBytes);
  int32_t snapshotBytes_ = 0;
  bool partsRegistered_ = false;
  bool voicesWired_ = false;
  float* hostOutputs_[2] = {};
  std::atomic<bool> fxpSaved_{false};  // the last saveFxp wrote its file
  SoundIdDb_c soundIdDb_;
  plat::files::WriteFault soundIdRecordFault_ = plat::files::WriteFault::None;  // of the last save
  bool soundIdHistory_ = true;  // off while the sound-id tools re-save presets
  int32_t unclaimedRecords_ = 0;  // records of the program being loaded no part of ours claimed
  bool loadedEarlyFormat_ = false;  // the program being loaded came in the early format
  std::unordered_set<std::string> ownFormatFiles_;  // keys: the paths in lower case
  // Last, so that a construction that fails frees them first, the editor before the stores it
  // reads, while every other member is whole (the destructor frees them in the same order).
  std::unique_ptr<WaveROMVeltrane_c> ownedWaveStores_[kWaveStores];
  std::unique_ptr<SynthEditor_c> ownEditor_;
};

std::unique_ptr<Synth> makeVeltrane(audioMasterCallback audioMaster);
