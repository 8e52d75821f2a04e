#pragma once
#include <algorithm>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/IdleClient.h"
#include "framework/Lock_c.h"

#include "oscillator/FrameBuilder.h"
#include "oscillator/FrameReadScope.h"
#include "oscillator/FrameStore.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveFrameCache.h"
#include "oscillator/WaveBase_c.h"
#include "oscillator/WaveEditHost.h"

class Veltrane_c;
class VeltraneTmp_c;

// Curve selector of the store's operations.
enum CurveIndex : int { CurveFilter = -1, CurveWaveA = 0, CurveWaveB = 1, CurveMix = 2 };

// The wave store of one oscillator slot. Keeps three curves as string parameters (Filter:
// 241 bands; Wave A and Wave B: 257 points with phases) and precomputes from them, over the
// shared sine bank, 217 band-limited pitch frames per wave, plus a display mix of the two
// waves' frame 0 and a 396-point display of the Filter.
//
// Frames. Each wave's frames are one block of the process-wide WaveFrameCache, shared with
// every store whose wave and Filter texts are the same. A rebuild whose texts are those of
// the block already in use does nothing; otherwise the store takes the listed block of those
// texts, or builds a new one aside (a stepped rebuild builds it chunk by chunk) and lists it
// when it is finished. Only then does the store hand it to its voices, in one atomic swap:
// they hear the old frames or the new ones, never part of a rebuild, and no other store's
// change reaches them.
//
// An oscillator switched off reads no frames, so its store keeps none (see sounding()): a
// program whose oscillators are not all on holds the frames of those that are.
//
// Threads. Builds, swaps and the mix are serialised by a build lock that the audio thread
// never waits on. Voices read the frames without a lock through getFramePointers while they
// hold the store's read gate (FrameReadScope, a counter they raise and lower without
// waiting); a block the store has swapped out is released only when it has seen no voice
// inside the gate after the swap, so a voice never reads freed memory. The mix value is
// atomic. A Wave Mix change that arrives while a build holds the lock is left to the build,
// which remixes once before it lets go; one that arrives during that remix is left to the next
// holder of the lock (the idle takes it every tick). A Wave Mix change also ends the wave edits, but it may
// arrive on the audio thread, so it only leaves a flag: the editing thread ends them at its
// next idle or edit. Other threads wait for the build lock within its bounded wait; past it (a
// hung holder) a rebuild, a remix, a curve change or a sounding change is left to the next idle
// (which then rebuilds every curve), and an edit that would write a curve is refused (the curve
// and its frames stay as they were).
class WaveROMVeltrane_c : public WaveROM4_c, public IdleClient {
public:
  static constexpr int32_t kId = 0x48415731;  // 'HAW1'
  enum Param { PVersion = 0, PFilter = 1, PWaveA = 2, PWaveB = 3, PWaveMix = 6, kParamCount = 7 };
  static constexpr int kWavePoints = 257;
  static constexpr int kFilterPoints = 241;
  static constexpr int kWaveBytes = 771;
  static constexpr int kFilterBytes = 482;
  static constexpr int kDisplayPoints = 396;

  WaveROMVeltrane_c();
  ~WaveROMVeltrane_c() override;

  // Part_c.
  void update(int reason, int copy, int index) override;
  void updateActive(int reason) override;
  void declareParameters(ParaSet_c** slot, int copies) override;
  int32_t getId() const override { return kId; }
  float getOutputValue(int index) override;
  void parameterChanged(int copy, int index) override;
  // A curve text set or read through the part (undo, the plug-in's undo records) holds the
  // build lock too; a set refused past the bounded wait changes nothing.
  void setString(int copy, int index, const std::string& s) override;
  void getString(int copy, int index, std::string& out) const override;

  // Engine operations.
  virtual void bind(int oscillator, Veltrane_c* owner, VeltraneTmp_c* editorState);
  virtual void selectDisplayStore(int n);
  // Chooses the BandLevel for a phase increment (samples of the 2048-point period per
  // output sample); returns the level (-1 when inactive, nothing written then).
  virtual int selectBandLevel(double& increment, double& upperBound, double& lowerBound, float& stepFactor,
                              int& indexMask);
  // Six table pointers at the current BandLevel: [0] A frame 0, [1] B frame 0, [2]/[3] A
  // lower/upper frame, [4]/[5] B lower/upper frame. All null when inactive. Returns the
  // current level offset.
  virtual int getFramePointers(double pitchPosition, const float* tables[6]);
  // What getFramePointers reads, taken once for a run of fetches within a block (the reader
  // gate covers the block): the two waves' frames and the level offset, none when inactive.
  // framePointers(view, x, tables) then gives what getFramePointers(x, tables) would, with
  // neither a call nor the atomic loads per fetch.
  struct FrameView {
    const FrameStore* a = nullptr;
    const FrameStore* b = nullptr;
    int offset = 0;
  };
  FrameView frameView() const;
  // The lower and upper frame a pitch position reads (a position that is no number reads
  // from 0).
  static void frameNeighbours(double x, int& lo, int& hi) {
    x = std::clamp(x != x ? 0.0 : x, -1.0e6, 1.0e6);
    const int n = static_cast<int>(x);
    lo = std::clamp(n, 1, frames::kLastFrame);
    hi = std::clamp(n + 1, 1, frames::kLastFrame);
  }
  static void framePointers(const FrameView& v, double x, const float* tables[6]) {
    if (v.a == nullptr) {
      for (int i = 0; i < 6; ++i) tables[i] = nullptr;
      return;
    }
    int lo = 0, hi = 0;
    frameNeighbours(x, lo, hi);
    const int off = v.offset;
    tables[0] = v.a->frame(0) + off;
    tables[1] = v.b->frame(0) + off;
    tables[2] = v.a->frame(lo) + off;
    tables[3] = v.a->frame(hi) + off;
    tables[4] = v.b->frame(lo) + off;
    tables[5] = v.b->frame(hi) + off;
  }
  // The frame sets of a run's fetches in one call: bit i of fetches, sample i fetches
  // framePointers(frameView(), x[i], ...) into the next of sets (sets[0] the run's set before
  // it: sample 0's fetch replaces it, another's goes to sets[1] on). A fetch whose tables are
  // those of the set before it is dropped (frames that came out the same share their slots).
  // Returns the fetches kept: sample i reads set popcount(kept & ~1 & ((2 << i) - 1)), each set
  // holding other tables than the one before it; the sets after the last kept one are
  // scratch. oneSet: the frames read, where every frame pair of both waves is one
  // (FrameStore::onePair), else null.
  uint32_t framePointersAt(const double* x, uint32_t fetches, const float* (*sets)[6],
                           const FrameStore* (&oneSet)[2]) const;
  // Whether a fetch would give the set fetched from oneSet (as framePointersAt gave it) at the
  // same band level, whatever the frame: the store reads those frames still.
  bool readsOneSet(const FrameStore* const (&oneSet)[2]) const {
    return oneSet[0] != nullptr && active && oneSet[0] == &live_[0].load()->frames() &&
           oneSet[1] == &live_[1].load()->frames();
  }
  // Both false when nothing was set: a hung build holds the store past its bounded wait (or the
  // curve's memory was refused).
  virtual bool loadStockWave(int wave, int stockIndex);
  virtual bool setFilterPreset(int preset);
  virtual void rebuildWave(int wave);
  virtual void mixWaves();
  virtual void buildFilterDisplay();
  virtual void idleRebuild();
  // Ends a blend: kept, or (keep false) its curve reverted to the snapshot. False when the
  // revert was refused because a hung build held the lock past the wait (the blend is kept).
  [[nodiscard]] virtual bool endCurveEdit(int curve, bool keep);
  void keepCurveEdit(int curve) { (void)endCurveEdit(curve, true); }  // a keep is never refused

  void rebuildAll();
  void validateCurves();
  void buildFrames(int wave, int first, int last);

  // Curve texts (empty without parameters). Both hold the build lock, so no build reads a
  // text while another thread replaces it; past the bounded wait (a hung holder) the read gives
  // an empty text and the setter refuses (false, the curve stays as it was).
  std::string curveText(int curve) const;
  bool setCurveText(int curve, const std::string& text);  // plain setter, rebuilds nothing

  // State for the voices, the editor and tests.
  bool storesOk() const { return storesOk_; }
  float mixValue() const { return mixValue_.load(std::memory_order_relaxed); }
  int currentLevelOffset() const { return levelOffset_; }
  const float* displayStore() const { return displayStore_.load(std::memory_order_acquire); }
  const float* filterDisplay() const { return filterDisplay_; }
  // The frames of Wave A (0) and Wave B (1) as the voices read them now, and the mix (2, frame
  // 0 only). For the building thread and tests; another thread holds the read gate.
  const FrameStore* frameStore(int i) const;
  // The shared block behind a wave's frames (the same object for every store that shares it).
  const SharedFrames* sharedFrames(int wave) const { return live_[std::clamp(wave, 0, 1)].load(); }
  // Frames this store has summed since it was made (frames it found built elsewhere, or
  // already had, cost nothing).
  long framesSummed() const { return framesSummed_; }

  // The read gate: voices hold it while they read frames (FrameReadScope); never waits.
  // Stores read by the same voices may share one gate (the plug-in gives its four one).
  FrameReadGate* readGate() const { return gate_.get(); }
  void shareReadGate(const WaveROMVeltrane_c& with) { gate_ = with.gate_; }
  // Whether the voices may read the store's frames. An oscillator switched off reads none: its
  // store rests, holding no frames for the voices (they would read the silent block) and only
  // its waves' frame 0 for the editor, and builds the frames when the oscillator is switched
  // on. Without a query every store sounds.
  using SoundingQuery = bool (*)(void* context, int oscillator);
  void setSoundingQuery(SoundingQuery query, void* context);
  bool sounding() const { return soundingQuery_ == nullptr || soundingQuery_(soundingContext_, oscillator_); }
  // Makes the frames follow sounding(): builds them for an oscillator switched on, lets them go
  // for one switched off. On a building thread; the audio thread calls noteSoundingChanged()
  // instead, and the next idle follows (the oscillator is silent until then).
  void followSounding();
  void noteSoundingChanged() { soundingChanged_.store(true); }
  // Whether the wave rests: the voices would read the silent block while the editor shows the
  // wave's frame 0.
  bool resting(int wave) const;
  // Releases the blocks swapped out for the voices once they have left them.
  void releaseRetired(bool waitForVoices = false);
  int oscillatorIndex() const { return oscillator_; }
  Veltrane_c* owner() const { return owner_; }
  const SemitoneMap& semitoneMap() const { return semitones_; }
  bool isPending(int curve) const;
  bool isUpToDate(int curve) const;
  int changeCounter(int curve) const;

  // Default curve texts.
  static std::string defaultWaveText();

  // Curve edits (WaveROMVeltraneEdit.cpp). Each reads the curve's text from its parameter,
  // writes the result back with the plain setter and rebuilds as its comment says; "by the
  // caller" means the caller rebuilds (rebuildWave + mixWaves, or rebuildAll for the Filter).
  // Each holds the build lock from its read to its write: an edit that cannot have it within
  // the bounded wait is refused whole. Those that can be refused return false then (nothing
  // changed, the wave store is busy), true when done or when there was nothing to do, so
  // the caller can tell the user.
  // What the user is told of an edit refused so.
  static constexpr const char* kEditRefusedText =
      "The wave is still being rebuilt, so this edit was not made. Please try again in a moment.";
  void setEditHost(WaveEditHost* host) { editHost_ = host; }
  WaveEditHost* editHost() const { return editHost_; }
  bool editInProgress() const { return editInProgress_; }
  [[nodiscard]] virtual bool shiftFilter(int semitones);                // rebuilds both waves and the mix
  [[nodiscard]] virtual bool transposeOctaves(int curve, int octaves);  // rebuilds that wave and the mix
  virtual void getCurve(int curve, int start, int end, LevelArray_c* destination);
  [[nodiscard]] virtual bool putCurve(int curve, int first, int last, const LevelArray_c* source,
                                      const HarmonicMask& mask);
  [[nodiscard]] virtual bool normalizeRange(int curve, int first, int last, const HarmonicMask& mask);  // rebuilds
  [[nodiscard]] virtual bool invertOrReverseRange(int curve, bool invert, int first, int last);
  [[nodiscard]] virtual bool smoothRange(int curve, int first, int last);
  [[nodiscard]] virtual bool swapHarmonicPairs(int wave, int first, int last, const HarmonicMask& mask);
  [[nodiscard]] virtual bool randomizeHarmonics(int wave, int first, int last, const HarmonicMask& mask);
  [[nodiscard]] virtual bool resetPhases(int wave, int first, int last, const HarmonicMask& mask);
  [[nodiscard]] virtual bool addWaveBToA();
  virtual float levelAt(int curve, int point);
  virtual float phaseAt(int wave, int point);
  [[nodiscard]] virtual bool flattenFilterRange(int first, int last);
  [[nodiscard]] virtual bool filterTool(int type, int first, int last);
  [[nodiscard]] virtual bool waveTool(int wave, int type, int first, int last, const HarmonicMask& mask);
  // Interactive blends from a snapshot taken when the edit starts (stepped rebuild); false
  // when this step of the blend was refused.
  [[nodiscard]] virtual bool blendWaveToward(const LevelArray_c* target, int wave, bool raise, bool lower,
                                             float amount);
  [[nodiscard]] virtual bool blendFilterToward(const LevelArray_c* target, bool dbMode, float amount, int shift);
  [[nodiscard]] virtual bool morphToBasicProfile(float amount);  // remixes; the waves by the caller
  // Stepped rebuild outside the editor. Curve changes made with the editor closed (undo,
  // redo, blends through parameters) mark curves stale too, so the plug-in's timer idle,
  // which runs with or without an editor, calls idleRebuild() on every store that
  // hasPendingRebuild(); finishPendingRebuilds() runs all remaining steps at once (before a
  // state is saved or rendered offline, say).
  bool hasPendingRebuild() const;
  void finishPendingRebuilds();
  // Test hook: the store's build lock, for a test to hold it from another thread.
  Lock_c& buildLockForTesting() { return buildLock_; }
  // At the plug-in's idle: one step of a pending rebuild, editor open or not.
  void onIdle() override;

  // Waveform-pair (.vyg) and filter-shape (.vyf) files (WaveROMVeltraneFiles.cpp).
  static constexpr int kWaveFileBytes = 1 + 2 * kWaveBytes + 1;  // 1544
  static constexpr int kFilterFileBytes = 1 + kFilterBytes;      // 483
  virtual bool saveWaveFile(const std::string& path, bool waves);
  // mode <= -1 Filter; 0 / 1 the first / second block into targetWave; >= 2 both waves and
  // Wave Mix. A file of another length, or a block to store with a zero byte, changes nothing
  // (Unreadable); so does a load while a hung build holds the store (Busy).
  enum class FileLoad { Loaded, Unreadable, Busy };
  [[nodiscard]] virtual FileLoad loadWaveFile(const std::string& path, int mode, int targetWave);
  // Reads a blend target from the same files (curve -1 the Filter; 0 the first and 1 the
  // second block of a waveform pair); target changes only when the whole file is right.
  static bool readLevelFile(const std::string& path, int curve, LevelArray_c& target);

  // Told when a curve's stepped rebuild has finished: the editor entry of the display that
  // should be redrawn (1385 + 17 x oscillator for the Filter, 1377 + 17 x oscillator for a
  // wave).
  using RebuildListener = void (*)(void* context, int entry);
  void setRebuildListener(RebuildListener listener, void* context);

protected:
  Parameter_c* copyZero() const;
  // Start of a harmonic edit of one wave: its pending curve edit is kept, and w takes the
  // wave's working copy. False (nothing to edit) without parameters or a buffer for w.
  bool beginWaveEdit(int wave, LevelArray_c& w);
  bool readCurve(int curve, LevelArray_c& out) const;  // false for a text of the wrong length
  void markStale(int curve);
  bool rebuildStep(int curve);  // true when the curve is complete
  // The wave's curves as the build reads them (normalised) and their texts; false when one
  // holds a zero byte (nothing is built then).
  bool buildInputs(int wave, LevelArray_c& w, LevelArray_c& f, SharedFrames::Key& key) const;
  // Whether the voices already read frames of these texts, or another store's listed ones
  // can be swapped in; either way the work in the making for the wave is dropped.
  bool takeReady(int wave, const SharedFrames::Key& key);
  // Makes the wave's frames those of its curves: kept, taken from the cache, or built.
  void settleWave(int wave);
  // An empty block for these curves, with the frames the builder plans (null: no memory).
  static SharedFrames* newBlock(const FrameBuilder& builder, const SharedFrames::Key& key);
  // Frames first..last of the block that the wave's block in the making does not hold yet;
  // false when there was no memory to build in.
  bool buildMissing(int wave, const FrameBuilder& builder, SharedFrames& block, int first, int last);
  // show: the editor's copy of frame 0 follows (not when a resting wave lets its frames go).
  void publish(int wave, SharedFrames* frames, bool show = true);
  // The wave of a store that does not sound: its frames go, its frame 0 is shown.
  void rest(int wave, const LevelArray_c& w, const LevelArray_c& f, const SharedFrames::Key& key);
  void dropWork(int wave);
  void mixWavesLocked();
  void runPendingMix();
  // On the editing thread: ends the wave edits a Wave Mix change has asked to end.
  void endEditsForWaveMix();
  // One idle step of idleRebuild; false when the build lock was not had (nothing done).
  bool idleRebuildStep();

  // The build lock with the remix a Wave Mix change left behind.
  // held() tells whether it got the lock: within the bounded wait, or (try) without waiting.
  class BuildGuard {
  public:
    explicit BuildGuard(WaveROMVeltrane_c& s, ScopedLock_c::Mode mode = ScopedLock_c::Mode::Wait);
    ~BuildGuard();
    bool held() const { return held_; }
  private:
    WaveROMVeltrane_c& s_;
    bool held_ = false;
  };

  int oscillator_ = 0;
  Veltrane_c* owner_ = nullptr;
  VeltraneTmp_c* editorState_ = nullptr;
  bool storesOk_ = false;
  // The frames the voices read (the silent block until the first build); swapped only under
  // the build lock.
  std::atomic<SharedFrames*> live_[2] = {};
  // A stepped rebuild's block in the making (unlisted, read by nobody) and its built frames.
  SharedFrames* work_[2] = {};
  std::bitset<frames::kFrames> workBuilt_[2];
  // Blocks swapped out that the voices may still read; released once they have left them.
  std::vector<SharedFrames*> retired_;
  std::shared_ptr<FrameReadGate> gate_;
  std::unique_ptr<FrameStore> mix_;       // the mix: frame 0 only
  std::unique_ptr<FrameStore> shown_[2];  // copies of each wave's frame 0 for the editor
  SharedFrames::Key shownKey_[2];         // the texts shown_ holds frame 0 of
  bool shownKnown_[2] = {};               // whether shownKey_ says it
  SoundingQuery soundingQuery_ = nullptr;
  void* soundingContext_ = nullptr;
  std::atomic<bool> soundingChanged_{false};
  long framesSummed_ = 0;
  SemitoneMap semitones_;
  int levelOffset_ = 0;  // audio thread only
  std::atomic<float> mixValue_{0.0f};
  std::atomic<const float*> displayStore_{nullptr};
  float filterDisplayValues_[kDisplayPoints] = {};
  const float* filterDisplay_ = filterDisplayValues_;

  // Interactive edit state.
  bool editInProgress_ = false;
  LevelArray_c waveSnapshot_{kWavePoints, true};
  LevelArray_c filterSnapshot_{kFilterPoints, false};
  int snapshotCurve_ = 0;  // the wave the wave snapshot was taken from
  bool waveSnapshotTaken_ = false;
  bool filterSnapshotTaken_ = false;
  bool endingEdit_ = false;  // blends are ignored while the editor state resets its controls
  WaveEditHost* editHost_ = nullptr;

  // Stepped rebuild state per curve (index curve + 1: Filter, Wave A, Wave B).
  int32_t changeCounter_[3] = {};
  int32_t chunkStamp_[3][6] = {};
  bool pending_[3] = {};

  mutable Lock_c buildLock_;  // re-entrant, timed; also held by every read and write of a curve text
  int lockDepth_ = 0;  // guarded by buildLock_
  std::atomic<bool> mixPending_{false};
  // Set by a Wave Mix change on any thread, and by a curve change that could not get the lock.
  std::atomic<bool> waveMixEndsEdits_{false};
  // A rebuild that could not get the build lock: the next idle validates the curves and
  // rebuilds every one of them.
  std::atomic<bool> rebuildMissed_{false};
  RebuildListener listener_ = nullptr;
  void* listenerContext_ = nullptr;
};
