#pragma once
// A small VST 2.4 host for tests, benchmarks and the vhost program. It loads one plug-in,
// answers its callback as a real host does (and records every call), drives the dispatcher,
// delivers MIDI at sample offsets and renders blocks into buffers sized from the plug-in.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/vst/AEffect.h"
#include "tools/testhost/PluginLibrary.h"

namespace vhost {

// One call the plug-in made to the host. text holds the string argument of audioMasterCanDo.
struct RecordedCall {
  VstInt32 opcode = 0;
  VstInt32 index = 0;
  VstIntPtr value = 0;
  float opt = 0.0f;
  std::string text;
  std::thread::id thread;  // the thread the plug-in called from
};

// A MIDI message at an absolute frame of a render (or at an offset inside one block).
struct TimedMidi {
  int64_t frame = 0;
  unsigned char bytes[3] = {0, 0, 0};
};
// Any three-byte message: status, then two data bytes.
TimedMidi midiMessage(int64_t frame, int status, int data1, int data2);
TimedMidi noteOn(int64_t frame, int note, int velocity = 100, int channel = 0);
TimedMidi noteOff(int64_t frame, int note, int channel = 0);

using Channels = std::vector<std::vector<float>>;

class TestHost {
 public:
  TestHost();
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // ---- Loading ----
  // Loads the library and creates the effect through the named entry, or, with an empty
  // name, through "VSTPluginMain" and then "main". False with error() on failure.
  bool load(const std::string& path, const std::string& entryName = {});
  // Suspends and closes the effect (which deletes itself), then releases the library.
  void unload();
  bool loaded() const { return effect_ != nullptr; }
  AEffect* effect() const { return effect_; }
  const std::string& error() const { return error_; }
  const std::string& usedEntry() const { return usedEntry_; }
  // Keeps the library mapped after unload (some plug-ins leave threads running).
  void keepLibraryLoaded(bool keep) { keepLibrary_ = keep; }

  // ---- What the host answers (set before or between calls) ----
  void setMasterVersion(VstInt32 version) { masterVersion_ = version; }
  void setHostStrings(const std::string& vendor, const std::string& product, VstInt32 vendorVersion);
  // Outputs 0..n-1 are reported connected; -1 connects all.
  void setConnectedOutputs(int n) { connectedOutputs_ = n; }
  void setConnectedInputs(int n) { connectedInputs_ = n; }
  void setHostCanDo(const std::string& what, VstIntPtr answer) { canDo_[what] = answer; }
  // The record audioMasterGetTime answers. The host keeps sampleRate and samplePos in step
  // with rendering, advances ppqPos while playing and clears kVstTransportChanged after a block.
  VstTimeInfo& timeInfo() { return time_; }
  void setTransport(bool playing, double tempo, double ppqPos, int numerator, int denominator,
                    double samplePos);

  // ---- Dispatcher ----
  VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                     float opt = 0.0f);
  void open();
  void setSampleRate(float rate);
  void setBlockSize(int frames);
  void resume();
  void suspend();
  // open, sample rate, block size, resume: what a host does before the first block.
  void start(float rate, int blockSize);
  float sampleRate() const { return rate_; }
  int blockSize() const { return block_; }
  bool resumed() const { return resumed_; }

  std::string effectName();
  std::string vendorString();
  std::string productString();
  VstInt32 vendorVersion();
  VstInt32 vstVersion();
  VstInt32 canDo(const std::string& what);
  VstInt32 category();
  VstInt32 midiInputChannels();
  VstInt32 midiOutputChannels();
  int numParams() const { return effect_ ? effect_->numParams : 0; }
  int numPrograms() const { return effect_ ? effect_->numPrograms : 0; }
  int numInputs() const { return effect_ ? effect_->numInputs : 0; }
  int numOutputs() const { return effect_ ? effect_->numOutputs : 0; }

  std::string parameterName(int index);
  std::string parameterLabel(int index);
  std::string parameterDisplay(int index);
  float getParameter(int index);
  void setParameter(int index, float value);

  int program();
  void setProgram(int program);
  std::string programName();
  void setProgramName(const std::string& name);
  // Empty with ok = false when the plug-in does not answer.
  std::string programNameIndexed(int index, bool* ok = nullptr);
  bool outputProperties(int index, VstPinProperties& out);

  std::vector<uint8_t> getChunk(bool isPreset);
  VstIntPtr setChunk(const std::vector<uint8_t>& data, bool isPreset);

  // ---- Audio ----
  // Renders frames samples in blocks of blockSize(); each event goes to the block holding its
  // frame, at its offset. Events need not be sorted. Returns one buffer per output.
  Channels render(const std::vector<TimedMidi>& events, int64_t frames);
  // One block of n <= blockSize() frames; event frames are offsets inside it. The outputs
  // stay readable until the next block.
  void processBlock(const std::vector<TimedMidi>& events, int n);
  const Channels& blockOutputs() const { return outputs_; }
  // Calls the deprecated accumulating process instead of processReplacing.
  void useAccumulatingProcess(bool on) { accumulate_ = on; }

  // ---- Recording ----
  // On by default. Off, the host keeps no record of the plug-in's calls (nor of the MIDI it
  // sends), as a real host keeps none: the record grows with every block (the plug-in asks the
  // time in each), and its growing would land in the blocks a benchmark times.
  void recordCalls(bool on);
  std::vector<RecordedCall> calls() const;
  size_t countCalls(VstInt32 opcode) const;
  void clearCalls();
  // MIDI events the plug-in sent with audioMasterProcessEvents, in order.
  std::vector<VstMidiEvent> eventsFromPlugin() const;

  // ---- The audio thread's work ----
  // Marks the calling thread as the host's audio thread calling into the plug-in for its
  // scope: processBlock holds one around processEvents and processReplacing, and a test holds
  // one around what a host calls from its audio thread between blocks (automation).
  struct AudioCall {
    AudioCall();
    ~AudioCall();
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
  };
  // Whether this thread is inside such a call and not inside the host's answer to one of the
  // plug-in's callbacks: what the plug-in itself does on the audio thread.
  static bool inPluginAudioWork();

  static VstIntPtr VSTCALLBACK hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);

 private:
  VstIntPtr answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
  std::string textCall(VstInt32 opcode, VstInt32 index, size_t capacity);
  void prepareBuffers();

  std::unique_ptr<PluginLibrary> library_;
  AEffect* effect_ = nullptr;
  std::string error_;
  std::string usedEntry_;
  bool keepLibrary_ = false;

  VstInt32 masterVersion_ = kVstVersion;
  std::string hostVendor_ = "Veltrane";
  std::string hostProduct_ = "vhost";
  VstInt32 hostVendorVersion_ = 1000;
  int connectedOutputs_ = -1;
  int connectedInputs_ = -1;
  std::map<std::string, VstIntPtr> canDo_;
  VstTimeInfo time_{};

  float rate_ = 44100.0f;
  int block_ = 512;
  bool opened_ = false;
  bool resumed_ = false;
  bool inProcess_ = false;
  bool accumulate_ = false;

  Channels inputs_, outputs_;
  std::vector<float*> inPtrs_, outPtrs_;
  std::vector<VstMidiEvent> blockEvents_;
  std::vector<VstIntPtr> eventList_;  // VstEvents header plus pointers, pointer-aligned

  mutable std::mutex recordLock_;
  bool recording_ = true;
  std::vector<RecordedCall> calls_;
  std::vector<VstMidiEvent> fromPlugin_;
};

}  // namespace vhost
