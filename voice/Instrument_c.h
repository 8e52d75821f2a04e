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

class Instrument_c : public Part_c {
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

  // System setting codes and ring commands this class posts.
  static constexpr int kCmdLoadPreset = 77;   // MIDI program change
  static constexpr int kCmdSelectList = 78;   // controller 32 (bank select LSB)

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

  // ---- Switches ----
  // Off (from on) empties the queue and kills the instrument's voices; stores the flag.
  virtual void setActive(bool on);
  virtual void setMidiActive(bool on) { midiActive_.store(on); }
  bool isMidiActive() const { return midiActive_.load(); }
  virtual void resetAll();
  virtual void resetPerformanceState();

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
  virtual void midiNoteOn(NoteC_c& note) { playNote(note); }
  virtual void midiNoteOff(NoteC_c& note) { stopNote(note); }
  virtual void playNote(NoteC_c&) {}
  virtual void stopNote(NoteC_c&) {}
  virtual void handleControlChange(int channel, int controller, int value);
  virtual void setChannelPressure(float) {}
  virtual void applyKeyPressure(int channel, int key, float value);
  virtual void allNotesOff(int channel);
  virtual void resetControllers() {}

  // ---- Seams of the rendering (base: pieces only advance the render position) ----
  // Length of the next piece, 1..n.
  virtual int samplesToNextStep(int n) { return n; }
  virtual void clockAndRender(int n) { renderChunks(n); }
  // n samples in sub-blocks of at most 64 under the render lock; always advances the render
  // position by n (silently when the render lock is busy).
  virtual void renderChunks(int n);
  virtual void renderSubBlock(int) {}
  virtual void advanceBuffers(int) {}
  virtual void rewindBuffers(int) {}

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
  int32_t renderPosition_ = 0;
  NoteIdMap noteIds_;

  float pitchBendTarget_ = 0.0f;
  float lastNoteOnKey_ = 60.0f / 127.0f;
  int32_t rpnNumber_ = -1;
  bool rpnComplete_ = true;
};
