#pragma once
// The instrument base: one instrument slot of the synth. It takes the MIDI messages the host
// delivers for its channels into a queue sorted by their sample position in the block, and
// on the audio thread decodes each at its position while the block renders in pieces.
//
// This file holds the event intake: the queue and its lock, the MIDI decode, note ids and
// the pitch-bend scale. Note logic and rendering build on the virtual seams below, whose base
// behaviour is the least that keeps the intake working (pieces advance the render position,
// decoded notes reach playNote / stopNote, everything else does nothing).
#include <atomic>
#include <cstdint>

#include "framework/Lock_c.h"
#include "framework/Note_c.h"
#include "framework/Part_c.h"
#include "voice/Tone_c.h"
#include "voice/VoiceTable_c.h"

class InstrumentHost;

// One queued MIDI message: its sample offset in the host block and its three bytes.
struct TimedMidiEvent {
  int32_t frame = 0;
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

// The id under which a note of each channel and key sounds, or -1.
struct NoteIdMap {
  static constexpr int kChannels = 16;
  static constexpr int kKeys = 128;
  int32_t id[kChannels][kKeys];
  NoteIdMap() { clear(); }
  void clear();
  // Null outside 0..15 / 0..127.
  int32_t* entry(int channel, int key);
};

// A note held by the sustain pedal.
struct PedalNote {
  int32_t key = 0;
  int32_t velocity = 0;
  int32_t channel = 0;
  int32_t noteId = -1;
};

class Instrument_c : public Part_c, public VoiceOwner, public ToneInstrument {
 public:
  static constexpr int kQueueSize = 1024;       // entries; at most kQueueSize - 1 in use
  static constexpr int kSubBlock = 64;          // longest sub-block of a rendered piece
  // Frames of events that waited through a skipped block: before any event of a new block.
  static constexpr int32_t kCarriedFrame = INT32_MIN;
  // Pitch bend: 14-bit value v to -1..1. Below the centre 1/8192 per step (v = 0 gives
  // -1.0), above it 1/8191 (16383 gives 1.0).
  static constexpr double kBendScaleBelow = 0.0001220703125;
  static constexpr double kBendScaleAbove = 0.00012208521548;
  static constexpr int kBendCentre = 8192;
  static constexpr float kInv127 = 0.007874016f;

  Instrument_c() { resetPerformanceState(); }
  ~Instrument_c() override = default;

  static float pitchBendTarget(int value14);

  // ---- Binding ----
  virtual void attachToSynth(InstrumentHost* host, int index, int maxVoices, bool choke);
  InstrumentHost* host() const { return host_; }
  int instrumentIndex() const { return index_; }
  int maxVoices() const { return maxVoices_; }

  // ---- Event intake (host's event thread) ----
  // Inserts the event sorted by frame, after events of the same frame. Waits up to 5000 ms
  // for the queue; on a time-out the event is dropped. A full queue drops the event with the
  // latest frame (the new one when it is the latest).
  virtual void queueMidiEvent(int frame, const unsigned char bytes[3]);

  // ---- Block processing (audio thread) ----
  // One host block of n samples with its queued events. Never waits: when the queue is
  // busy the block is skipped and its events stay, in order, for the start of the next one.
  virtual void processEvents(int n);
  virtual void renderBlock(int n) { processEvents(n); }

  // ---- Switches (any thread) ----
  // Off (from on) empties the queue and has the audio thread end the instrument's voices and
  // forget its note state at the start of its next block, before that block's events; stores
  // the flag. So nothing but the audio thread touches the voices, and a key or pedal released
  // while the instrument was off (its message dropped) is not left down.
  virtual void setActive(bool on);
  // Has the audio thread end every voice of the instrument at the start of its next block.
  void requestVoiceKill() { pendingWork_.fetch_or(kWorkKillVoices); }
  virtual void setMidiActive(bool on) { midiActive_.store(on); }
  bool isMidiActive() const { return midiActive_.load(); }
  virtual void resetAll();
  virtual void resetPerformanceState();
  // The same but for the event queue.
  void resetPlayState();
  // The audio thread's part of switching off: ends the voices and forgets note ids, pedals,
  // the pedal list and key records. Runs inside a block, before its events.
  virtual void finishSwitchOff();

  // ---- Decoding ----
  // One message (status, data 1, data 2). checkChannel matters only for note-ons.
  virtual void handleMidiMessage(const unsigned char bytes[3], bool checkChannel);

  // ---- Note ids ----
  virtual bool claimNoteId(const NoteC_c& note);
  virtual bool takeNoteId(NoteC_c& note);
  virtual void clearNoteIdMap() { noteIds_.clear(); }
  int32_t noteIdOf(int channel, int key) {
    const int32_t* e = noteIds_.entry(channel, key);
    return e != nullptr ? *e : -1;
  }

  // ---- Seams of the note logic (base: notes reach playNote / stopNote; the rest nothing) ----
  virtual void midiNoteOn(NoteC_c& note);
  virtual void midiNoteOff(NoteC_c& note);
  // Starts a note (the key is folded in place).
  virtual void playNote(NoteC_c& note);
  virtual void stopNote(NoteC_c& note);
  virtual void handleControlChange(int channel, int controller, int value);
  virtual void setChannelPressure(float value);
  virtual void applyKeyPressure(int channel, int key, float value);
  virtual void allNotesOff(int channel);
  virtual void resetControllers();

  // ---- Note logic (InstrumentNotes.cpp) ----
  static constexpr int kKeys = 128;
  static constexpr int kChannels = 16;
  static constexpr int kPedalNotes = 160;
  // 0..120 stay; above 120 down by octaves into 109..120; below 0 up into 0..11.
  static int foldKey(int key);
  static float generalPurposeCurve(int controller, int value);
  virtual void monoNoteOff(const NoteC_c& folded);
  // Mono: the key whose note was started again when the newest key went up (its voice came back).
  virtual void onMonoKeyRestored(const NoteC_c&) {}
  virtual void releaseKey(int key);
  virtual void setPolyphony(int n);
  virtual void setMono(bool on) { mono_ = on; }
  virtual void setChoke(bool on) { choke_ = on; }
  virtual void setSustainPedal(int channel, bool down);
  virtual bool holdByPedal(const NoteC_c& note);
  virtual void releasePedalNotes(int channel);
  virtual void setPitchWheel(float v);
  virtual void setAcceptVolume(bool on);
  virtual void updateNegativeParts();
  void setFirstKeyOfChannel(int32_t channel, bool first) override;
  bool isFirstKeyOfChannel(int channel) const { return firstKeyOfChannel_[clampChannel(channel)] != 0; }
  void setLastVoiceOfChannel(int channel, Tone_c* voice) { lastVoiceOfChannel_[clampChannel(channel)] = voice; }
  bool lastVoiceOfChannel(int channel, int& key, Tone_c*& voice) const;
  bool lastVoiceWasHeld() const { return lastVoiceWasHeld_; }
  void clearLastVoiceWasHeld() { lastVoiceWasHeld_ = false; }

  // VoiceOwner.
  int32_t polyphony() const override { return polyphony_; }
  bool isMono() const override { return polyphony_ == 1 && mono_; }
  bool monoFlag() const { return mono_; }
  void onVoiceStolen(int32_t slot, const NoteC_c& note) override;
  void fadeOutVoice(int32_t slot) override;

  // ToneInstrument.
  float channelPressure() const override { return pressure_; }
  float alternatingValue() const override { return alternating_; }
  const float* controllerInput(ControllerInput which, bool minusOne) const override;

  // Controller state read by voices, the effects and tests.
  int32_t keyDownTime(int key) const { return keyDownTime_[key < 0 ? 0 : (key > 127 ? 127 : key)]; }
  const NoteC_c& lastNote(int key) const { return lastNote_[key < 0 ? 0 : (key > 127 ? 127 : key)]; }
  bool sustainPedal(int channel) const { return sustain_[clampChannel(channel)] != 0; }
  int pedalNoteCount() const { return pedalCount_; }
  float pitchWheel() const { return pitchWheel_[0]; }
  float pitchWheelPositive() const { return pitchWheel_[1]; }
  float pitchWheelNegative() const { return pitchWheel_[2]; }
  float controllerTarget(ControllerInput which) const { return targets_[static_cast<int>(which)]; }
  float smoothedController(ControllerInput which) const { return smoothed_[static_cast<int>(which)]; }
  float generalPurposeValue(int i) const { return gpCurved_[i & 3]; }
  float generalPurposeSmoothed(int i) const { return gpSmoothed_[i & 3]; }
  float volumeOffset() const { return volume_; }
  float receivedVolumeOffset() const { return receivedVolume_; }
  float pan() const { return pan_; }

  // ---- Seams of the rendering (base: pieces only advance the render position) ----
  // Length of the next piece, 1..n: a piece that would cross a sixteenth ends on the first
  // sample after it; the tick for that boundary comes at the start of the next piece.
  virtual int samplesToNextStep(int n);
  virtual void clockAndRender(int n) { renderChunks(n); }
  // n samples in sub-blocks of at most 64 under the render lock; always advances the render
  // position by n (silently when the render lock is busy).
  virtual void renderChunks(int n);
  virtual void renderSubBlock(int n);
  virtual void advanceBuffers(int n);
  virtual void rewindBuffers(int n);

  // ---- Rendering (InstrumentRender.cpp) ----
  static constexpr int kSharedLfos = 5;
  // How a shared LFO follows the song: rate per sample (0 = not shared), start phase, the
  // offset chosen when it last synchronised, and whether it restarts at a note.
  struct SharedLfoSync {
    double rate = 0.0;
    double startPhase = 0.0;
    double offset = 0.0;
    bool restart = false;
  };
  virtual void onStepTick(int) {}
  // Renders voice v; returns v when it ended and stays in its slot as the ended voice.
  virtual int renderVoice(int n, int v, bool newest);
  virtual void runEffectChain(int n);
  virtual void advanceLfoPhases(int n);
  virtual void smoothControllers(int n);
  virtual InBuffer2_c* extraBus(int) { return nullptr; }
  virtual InBuffer2_c* outputBus(int) { return nullptr; }
  virtual bool transportPosition(int32_t& barLength, int32_t& position, int32_t& numerator, int32_t& denominator,
                                 int32_t& barIndex);
  virtual bool syncToSongPosition();
  void syncStepCounter(int32_t barLength, int32_t position, int32_t barIndex);
  void setTempoFactor(double f);
  void setSampleRate(float rate) override;
  void refresh() override;
  void setOutputRange(int firstOutput) { firstOutput_ = firstOutput; }
  int outputRangeStart() const { return firstOutput_; }
  void recomputeStepLength();

  double samplesPerSixteenth() const { return samplesPerSixteenth_; }
  double stepCounter() const { return stepCounter_; }
  void setStepCounter(double c) { stepCounter_ = c; }
  void setSamplesPerSixteenth(double l) { samplesPerSixteenth_ = l; }
  double tempoFactor() const { return tempoFactor_; }
  float smoothingFactor() const { return smoothing_; }
  bool isSounding() const { return sounding_; }
  void setSounding(bool on) { sounding_ = on; }
  double lfoPhase(int k) const { return lfoPhase_[k < 0 ? 0 : k % kSharedLfos]; }
  void setLfoPhase(int k, double phase) { lfoPhase_[k < 0 ? 0 : k % kSharedLfos] = phase; }
  void setLfoInUse(int k, bool on) { lfoInUse_[k < 0 ? 0 : k % kSharedLfos] = on; }
  SharedLfoSync& lfoSync(int k) { return lfoSync_[k < 0 ? 0 : k % kSharedLfos]; }

  // ---- State read by the synth, the note logic and tests ----
  int renderPosition() const { return renderPosition_; }
  int queuedCount();  // takes the queue lock (not for the audio thread)
  float pitchBendTarget() const { return pitchBendTarget_; }
  float lastNoteOnKey() const { return lastNoteOnKey_; }
  int32_t rpnNumber() const { return rpnNumber_; }
  bool rpnComplete() const { return rpnComplete_; }
  Lock_c& queueLock() { return queueLock_; }
  Lock_c& renderLock() { return renderLock_; }
  Lock_c& parameterLock() { return parameterLock_; }

 protected:
  // Under the queue lock: applies an emptying or a carry-over requested while it was busy.
  void applyDeferredQueueWork();
  void insertLocked(int frame, const unsigned char bytes[3]);

  InstrumentHost* host_ = nullptr;
  int32_t index_ = -1;
  int32_t maxVoices_ = 0;
  int32_t polyphony_ = 0;
  bool choke_ = false;
  bool mono_ = false;
  bool followVolume_ = false;

  std::atomic<bool> midiActive_{true};
  TimedMidiEvent queue_[kQueueSize];
  int32_t count_ = 0;
  Lock_c queueLock_;
  Lock_c renderLock_;
  Lock_c parameterLock_;
  // Requests of threads that found the queue busy, applied by its next holder.
  std::atomic<bool> clearRequested_{false};
  std::atomic<bool> carryOver_{false};
  // Work other threads leave for the audio thread's next block.
  static constexpr int kWorkKillVoices = 1;
  static constexpr int kWorkSwitchOff = 2;
  std::atomic<int> pendingWork_{0};
  void runPendingWork();
  int32_t renderPosition_ = 0;
  NoteIdMap noteIds_;

  float pitchBendTarget_ = 0.0f;
  float lastNoteOnKey_ = 60.0f / 127.0f;
  int32_t rpnNumber_ = -1;
  bool rpnComplete_ = true;

  static int clampChannel(int c) { return c < 0 ? 0 : (c > 15 ? 15 : c); }
  void snapControllers();
  void resetNoteRecords();  // key-down times, last notes and the pedal list
  void forgetNoteState();   // note ids, pedal states and the note records
  void handleRpnPart(int part);

  // Note logic.
  int32_t keyDownTime_[kKeys];
  NoteC_c lastNote_[kKeys];
  Tone_c* lastVoiceOfChannel_[kChannels] = {};
  uint8_t firstKeyOfChannel_[kChannels] = {};
  bool lastVoiceWasHeld_ = false;
  float alternating_ = -1.0f;
  uint8_t sustain_[kChannels] = {};
  PedalNote pedal_[kPedalNotes];
  int32_t pedalCount_ = 0;
  // Controllers by ControllerInput: targets, smoothed values and the smoothed minus one.
  static constexpr int kInputs = 6;
  float targets_[kInputs] = {};
  float smoothed_[kInputs] = {};
  float minusOne_[kInputs] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  float pressure_ = 0.0f;
  float pitchWheel_[3] = {};
  float gpCurved_[4] = {};
  float gpSmoothed_[4] = {};
  float volume_ = 0.0f;
  float receivedVolume_ = 0.0f;
  float pan_ = 0.0f;

  // Rendering.
  double samplesPerSixteenth_ = 11025.0;
  double stepCounter_ = 2.0;
  double tempoFactor_ = 1.0;
  float smoothing_ = 0.01f;
  bool sounding_ = true;
  int32_t firstOutput_ = 0;
  double lfoPhase_[kSharedLfos] = {};
  bool lfoInUse_[kSharedLfos] = {};
  SharedLfoSync lfoSync_[kSharedLfos];
};
