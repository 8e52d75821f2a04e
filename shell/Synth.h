#pragma once
// The VST 2.4 instrument base of the system: answers the host's dispatcher calls, owns the
// synth-wide parts, the part registry and the host-parameter map, and drives the instrument,
// effect and voice objects the product registers with it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/IdleClient.h"
#include "framework/Lock_c.h"
#include "framework/FileDialog_c.h"
#include "platform/os/Files.h"
#include "framework/FileList_c.h"
#include "framework/ChunkPacker.h"
#include "framework/Note_c.h"
#include "framework/Part_c.h"
#include "framework/PathName_c.h"
#include "framework/PostRing_c.h"
#include "framework/SynthServices.h"
#include "platform/os/Dialogs.h"
#include "platform/vst/AudioEffectX.h"
#include "shell/CmdBuffer_c.h"
#include "shell/EPAS_c.h"
#include "shell/AudioPatchBay_c.h"
#include "shell/BankChunk.h"
#include "shell/HostKind.h"
#include "shell/HostRequests_c.h"
#include "shell/ProgramStore.h"
#include "shell/SynGlo_c.h"
#include "shell/SysGlo_c.h"
#include "shell/Timer_c.h"
#include "shell/UndoBuffer_c.h"
#include "voice/InstrumentHost.h"
#include "voice/InstrumentWithSeq2_c.h"
#include "voice/NoteFreqTable_c.h"
#include "voice/NrpnDecoder.h"
#include "voice/Tone_c.h"
#include "voice/VoiceTable_c.h"

class ECS3_c;
class EditorLink;
class ModuleManager_c;
class Instrument_c;
class InBuffer2_c;
class Lock_c;
class MemC_c;

// One row of the part registry.
struct PartRegistryRow {
  // count + 1 entries, the first the row's main part. The row owns the array, not the parts;
  // the audio thread only reads it, and it goes with the synth's close.
  std::unique_ptr<Part_c*[]> parts;
  int32_t partId = 0x20202020;  // "    " when empty
  int32_t value = -1;           // order word of the row's chunks
  int32_t count = 0;
  int32_t kind = 0;       // 0 a copy per instrument store, 1 a copy per FX store, 2 one copy
  int32_t storeMode = 0;  // 0 stored, 1 never stored, 2 stored while the first part is enabled
  ParaSet_c* paraSet = nullptr;
};

// A value hint of the editor (the product adds its rows while it opens).
struct ValueHint {
  int32_t entry = -1;
  int32_t firstInstrument = 0;
  int32_t endInstrument = 0;
  int32_t style = 0;
  int32_t mode = 3;
};

class Synth : public AudioEffectX, public SynthServices, public FileDialogHost, public InstrumentHost, public ToneSynth,
              public SequencerSynthLink, public plat::DialogOwner {
 public:
  // ---- Configuration ----
  static constexpr int kPrograms = 160;
  static constexpr int kHostParameters = 1241;
  static constexpr int kMapEntries = 2584;
  static constexpr int kHostStride = 4096;
  static constexpr int kLinksPerEntry = 16;
  static constexpr int16_t kFreeLink = -9999;
  static constexpr int kRegistryRows = 1024;
  static constexpr int kMaxAudioBuses = 128;
  static constexpr int kVoices = 32;
  static constexpr int kPresetListSize = 160;
  static constexpr int kChunkBufferBytes = 4000000;
  static constexpr int kHostTextBytes = 320;
  static constexpr int kDisplayChars = 23;  // characters of a display text the host gets
  static constexpr int kProgramNameChars = 27;
  static constexpr uint32_t kLoadingPollMs = 15;
  static constexpr float kMinKnownRate = 11000.0f;
  static constexpr float kFallbackRate = 44100.0f;
  static constexpr float kMaxUsableRate = 768000.0f;  // above it a rate counts as none

  static constexpr const char* kEffectName = "Veltrane";
  static constexpr const char* kVendor = "Tarnwel";
#if INTPTR_MAX == INT64_MAX
  static constexpr const char* kVersionText = "1.3.1  64 bit";
#else
  static constexpr const char* kVersionText = "1.3.1  32 bit";
#endif
  static constexpr const char* kAcceptedIds = "TWV1";

  explicit Synth(audioMasterCallback audioMaster);
  ~Synth() override;

  // False when the constructor could not allocate its per-slot tables; the entry then
  // deletes the object and answers no effect.
  bool constructedOk() const { return constructedOk_; }

  // ---- SDK operations ----
  // Every dispatcher call a host makes from its own threads runs inside a DispatchScope
  // (see below); the calls a host may make from its audio thread, the program calls (which
  // only post to the idle ring or read the current program) and the closing one do not. A
  // call from the host's audio thread never waits for the scope: it holds it only when free.
  VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  void open() override;
  void close() override;
  void suspend() override;
  void resume() override;
  void setSampleRate(float rate) override;
  void setBlockSize(VstInt32 n) override;
  void processReplacing(float** inputs, float** outputs, VstInt32 n) override;
  void setParameter(VstInt32 index, float value) override;
  float getParameter(VstInt32 index) override;
  void setParameterAutomated(VstInt32 entry, float value) override;
  void setProgram(VstInt32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(VstInt32 index, char* label) override;
  void getParameterDisplay(VstInt32 index, char* text) override;
  void getParameterName(VstInt32 index, char* text) override;
  VstInt32 getChunk(void** data, bool isPreset) override;
  VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
  void process(float** inputs, float** outputs, VstInt32 n) override;
  bool beginEdit(VstInt32 index) override;
  bool endEdit(VstInt32 index) override;
  // Host calls that are not real-time safe: made at once, except on the host's audio
  // thread, where they are posted and the idle routine makes them.
  bool updateDisplay() override;
  bool sizeWindow(VstInt32 width, VstInt32 height) override;
  void masterIdle() override;
  bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
  bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
  VstInt32 getNumMidiInputChannels() override;
  VstInt32 getNumMidiOutputChannels() override;
  VstInt32 processEvents(VstEvents* events) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  VstInt32 getVendorVersion() override;
  VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
  VstInt32 canDo(char* text) override;
  VstPlugCategory getPlugCategory() override;
  bool setBlockSizeAndSampleRate(VstInt32 blockSize, float sampleRate) override;
  VstInt32 fxIdle() override;

  // ---- Synth's own operations (virtual, in slot order) ----
  virtual void releaseAll();
  virtual bool tablesAllocated() const;
  virtual void updateReady();
  virtual void reinitAll();
  virtual void resetAllParts();
  virtual void runIdle();
  // Work the idle routine runs for its owner's objects (at most 16); false when full.
  bool addIdleClient(IdleClient* client);
  void removeIdleClient(IdleClient* client);
  virtual void detectHost();
  virtual void applyOutputSelection(int slot);
  void moduleFileOperation(Part_c* part, int slot, int operation, const char* moduleName) override;
  // The note is clamped in place (key and velocity 0..127, channel 0..15).
  virtual void queueGuiNote(int slot, NoteC_c& note, bool noteOn);
  // The voice always plays the note of its table slot; `note` is not used.
  virtual void startVoice(int slot, int voice, bool retrigger, const NoteC_c& note);
  virtual void dispatchMidiEvent(int frame, const unsigned char bytes[4]);
  float otherSequencerPhase(int callerSlot, int resolution) override;
  virtual void addLink(int a, int b);
  // Finds, for every editor entry, the host entry it stands for: the same parameter of the
  // same part and instrument copy (the first one the host sees). Run once the map is bound.
  void linkHostAliases();
  // The host entry an editor entry stands for; -1 for none (and for host entries).
  int hostAliasOf(int entry) const;
  virtual void linkDuplicateEntries(Part_c* part, int copy, int parameter, int n);
  virtual void linkPair(int a, int b);
  virtual void linkTriple(int a, int b, int c);
  virtual void linkGroup(const int32_t* list);
  virtual void menuChoiceDone(int entry, int flag);
  // Applies the slot's store to the parts; the bytes applied, -1 for a malformed store
  // (then every parameter of the slot is as it was before).
  virtual int32_t parseProgramChunk(int slot, int kind);
  virtual int32_t parseInstrumentProgram(int slot);
  virtual int32_t parseFxProgram(int slot);
  virtual bool ignoreUnknownChunk(int32_t tag, int32_t order);
  virtual int32_t loadUnknownChunk(int32_t tag, int32_t order, const uint8_t* record, int32_t size, int slot);
  virtual int32_t translateChunkTag(int32_t tag);
  // Rebuilds the slot's store from its parts: its byte size, or -1 (the slot then has no
  // store) when a part's chunk did not fill the room measured for it.
  virtual int32_t buildProgramStore(int slot, int kind);
  virtual int32_t buildInstrumentStore(int slot);
  virtual int32_t buildFxStore(int slot);
  virtual void programChange(int n);
  virtual bool selectListEntry(int slot, int n);
  virtual bool loadPresetFromList(int slot, int n);
  virtual void parameterTouched(int entry);
  virtual void parameterReleased(int entry);
  virtual void onSpecialControl(int control, int x, int y);
  virtual void addModulationToParameter(int entry, int direction);
  virtual void setMappedParameter(int index, float value, bool recordUndo);
  virtual void mapEntryTarget(int entry, Part_c*& part, int& parameter, int& copy);
  virtual void applyController(int channel, int controller, int value);
  virtual void setTargetParameter(int entry, Part_c* part, int copy, int parameter, float value);
  virtual float getMappedValue(int entry);
  // Leaves the text unchanged (and answers false) when the synth cannot be opened.
  virtual bool getMappedDisplay(int index, std::string& text);
  virtual int resolveDisplayTarget(int entry, float value);
  virtual void getMappedDisplayForValue(int entry, float value, std::string& text);
  virtual int noteChannel(const NoteC_c& note);
  virtual void updateHostDisplay();
  virtual bool isMapEntryHidden(int entry);
  virtual int32_t writeBankChunk(void** data, int firstInstrument, int lastInstrument, int firstFx, int lastFx,
                                 bool withGlobalSet, bool withGlobalParts, bool withTuning);
  virtual int32_t readBankChunk(const void* data, int32_t size, int instrumentBase, int fxBase, bool firstOnly);
  virtual int32_t storeProgram(int slot, int kind, const void* data, int32_t size, const char* name);
  virtual void clearProgramStore(int slot, int kind);
  virtual int32_t setProgramChunk(int slot, const void* data, int32_t size, const char* name = nullptr);
  virtual int32_t setFxProgramChunk(int slot, const void* data, int32_t size);
  virtual int32_t getProgramChunk(int slot, void** data);
  virtual int32_t getFxProgramChunk(int slot, void** data);
  virtual bool saveFxp(int slot, const PathName_c& path);
  virtual bool loadFxp(int slot, const PathName_c& path);
  virtual void onBankFolderChosen(const PathName_c& folder);
  virtual void loadStartupPreset();
  // The first preset of the library's first bank (both in name order); empty when there is none.
  PathName_c firstLibraryPreset();
  virtual void setBankFolder(int slot, const PathName_c& folder);
  // "%s %d %s" with n + 1, or "%s %s" when n < 0; empty for a null argument or a refused
  // allocation (counted as one).
  virtual std::unique_ptr<char[]> makeNumberedName(const char* name, int n, const char* text);
  virtual void snapshotProgram();
  virtual void restoreSnapshot();
  virtual void clearAudition();
  virtual void beginAudition(int slot);
  virtual void endAudition(int slot);
  virtual bool isAuditioning() const;
  virtual void loadFirstPresets();
  virtual void loadBankFromFolder(int slot, const PathName_c& folder);
  virtual bool stepPreset(int slot, bool up);
  virtual void refreshInstrumentRows(int slot);
  virtual void addValueHint(int row, int entry, int firstInstrument, int endInstrument, int style, int mode);
  virtual void updateValueHint(int entry);
  virtual void showValueHint(int entry);
  virtual void tickValueHint();
  virtual void formatValueHint(int row, std::string& text);
  virtual void formatValueHintAlt(int row, std::string& text);
  virtual void resetPartStates(int slot, int kind);
  virtual void afterInstrumentProgramLoad(int slot);
  virtual void afterFxProgramLoad(int slot);
  virtual void selectEditInstrument(int slot);
  virtual int getEditInstrument() const;
  virtual void tempoChanged();
  virtual void timingChanged();
  virtual bool handleCommand(int code, int a, int b, void* item);
  virtual bool handleKey(int character, int virtualKey, int modifiers);
  // Shows an OK box and marks that one was shown (the product's command handler reads the mark).
  virtual void showMessage(const char* title, const char* text);
  // A note in the name bar (where the preset's name shows) for some seconds.
  virtual void showNotice(const std::string& text);
  // A save that failed: a box (caption) says what was not saved, where, and why (the last
  // write fault of this thread); an earlier file of that name is unchanged.
  virtual void tellNotSaved(const char* caption, const std::string& what, const PathName_c& path,
                            plat::files::WriteFault fault = plat::files::lastWriteFault());
  // Off while a tool saves through the save entry and tells a failure in its own words.
  bool tellSaveFailures = true;
  // After the save entry stored a sound: what else that save had to write and could not.
  virtual void tellSaveSideEffects(const PathName_c&) {}

  // ---- Dialogs (plat::DialogOwner): the questions and dialogs of the synth's host calls,
  // idle and editor input belong to its editor's window. ----
  void* dialogOwnerWindow() override;
  bool askInWindow(const plat::MessageBoxRequest& request, int& answer) override;
  // Says in the name bar that a box could not be shown and how it was answered.
  void boxNotShown(const plat::MessageBoxRequest& request, int answer) override;
  // A file dialog a command or parameter opens (wave and filter-shape files, module files)
  // runs beside the host's GUI thread as the editor's buttons' do: started here, its answer
  // collected by a later idle and handed to then (a chosen path only; a cancel does nothing).
  // A test responder or Win32 answers at once, so then may run before this returns. One such
  // dialog at a time: while one is open, another is not opened and the name bar says so.
  void openCommandDialog(std::unique_ptr<FileDialog_c> dialog, std::function<void(const PathName_c&)> then);
  bool commandDialogOpen() const { return commandDialogClaimed_.load(); }
  virtual void redrawEditor();
  virtual void probeOutputs();
  virtual bool isSlotSilenced(int slot);
  virtual bool isSoloed(int slot, bool secondStore = false);
  virtual bool isMuted(int slot, bool secondStore = false);
  virtual void setSoloed(int slot, bool secondStore, bool on);
  virtual void setMuted(int slot, bool secondStore, bool on);
  virtual bool isAltSoloed(int slot);
  virtual bool isAltMuted(int slot);
  virtual void setAltSoloed(int slot, bool on);
  virtual void setAltMuted(int slot, bool on);
  virtual void updateMuteSolo(int slot, bool soloButton, int first, int last, bool secondStore);
  virtual int findCurrentPreset();
  virtual bool handleSpecialController(int slot, int channel, int controller, int value);
  virtual void handleSystemMessage(const unsigned char bytes[4]);
  virtual bool acceptsNote(int slot, const NoteC_c& note);
  virtual void restartFreeClock(int frameOffset);
  // ---- What the instruments' sequencers ask of the synth (SynthSequencer.cpp) ----
  void restartFreeClock(int slot, int renderPosition) override;
  bool hostTempoValid() override;
  bool songPosition(int32_t& barLength, int32_t& barOffset, int32_t& barIndex) override;
  // Releases every held voice of the slot (16: of every slot) and marks its key up.
  virtual void resyncArpeggiators(int slot);
  virtual int getHostKind() const;
  // A new note id: the previous one plus 100, back at 100 after the highest id whose derived
  // notes (id + 0..99) stay below the top of the int32 range.
  virtual int32_t nextChangeStamp();
  static constexpr int32_t kChangeStampStep = 100;
  static constexpr int32_t kLastChangeStamp = INT32_MAX - (kChangeStampStep - 1);
  int32_t lastChangeStamp() const { return changeStamp_; }
  virtual void refreshEditorPage();
  virtual void notifyParameterChanged(int entry, bool immediate, bool withLinks);
  void notifyPartParameterChanged(Part_c* part, int parameter, int copy, int immediate, int withLinks) override;
  void notifyStepPosition(int step) override;
  virtual void instrumentProgramLoaded(int slot);
  virtual void refreshInstruments(int first, int end);
  virtual void fxProgramLoaded(int slot);
  virtual void refreshFxSlots(int first, int end);
  virtual void onGlobalParameterChanged(int copy, Part_c* part, int parameter);
  virtual void onFxParameterChanged(int copy, Part_c* part, int parameter);
  // Whether a change of this parameter allocates, frees or rebuilds what the voices and effects
  // render with (an effect type, the voice count). The audio thread never makes such a change:
  // it defers it to the idle routine, which makes it on its own thread. Base: none.
  virtual bool changeReallocates(Part_c* part, int parameter) const;
  virtual void instrumentSlotReloaded(int slot);
  virtual void getMappedText(int entry, std::string& text);
  virtual void setMappedText(int entry, const std::string& text);
  // An undo or redo of a text: into the part and parameter it was recorded for, which for an
  // entry that stands for whichever curve was edited is not the entry's own target.
  virtual void replayUndoText(int entry, Part_c* part, int parameter, const std::string& text);
  virtual void getMappedTextRecord(int entry, PathName_c& path);
  virtual void setMappedTextRecord(int entry, const PathName_c& path);
  virtual void bindOutputBuffers(float** outputs);
  virtual void clearOutputs(float** outputs, int n);
  virtual void releaseVoice(int voice);
  virtual void killVoice(int voice);
  // With the mark the slot becomes ended; without it the slot is freed and the owner told
  // (`value` is handed to it).
  virtual void endVoice(int voice, bool mark, int value);
  // Ends every voice of the slot on the audio thread; from any other thread the slot's
  // instrument does it at the start of its next block.
  virtual void killInstrumentVoices(int slot);
  // "NotesOn" of the slot = the owner's sounding voices, and the slot's rows redrawn.
  void showNotesOn(int slot, const VoiceOwner& owner);
  virtual void chokeInstrument(int slot);
  virtual void freeVoice(int voice);
  virtual void setOutputConfig(int stereoPairs, int monoOutputs, int inputs);
  // `alloc` is the note a voice is allocated for, `played` the note as MIDI brought it.
  virtual bool noteOn(int slot, const NoteC_c& alloc, const NoteC_c& played);
  virtual void noteOff(int slot, const NoteC_c& note);
  virtual void applyChoke(int slot, const NoteC_c& alloc, const NoteC_c& played);
  // The held voices of a slot on one channel (16: all channels) are released.
  virtual void releaseHeldVoices(int slot, int channel);
  virtual void renderBlock(int n);
  virtual void openControllerEditor();
  virtual void outputBuffersChanged();
  virtual void sendControllerFeedbackFor(int slot, int entry);
  virtual void sendAllControllerFeedback();
  virtual void sendControllerFeedback(int channel, int controller, int value);
  virtual int getInternalBlockSize() const;
  virtual void playGuiNote(Note_c note);
  virtual void setInputBuffers(float** inputs, int n);
  virtual int getPartRowKind(const ParaSet_c* set) const;
  virtual bool isInstrumentSlotUsed(int slot);
  virtual bool matchAcceptedId(const char* list, int32_t id) const;
  // Whether a preset file written under this plug-in id can be loaded (base: kAcceptedIds).
  virtual bool acceptsPresetId(int32_t id) const;
  virtual void initInstrumentParts(int first, int end);
  virtual void initFxParts(int first, int end);
  virtual void handleAudioCommand(const RingCommand& command);
  virtual void handleIdleCommand(const RingCommand& command);
  virtual void transportStarted();
  virtual void transportStopped();
  virtual void createVoices();
  virtual bool instrumentListensOnChannel(int channel, int slot);

  // ---- Command rings, idle timer, MIDI feedback ----
  static constexpr int kRingCapacity = 640;
  // Pushes into the rings (modes of CmdBuffer_c); any thread, the audio thread included.
  bool pushAudioCommand(const RingCommand& command, int mode);
  bool pushIdleCommand(const RingCommand& command, int mode);
  CmdBuffer_c& audioRing() { return audioRing_; }
  CmdBuffer_c& idleRing() { return idleRing_; }
  // Keeps the idle timer's ticks out of the host's dispatcher calls. On Win32 the timer ticks
  // on the thread that started it, between dispatcher calls; the POSIX timer ticks on a
  // thread of its own, where the idle would otherwise load programs, drain commands and
  // rebuild stores in the middle of a host's chunk call. A dispatcher call waits for a
  // running tick (bounded), except on the host's audio thread, which only tries and goes
  // ahead; a tick only tries, and skips to the next one when a call runs.
  // Re-entrant: the idle a dispatcher call runs itself (setChunk, fxIdle) is not held up.
  // Code that drives a Synth as a host does, without the dispatcher, holds one as well.
  class DispatchScope {
   public:
    explicit DispatchScope(Synth& s) : held_(s.dispatchLock_) {}
    DispatchScope(Synth& s, ScopedLock_c::Mode mode) : held_(s.dispatchLock_, mode) {}
    bool held() const { return held_.held(); }

   private:
    ScopedLock_c held_;
  };
  // The 25 ms timer's entry: runIdle inside the host-call counter. The timer runs from open
  // to close; a product destroyed without close stops it first thing in its destructor
  // (stopIdleTimer), since a tick reaches the product's overrides.
  static void timerIdleCallback(void* synth);
  const Timer_c& idleTimer() const { return idleTimer_; }
  // The instrument object of a slot, or null (also when the slot holds another kind of part).
  Instrument_c* instrumentObject(int slot) const;

  // One controller assignment as the feedback reads it.
  struct ControllerAssignment {
    int32_t target = 0;  // |target| = the map entry
    int32_t slot = 0;
    int32_t channel = 0;
    int32_t controller = 0;
    bool inUse = false;
  };
  static constexpr int kControllerAssignments = 128;
  // Assignment i of the controller table (false when there is none) and the controller value
  // of a normalised value for it. The controller-assignment part fills these in.
  virtual bool controllerAssignment(int i, ControllerAssignment& out);
  virtual int normalizedToController(int i, float value);
  // A value of the system settings (copy 0), or the fallback while they do not exist.
  int32_t systemSetting(int index, int32_t fallback) const;
  // Undo (false) or redo (true) one step of the undo history.
  virtual void undoStep(bool redo);

  // ---- Controller assignments, NRPNs and module files ----
  ECS3_c* controllerTable() const { return controllerTable_.get(); }
  ModuleManager_c* moduleManager() const { return moduleManager_.get(); }
  NrpnDecoder& nrpnDecoder() { return nrpnDecoder_; }

  // ---- What the instruments ask of the synth ----
  int32_t instrumentNoteId() override;
  bool instrumentAcceptsNote(int slot, const NoteC_c& note) override;
  void instrumentSystemMessage(const unsigned char bytes[4]) override;
  void instrumentSpecialController(int slot, const unsigned char bytes[4]) override;
  bool instrumentAcceptsProgramChange() override;
  bool instrumentPostIdle(int code, int a, int b, int mode) override;
  void instrumentMidiReceived(int slot) override;
  void instrumentKillVoices(int slot) override;
  bool instrumentNoteOn(int slot, const NoteC_c& alloc, const NoteC_c& played) override;
  void instrumentNoteOff(int slot, const NoteC_c& note) override;
  void instrumentApplyChoke(int slot, const NoteC_c& alloc, const NoteC_c& played) override;
  void instrumentReleaseHeldVoices(int slot, int channel) override;
  void instrumentReleaseVoice(int voice) override;
  void instrumentKillVoice(int voice) override;
  void instrumentFadeVoice(int voice) override;
  void instrumentSetBendRange(int slot, int semitones) override;
  int instrumentControllerSource(bool aftertouch) override;
  VoiceTable_c* instrumentVoiceTable() override { return &voiceTable_; }
  Tone_c* instrumentVoice(int voice) override;
  int instrumentAudioBusCount() override { return audioBusCount_; }
  InBuffer2_c* instrumentAudioBus(int i) override;
  void instrumentMoveInputs(int delta) override;
  bool instrumentSongPosition(int32_t& barLength, int32_t& position, int32_t& numerator, int32_t& denominator,
                              int32_t& barIndex) override;

  // ---- What the voices ask of the synth ----
  ToneInstrument* toneInstrument(int32_t instrumentIndex) override;
  float velocityCurve() override;
  int32_t controllerSourceSetting(int32_t instrumentIndex, bool aftertouch) override;
  float pitchBendUpAmount(int32_t instrumentIndex) override;
  float pitchBendDownAmount(int32_t instrumentIndex) override;
  float tuningSemitoneFactor() override;

  // ---- Voices ----
  // Scratch of the voice being rendered, shared by all voices since they render one after
  // another: the modulation streams it hands its generator and the values it hands the effects.
  static constexpr int kStreamRecords = 96;
  static constexpr int kEffectRecords = 24;
  static constexpr int kRecordFloats = 10;
  float* streamRecord(int i) { return i >= 0 && i < kStreamRecords ? streamRecords_[i] : nullptr; }
  float* effectRecord(int i) { return i >= 0 && i < kEffectRecords ? effectRecords_[i] : nullptr; }
  VoiceTable_c& voiceTable() { return voiceTable_; }
  Tone_c* voiceObject(int i) const { return voices_ != nullptr && i >= 0 && i < voiceCount_ ? voices_[i] : nullptr; }
  int32_t voiceObjectCount() const { return voiceCount_; }
  int32_t freeRunningPosition() const { return freeRunningPosition_; }
  int32_t silenceCounter() const { return silenceCounter_; }
  // The own song position (the grid while the host's transport stands) as a new instance's;
  // with the audio thread held out or on it.
  void restartFreeClockAsNew() {
    freeRunningPosition_ = 0;
    silenceCounter_ = -1;
  }
  // A count of samples that stops at its top instead of overflowing (hours of silence).
  static int32_t countSamples(int32_t counter, int32_t n) {
    return n > 0 && counter > INT32_MAX - n ? INT32_MAX : counter + (n > 0 ? n : 0);
  }
  int32_t soloCount(bool secondStore) const { return soloCounts_[secondStore ? 1 : 0]; }
  int soloedSlots(int first, int last, bool secondStore);  // slots first..last whose Solo is on

  // ---- Services the framework's parts call ----
  void updateInstanceOfPart(int copy, Part_c* part, int parameter) override;
  void fireAudioRoutesFor(Part_c* part, int copy) override;
  double noteLengthSeconds(int lengthIndex) override;
  std::string libraryFolder() override;

  // ---- Part registry ----
  void registerPart(int* outRow, Part_c* part, int value, int count, int storeMode);
  // Puts a part at position 1..count-1 of a row of several parts (the caller binds the row
  // when it is full); false for a row or position that does not exist, or a null part.
  bool setRegisteredPart(int row, int position, Part_c* part);
  void bindRegisteredPart(int row);
  void attachAudioBus(int row, InBuffer2_c* bus);
  int findRegistryRow(const Part_c* part) const;
  int registryCount() const { return registryCount_; }
  const PartRegistryRow& registryRow(int row) const;

  // ---- Host-parameter map ----
  EPAS_c* mapEntry(int entry) const;  // null before open or outside the map
  void resolveMapEntry(int entry, Part_c*& part, int& parameter, int& copy) const;
  Parameter_c* getMappedParameter(int entry);
  float getMappedNormalized(int entry, bool hostRead);
  float getMappedStep(int entry, int direction);
  void triggerMappedParameter(int entry);
  // tryOnly: the caller runs on the audio thread, so the slot's lock is only tried. A change
  // that finds it taken (a program load can hold it long), or that would overtake changes
  // still waiting, is deferred: the next block or idle routine that finds the lock free makes
  // it, in the order the changes came; meanwhile the map entry reads the new value. Waiting
  // changes of one entry and copy keep only the newest value. undoIndex >= 0: the change is
  // recorded for undo under that host index.
  void applyParameterChange(int entry, Part_c* part, int copy, int parameter, float value, bool withLinks,
                            bool tryOnly = false, int undoIndex = -1);
  // Makes the deferred changes whose lock is free now, oldest first, up to the first whose
  // lock is still taken (on the audio thread also up to the first that reallocates, see
  // changeReallocates); never waits. True when none is left waiting.
  bool applyDeferredChanges();
  bool hasDeferredChanges() const { return deferredCount_.load() != 0; }
  void updatePartInstance(int copy, int entry, int parameter);
  void afterMappedChange(int entry, Part_c* part, int parameter, int copy);
  // True (and told) when the text is longer than the text parameter keeps.
  bool refusesLongText(Part_c* part, int parameter, int copy, const std::string& text);
  const int16_t* linksRow(int entry) const;  // kLinksPerEntry elements; null outside or before open

  // ---- Time, tempo, song position ----
  void fetchTimeInfo(VstInt32 filter);
  void updateTempoAndTransport();
  // Bar length, offset in bar (samples), time signature and bar index; true while the
  // transport plays. Without a valid tempo: 4/4, two seconds a bar, offset 0, not playing.
  bool getSongPosition(int32_t& barLength, int32_t& barOffset, int32_t& numerator, int32_t& denominator,
                       int32_t& barIndex);
  const VstTimeInfo& timeInfo() const { return timeInfo_; }
  void meterPeaks(const float* left, const float* right, int n);

  // ---- Small services ----
  const PathName_c& getPluginFolder();
  void setEditorLink(EditorLink* link) { editorLink_ = link; }
  // The open editor's window thread runs the idle (the host idles the editor): the idle timer's
  // thread then leaves the commands to it, so that the questions they ask come up in the
  // window. Kept here, not asked of the editor, because the timer's thread may not touch an
  // editor the host's thread is closing.
  void noteEditorIdle();
  void forgetEditorIdle() { editorIdleActive_.store(false); }
  bool editorRunsIdleElsewhere() const;
  EditorLink* getEditorLink() const { return editorLink_; }
  // Switching on restarts the peak from 0. The next block restarts its own measure as well,
  // so a block that was measuring meanwhile cannot carry the old peak on.
  void setLevelMeter(bool on) {
    levelMeterOn_.store(on);
    if (!on) return;
    peak_.store(0.0f);
    peakReset_.store(true);
  }
  float levelPeak() const { return peak_.load(); }
  // The volume tool's test notes: 0 while none of its notes sound, else the tool's mark of the
  // set it started (the second press releases that set, whichever button it comes from).
  void setVolumeTestNotes(int32_t mark) { volumeTestNotes_.store(mark); }
  int32_t volumeTestNotes() const { return volumeTestNotes_.load(); }

  // ---- State ----
  bool isOpened() const { return opened_.load(); }
  bool isReady() const { return ready_.load(); }
  bool isLoading() const { return loading_.load() > 0; }
  bool isBusy() const { return busy_.load(); }
  bool isRateKnown() const { return rateKnown_.load(); }
  bool outputsProbed() const { return outputsProbed_.load(); }
  int32_t hostCallDepth() const { return hostCalls_.load(); }
  int32_t instrumentSlots() const { return instrumentSlots_; }
  int32_t fxSlots() const { return fxSlots_; }
  int32_t stereoPairs() const { return stereoPairs_; }
  int32_t monoOutputs() const { return monoOutputs_; }
  int32_t inputCount() const { return inputs_; }
  int32_t outputCount() const { return outputCount_; }
  int32_t samplesSinceAudioStart() const { return samplesSinceStart_.load(); }
  float synthSampleRate() const { return rate_; }
  double inverseSampleRate() const { return inverseRate_; }
  const char* hostProduct() const { return hostProduct_; }
  const char* hostVendor() const { return hostVendor_; }
  int32_t hostVendorVersion() const { return hostVendorVersion_; }
  float* outputPointer(int i) const { return (outputTable_ != nullptr && i >= 0 && i < outputCount_) ? outputTable_[i] : nullptr; }
  const float* ownInputBuffer(int i) const { return (i == 0 || i == 1) ? ownInputs_[i].get() : nullptr; }
  const float* inputPointer(int i) const { return (i == 0 || i == 1) ? inputPointers_[i] : nullptr; }
  SynGlo_c& synGlo() { return synGlo_; }
  SynGloIns_c& synGloIns() { return synGloIns_; }
  NoteFreqTable_c& tuning() { return tuning_; }

  // Special map entries the product sets while it opens (-1 = none).
  int32_t reservedEntry = -1;
  int32_t learnExcludedEntry = -1;
  int32_t displayEntry = -1;
  int32_t displayEntryCount = 1;
  int32_t watchedStepEntries[4] = {-1, -1, -1, -1};
  bool undoRecording = false;
  // Programs handed out and taken in pass through the packer (the product sets it).
  bool packChunks = false;
  // The product's global sound part; until it is set a program load updates the parameter
  // sets and the global sets only (no part states, voices or routes).
  Part_c* globalSoundPart = nullptr;
  // While on, storing a program refreshes the editor page and the host's display.
  bool displayRefresh = true;

  // ---- Chunks, undo and routing ----
  UndoBuffer_c& undoBuffer() { return undo_; }
  AudioPatchBay_c& patchBay() { return patchBay_; }
  // The slot's store (null = none); kind 0 instrument, 1 FX.
  const MemC_c* programStore(int slot, int kind) const;
  // A program taken in while the slot's render lock stayed taken: its store waits and is
  // applied at the next idle that finds the lock free.
  bool isProgramLoadPending(int slot) const;
  // Applies waiting program loads whose lock is free now; true when none is left waiting.
  bool applyPendingProgramLoads();
  // Shows the load message the program parser left for the idle routine, if any.
  void showPendingLoadMessage();
  // Tells a failed write of the setup or the controller assignments (their parts keep the
  // failure, from whichever thread wrote): once per run of failures, from the idle routine.
  void tellUnsavedSettings();
  // Leaves a load message for the idle routine (any thread but the audio thread): a load
  // never waits for the user, and the newest message wins.
  void leaveLoadMessage(const char* title, const std::string& text, int32_t slot);

  // ---- System settings, presets, host programs, audition, hub ----
  SysGlo_c& sysGlo() { return sysGlo_; }
  // The host-map entry pulsed after a preset file is saved or loaded (-1 = none).
  int32_t savedOrLoadedEntry = 1240;
  // Pitch factor of "Glo Tune" in units of 48 semitones (0 at 440 Hz).
  float tuningFactor() const { return tuningFactor_; }
  FileList_c* presetList(int slot);  // null without lists
  FileList_c* bankList(int slot);
  // Brings the slot's bank and preset lists, "Bank" and "Program" to a preset file.
  virtual void refreshPresetList(int slot, const PathName_c& path);
  // A preset file the slot's list leaves out because the browser's rating filter excludes
  // the rating the file holds.
  bool ratingFilterHides(int slot, const PathName_c& path);
  // The slot's "Preset Load Path"; valid until the next call.
  const char* getPresetPath(int slot);
  // Lists the library's banks in the browser (and the first bank's presets): always, or only
  // while the browser lists nothing yet.
  virtual void showLibrary(int slot, bool always);
  // The library folder the user chose: kept in the system settings, and listed at once.
  virtual void setLibraryFolder(const PathName_c& folder);
  // Moves a preset path under the current library folder (same bank folder and file name).
  void rebasePresetPath(PathName_c& path);
  void setInstrumentProgramIndex(int slot, int n);
  // Title of entry n of the edit instrument's preset list cut to kProgramNameChars, or
  // "unknown"; the host gets at most kHostProgramNameBytes of it (terminator included).
  std::string programTitle(int n);
  static constexpr int kHostProgramNameBytes = 24;
  // The program playing: its list entry's title, or the loaded file's own name (cut alike)
  // while the list does not hold that file.
  std::string currentProgramTitle();
  // The id bytes of the FXP file being loaded (as read, big-endian); 0 outside that load.
  int32_t fxpIdBeingLoaded() const { return fxpId_; }
  bool auditionProgramChanged() const { return programChanged_; }
  // "Could not load this preset!\n" text: paths over 48 bytes as the first 16 + "..." + the last
  // 29, fewer where a character would be cut.
  static std::string loadErrorText(const std::string& path);

  // Raised for the length of a host call that touches the model; the editor raises it around
  // its window work too, so that the synth knows it runs inside a GUI call.
  class HostCallScope {
   public:
    explicit HostCallScope(Synth& s) : s_(s) { s_.hostCalls_.fetch_add(1); }
    ~HostCallScope() { s_.hostCalls_.fetch_sub(1); }
    HostCallScope(const HostCallScope&) = delete;
    HostCallScope& operator=(const HostCallScope&) = delete;

   private:
    Synth& s_;
  };

  // Keeps the audio thread out of the engine while the engine changes (a program or bank
  // load, resume's reset). Once the constructor returns, no block or event delivery is in
  // progress, and every one that starts finds the hold and leaves at once: the blocks render
  // silence and their events are dropped. The holder waits for a block in progress only;
  // the audio thread itself never waits. Holds nest and may come from several threads: the
  // audio thread stays out until the last one ends, and readiness is then worked out again.
  // A hold first takes the part-state lock (see StateScope): what it changes has that one owner.
  class AudioHold {
   public:
    explicit AudioHold(Synth& s);
    ~AudioHold();
    AudioHold(const AudioHold&) = delete;
    AudioHold& operator=(const AudioHold&) = delete;

   private:
    Synth& s_;
    bool stateHeld_ = false;
  };

  // The owner of the part state: the parameter values, the program stores, and what is
  // allocated, freed or reset with them (effect lines, voice tables, sequencer and note
  // records). One rule for all of it: a thread changes it (a load, a parameter change and its
  // reactions, a reset, a rate change) or reads it whole (a chunk hand-out) only while it
  // holds this lock, and a change that allocates, frees or resets holds the audio thread out
  // as well (AudioHold, or the slot's render lock the blocks only try). Re-entrant; other
  // threads wait at most Lock_c::kTimeoutMs. The audio thread only tries it: what it cannot
  // make now is deferred to the next block or idle.
  class StateScope {
   public:
    explicit StateScope(Synth& s, bool tryOnly = false)
        : held_(s.stateLock_, tryOnly || AudioThreadScope::active() ? ScopedLock_c::Mode::Try : ScopedLock_c::Mode::Wait) {}
    bool held() const { return held_.held(); }

   private:
    ScopedLock_c held_;
  };

  // Appends {code, a, b} to the idle command ring: nothing for code 0, dropped when full.
  virtual bool postIdleCommand(int code, int a, int b);

 protected:
  // Whether the calling thread is the host's audio thread (see processingThreads_), or runs as
  // it (AudioThreadScope): work that allocates or waits is left to the idle then.
  bool onHostAudioThread() const;
  // The host-parameter map and its links table; false when either cannot be allocated.
  virtual bool allocateOpenTables();

  // The product finishes its own opening and then says whether the synth is open.
  void setOpenedFlag(bool on) { opened_.store(on); }

  // The product could not make what it needs: the entry then answers no effect.
  void markConstructionFailed() { constructedOk_ = false; }

  // Publishes the flag a block checks before it renders. Its value can be late (a not-ready
  // block decides, then publishes), so blocks check loading as well.
  void setReadyFlag(bool ready) { ready_.store(ready); }

  // Before open only: the number of instrument slots (and their program stores).
  void configureInstrumentSlots(int n);
  // Before open only: the number of effect slots and their program stores (none by default).
  // Their objects go into fxObjects_ and their parts are registered with registerFxPart.
  void configureFxSlots(int n);
  // registerPart for a part with one parameter copy per effect slot (its programs travel in
  // the effect slots' stores).
  void registerFxPart(int* outRow, Part_c* part, int value, int count, int storeMode);

  // ---- Seams for the engine and the later shell parts (base: nothing) ----
  // The instrument of a slot renders n samples into the bound outputs.
  virtual void renderInstrument(int slot, int n);
  virtual void renderFx(int slot, int n);
  // The lock a parameter change of that slot's copy holds; null = none.
  virtual Lock_c* instrumentLock(int slot);
  virtual Lock_c* fxLock(int slot);
  virtual void setInstrumentOutputRange(int slot, int firstOutput);
  virtual void queueInstrumentMidi(int slot, int frame, const unsigned char bytes[4]);
  virtual float instrumentSequencerPhase(int slot, bool before, int resolution);
  virtual bool postAudioCommand(int code, int a, int b);
  virtual void drainAudioCommands();
  virtual void drainIdleCommands();
  virtual void startIdleTimer();
  virtual void stopIdleTimer();
  virtual bool idleTimerRunning() const;
  virtual void loadSystemSettings();
  virtual void reloadControllerAssignments();
  virtual void allVoicesOff();
  virtual void recordUndoValue(int index, Part_c* part, int parameter, float value);
  virtual void recordUndoText(int entry, Part_c* part, int parameter, const std::string& text);
  virtual void undoControlTookHold();
  // A control was touched while the assignment table learns: the pending learn target, or
  // in the table's clear mode the removal of the control's assignments.
  void controllerTargetTouched(int copy, int entry);
  // Switches the slot's instrument (FX object) off or on; its event queue empties when off,
  // and its next block ends its voices and forgets its held keys and pedals.
  virtual void setInstrumentActive(int slot, bool on);
  virtual void setFxActive(int slot, bool on);
  // Sets the last note id handed out (tests start the counter near the top of its range).
  void setLastChangeStamp(int32_t stamp) { changeStamp_ = stamp; }
  // Longest wait for a slot's render lock before a program load is kept pending.
  uint32_t programLockWaitMs_ = 5000;

  // ---- Objects the product fills ----
  std::unique_ptr<Part_c*[]> instruments_;  // slot count + 1
  std::unique_ptr<Part_c*[]> fxObjects_;
  std::unique_ptr<Tone_c*[]> voices_;       // voice count + 1; voice i plays table slot i
  VoiceTable_c voiceTable_;
  int32_t voiceCount_ = kVoices;

  // Parts outside the registry (the settings and controller parts come with their own
  // subsystems; null until then).
  Part_c* sysGloPart_ = &sysGlo_;
  Part_c* ecsPart_ = nullptr;
  Part_c* tuningPart_ = nullptr;
  NoteFreqTable_c* tuningTable_ = nullptr;
  ParaSet_c* sysGloSet_ = nullptr;
  ParaSet_c* ecsSet_ = nullptr;
  ParaSet_c* tuningSet_ = nullptr;

  std::atomic<int32_t> initialising_{0};
  int32_t hostKind_ = HostOther;
  // Set once the sound is no longer the one the instance was made with (the startup preset, a
  // program or bank from the host, a file loaded or saved): a later resume or name query must
  // not load the startup preset over it. Read by the audio thread (output probe).
  std::atomic<bool> startupPresetDone_{false};
  std::atomic<int32_t> editInstrument_{0};      // also read by the audio thread (controllers, feedback)
  int32_t touchedEntry_ = -1;
  int32_t valueHintCountdown_ = -1;
  // A notice borrows the name bar, whose text and flag the bank stores. While it shows, banks
  // save what the bar held before it (a refused load must not change what is saved); when it
  // ends the bar gets that back. A value hint after it is an edit of its own and ends the cover.
  struct NameBarCover {
    bool on = false;
    int32_t slot = 0;
    std::string shown;   // the notice as the bar holds it
    std::string stored;  // the bar's text before the notice
    int32_t storedActive = 0;
  };
  NameBarCover nameBarCover_;
  Lock_c nameBarCoverLock_;
  void coverNameBar(int slot, const std::string& notice);
  void uncoverNameBar();
  // Around the writing of the name bar's set: the stored values in, then the notice back.
  bool putStoredNameBar();
  void putNoticeBack();
  int32_t guiSizeCountdown_ = -1;
  uint32_t openTime_ = 0;
  uint32_t lastSetChunkTime_ = 0;
  bool messageShown_ = false;
  std::atomic<int32_t> midiCcMode_{0};  // read by the audio thread (controller feedback)
  std::unique_ptr<FileList_c[]> bankLists_;    // per instrument slot
  std::unique_ptr<FileList_c[]> presetLists_;  // per instrument slot
  std::unique_ptr<int32_t[]> savedMuteStates_; // per instrument slot
  ValueHint valueHints_[2];
  // While set, saveFxp writes only a file that does not exist yet (it never replaces one).
  bool fxpNoReplace_ = false;

 private:
  friend class HostCallScope;
  int clampSlot(int slot) const;
  void registerRow(int* outRow, Part_c* part, int value, int count, int storeMode, int kind);
  int resolvedCopy(const EPAS_c& e) const;
  void copyHostText(char* dest, const std::string& text, size_t maxChars);
  bool openIfNeeded();
  // Opens the plug-in and loads the startup preset, as a host's first look at the program
  // names needs; false (with an empty text) when it can't open.
  bool readyForProgramNames(char* text);
  static void copyHostProgramName(const std::string& title, char* text);
  static std::string cutProgramTitle(std::string title);
  // Tells in the name bar, once per bank shown, that the slot's preset list left presets out.
  void tellIfListCut(int slot);
  // The file lists and mute states of every instrument slot, anew (empty when refused).
  void allocateSlotTables();
  // Parameter changes deferred from the audio thread (see applyParameterChange): per map entry
  // and copy the newest value with its flags, and the order in which the keys came.
  static constexpr uint64_t kDeferredQueued = uint64_t{1} << 63;
  static constexpr uint64_t kDeferredLinks = uint64_t{1} << 62;
  static constexpr uint64_t kDeferredUndo = uint64_t{1} << 61;
  bool allocateDeferredChanges();
  void discardDeferredChanges();
  bool deferChange(int entry, int copy, float value, bool withLinks, bool recordUndo);
  bool deferredValue(int entry, int copy, float& value) const;
  // The kind of the part's row and the lock a change of that copy holds; false when the copy
  // has no owner object.
  bool changeTarget(Part_c* part, int copy, int& kind, Lock_c*& lock);
  void makeChange(int entry, Part_c* part, int kind, int copy, int parameter, float value, int undoIndex);
  std::unique_ptr<std::atomic<uint64_t>[]> deferredValues_;
  std::unique_ptr<PostRing_c<int32_t>> deferredOrder_;
  int32_t deferredCopies_ = 0;
  std::atomic<int32_t> deferredCount_{0};
  std::atomic<bool> deferredTaker_{false};  // one thread takes from the order at a time
  // The hub's reactions to "Glo Tune" and "MIDI CC Mode".
  void applyTuneAndCcMode(bool tune, bool ccMode);

  bool constructedOk_ = false;

  // Counts.
  int32_t instrumentSlots_ = 1;
  int32_t fxSlots_ = 0;
  int32_t instrumentStores_ = 1;
  int32_t fxStores_ = 0;
  int32_t blockSize_ = 64;

  // Output configuration.
  // Written by a probe the block takes in, read by host calls on other threads.
  std::atomic<int32_t> stereoPairs_{0};
  std::atomic<int32_t> monoOutputs_{0};
  std::atomic<int32_t> inputs_{0};
  std::atomic<int32_t> outputCount_{0};
  int32_t outputCapacity_ = 0;
  std::unique_ptr<float*[]> outputTable_;
  std::unique_ptr<uint8_t[]> unchangedFlags_;
  float* inputPointers_[2] = {nullptr, nullptr};  // what the block reads; not owned
  struct FreeFloatBuffer {
    void operator()(float* b) const { freeFloatBuffer(b); }
  };
  // Made again by setBlockSize on the host's thread; a block only copies the pointers.
  std::unique_ptr<float[], FreeFloatBuffer> ownInputs_[2];

  // Flags shared between the audio thread and the host's other threads.
  std::atomic<bool> opened_{false};
  std::atomic<bool> rateKnown_{false};
  std::atomic<bool> outputsProbed_{false};
  std::atomic<bool> outputProbeWanted_{false};  // set by a block that found them not probed
  void wantOutputProbe();
  // The host's connected outputs as the configuration would keep them (host calls); false
  // for hosts whose answers do not count.
  bool askHostForOutputs(int& pairs, int& monos);
  void applyProbedOutputs(int pairs, int monos);
  void bindAndRender(float** outputs, int n);
  std::atomic<bool> ready_{false};
  std::atomic<bool> busy_{false};
  std::atomic<int32_t> loading_{0};  // the holds of AudioHold that are raised
  std::atomic<int32_t> hostCalls_{0};
  std::atomic<int32_t> idleEntries_{0};
  std::atomic<std::thread::id> idleThread_{};  // the thread inside runIdle (none: the default id)
  // A host's read of what plays (its chunk, the program's name) right after it chose a program:
  // the program change waiting for the idle is applied first, with the changes of program, bank
  // and edit instrument queued ahead of it, in their order; its messages are left for the idle.
  // Nothing on the audio thread, inside this thread's idle, while the setup refuses host
  // programs, or while other work waits ahead of it (that keeps its place in line).
  void applyWaitingHostProgram();
  std::atomic<std::thread::id> hostProgramThread_{};  // the thread inside applyWaitingHostProgram
  Lock_c dispatchLock_;
  Lock_c stateLock_;  // see StateScope
  // The host's audio threads, as the last few threads that called a process function: a host
  // may run its blocks on a pool of threads, any of which sends the automation of the block
  // it runs next. A host that processes on the thread that made the plug-in (an offline
  // renderer) does not count: it is not held to real time, and its calls keep the idle ticks
  // out.
  static constexpr int kProcessingThreads = 8;
  std::atomic<std::thread::id> processingThreads_[kProcessingThreads]{};
  std::atomic<unsigned> nextProcessingSlot_{0};
  const std::thread::id creatorThread_ = std::this_thread::get_id();
  void noteProcessingThread();
  // The dispatcher's work, inside its guard against failures leaving towards the host.
  VstIntPtr dispatchCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  HostRequests_c hostRequests_;
  // Makes the host calls the audio thread posted (idle routine).
  void makePostedHostCalls();
  static constexpr int kMaxIdleClients = 16;
  std::atomic<IdleClient*> idleClients_[kMaxIdleClients] = {};
  std::atomic<int32_t> samplesSinceStart_{0};
  int32_t freeRunningPosition_ = 0;
  int32_t silenceCounter_ = -1;
  int32_t soloCounts_[2] = {0, 0};
  double appliedTempo_ = 0.0;  // the host tempo tempoChanged() last ran for; 0 before the first
  bool transportPlaying_ = false;
  std::atomic<bool> levelMeterOn_{false};
  std::atomic<float> peak_{0.0f};       // written by the audio thread
  std::atomic<bool> peakReset_{false};  // the next block measures from 0
  std::atomic<int32_t> volumeTestNotes_{0};
  int32_t changeStamp_ = 0;

  float rate_ = -1.0f;
  double inverseRate_ = 0.0;
  VstTimeInfo timeInfo_{};

  // Host identification.
  char hostProduct_[kHostTextBytes] = {};
  char hostVendor_[kHostTextBytes] = {};
  int32_t hostVendorVersion_ = 0;

  // Embedded global parts.
  SynGlo_c synGlo_;
  SynGloIns_c synGloIns_;
  NoteFreqTable_c tuning_;

  float streamRecords_[kStreamRecords][kRecordFloats] = {};
  float effectRecords_[kEffectRecords][kRecordFloats] = {};

  // Part registry and audio buses.
  PartRegistryRow registry_[kRegistryRows];
  int32_t registryCount_ = 0;
  InBuffer2_c* audioBuses_[kMaxAudioBuses] = {};
  int32_t audioBusCount_ = 0;

  // Host-parameter map.
  std::unique_ptr<EPAS_c[]> map_;
  std::unique_ptr<int16_t[]> links_;  // (kMapEntries + 1) rows of kLinksPerEntry
  std::vector<int16_t> hostAliases_;  // by entry; empty until linkHostAliases
  std::unique_ptr<uint8_t[]> workBuffers_[6];
  // Program stores by slot (count + 1 entries each). The chunk call that replaces, rebuilds or
  // clears a store frees the old one there and then, on its own thread; no block reads them.
  std::unique_ptr<std::unique_ptr<MemC_c>[]> instrumentStoreArray_;
  std::unique_ptr<std::unique_ptr<MemC_c>[]> fxStoreArray_;

  EditorLink* editorLink_ = nullptr;
  std::atomic<bool> editorIdleActive_{false};
  std::atomic<std::thread::id> editorIdleThread_{};
  std::atomic<uint32_t> editorIdleMs_{0};
  PathName_c pluginFolder_;

  // Command rings and the idle timer.
  CmdBuffer_c audioRing_{kRingCapacity};
  CmdBuffer_c idleRing_{kRingCapacity};
  Timer_c idleTimer_;
  std::atomic<bool> timerWanted_{false};  // a block found the timer stopped
  // The command dialog: claimed by the thread that opens it (any editor or host thread);
  // once running (published by commandDialogRunning_) only the idle routine touches it.
  void pollCommandDialog();
  void closeCommandDialog();
  std::atomic<bool> commandDialogClaimed_{false};
  std::atomic<bool> commandDialogRunning_{false};
  std::unique_ptr<FileDialog_c> commandDialog_;
  std::function<void(const PathName_c&)> commandDialogThen_;
  bool auditioning_ = false;

  // Controller assignments (the table is also ecsPart_), their NRPN decoder, module files.
  void createControllerParts();
  void destroyControllerParts();
  std::unique_ptr<ECS3_c> controllerTable_;
  std::unique_ptr<ModuleManager_c> moduleManager_;
  NrpnDecoder nrpnDecoder_;
  // Chunks, undo and routing.
  std::unique_ptr<MemC_c>* storeArray(int kind) const {
    return kind == 0 ? instrumentStoreArray_.get() : fxStoreArray_.get();
  }
  int storeCount(int kind) const { return kind == 0 ? instrumentStores_ : fxStores_; }
  // 0 when the bank can be read; else 1 malformed, 2 a record nobody claims, 3 a missing set
  // ('bad' then holds the record in question), 4 no program record for a slot of ours.
  int checkBank(const uint8_t* data, int32_t size, int instrumentBase, bool firstOnly, chunk::Record& bad);
  void finishProgramLoad(int slot, int kind);
  bool lockForParse(Lock_c* lock);
  int32_t parseUnderLock(int slot, int kind);
  UndoBuffer_c undo_{this};
  AudioPatchBay_c patchBay_{registry_, &registryCount_};
  ProgramCodec codec_;
  std::unique_ptr<uint8_t[]> bankBuffer_;
  // The way back of a program parse (the copies it touches, as they were), kept between loads
  // so a load does not allocate it anew; a parse inside a parse takes a fresh one.
  struct RollbackPart {
    ParaSet_c* set;
    int32_t offset;
    int32_t size;
  };
  std::vector<RollbackPart> rollbackParts_;
  std::vector<uint8_t> rollbackBytes_;
  uint8_t pendingLoads_[64] = {};  // per instrument slot (more slots never wait)
  // The state before the last bank load, kept while a program of that bank still waits for
  // its render lock: a program that then fails to apply brings the whole state back.
  std::unique_ptr<uint8_t[]> bankRollback_;
  int32_t bankRollbackSize_ = 0;
  bool readingBank_ = false;
  void finishBankLoad();
  bool anyProgramLoadPending() const;
  Lock_c pendingMessageLock_;  // the four fields below
  bool pendingMessage_ = false;
  int32_t pendingMessageSlot_ = -1;
  std::string pendingMessageText_;
  std::string pendingMessageTitle_;

  // Settings, presets and audition.
  SysGlo_c sysGlo_;
  float tuningFactor_ = 0.0f;
  int32_t fxpId_ = 0;
  bool lastFxpLoaded_ = false;  // whether the last loadFxp took its file
  bool programChanged_ = false;
  int32_t auditionBank_ = -1;
  int32_t auditionProgramOnGui_ = -1;
  std::string auditionDisplay_;
  std::string auditionLoadPath_;
  std::vector<uint8_t> snapshot_;
  std::string presetPathBuffer_;
  // The cut bank folder last told about: a load within it rescans it and is not told again.
  PathName_c listCutTold_;
};

// The library entry: asks the host for its VST version (no effect for a host answering 0),
// then creates the product through the factory and returns its effect record. The factory
// answers an empty owner when memory is refused.
using SynthFactory = std::unique_ptr<Synth> (*)(audioMasterCallback audioMaster);
AEffect* pluginEntry(audioMasterCallback audioMaster, SynthFactory factory);
