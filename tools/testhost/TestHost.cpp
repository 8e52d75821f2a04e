/*
 * Loads one plug-in, drives it through its dispatcher and audio calls, and answers what it asks
 * back. load() runs the entry and stores this host in the effect's resvd1, through which
 * hostCallback() later finds the way to answer(). start() opens the effect, sets rate and block
 * size and resumes it; render() then cuts a span into blocks for processBlock(), which sends the
 * MIDI, runs the audio and moves time_ on. While recording is on, the plug-in's calls are kept
 * under recordLock_, because they may come from several threads.
 */
#include "tools/testhost/TestHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vhost {

namespace {
// The host an entry call belongs to: the plug-in may call back before it has a record.
thread_local TestHost* tLoadingHost = nullptr;
// Plain counters (no constructor): read from inside the allocator, which a test may replace.
thread_local int tAudioCalls = 0;
thread_local int tHostAnswers = 0;

constexpr size_t kTextCapacity = 256;  // generous: some plug-ins write past the nominal lengths

// Each of these is answered with 1 until setHostCanDo() overrides it; strings not in the map get
// 0.
const char* const kDefaultCanDo[] = {"sendVstEvents", "sendVstMidiEvent", "sendVstTimeInfo",
                                     "receiveVstEvents", "receiveVstMidiEvent"};
}  // namespace

TimedMidi midiMessage(int64_t frame, int status, int data1, int data2) {
  TimedMidi m;
  m.frame = frame;
  // The casts keep the low 8 bits; no check is made that the data bytes stay below 128.
  m.bytes[0] = static_cast<unsigned char>(status);
  m.bytes[1] = static_cast<unsigned char>(data1);
  m.bytes[2] = static_cast<unsigned char>(data2);
  return m;
}

TimedMidi noteOn(int64_t frame, int note, int velocity, int channel) {
  // The masks wrap values into range instead of clamping: channel 2 gives status 0x92, and note
  // 130 becomes 2. Velocity 0 counts as a note-off in MIDI.
  return midiMessage(frame, 0x90 | (channel & 15), note & 127, velocity & 127);
}

TimedMidi noteOff(int64_t frame, int note, int channel) { return midiMessage(frame, 0x80 | (channel & 15), note & 127, 64); }

TestHost::TestHost() {
  for (const char* what : kDefaultCanDo) canDo_[what] = 1;
  time_.sampleRate = rate_;
  time_.tempo = 120.0;
  time_.timeSigNumerator = 4;
  time_.timeSigDenominator = 4;
  time_.flags = kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | kVstBarsValid;
}

TestHost::~TestHost() { unload(); }

// ---- Loading ------------------------------------------------------------------------------------

bool TestHost::load(const std::string& path, const std::string& entryName) {
  // The old plug-in goes first, so a failed load leaves the host empty, not with the previous
  // effect.
  unload();
  error_.clear();
  usedEntry_.clear();
  library_ = PluginLibrary::open(path, error_);
  if (!library_) return false;
  const std::vector<std::string> names =
      entryName.empty() ? std::vector<std::string>{"VSTPluginMain", "main"} : std::vector<std::string>{entryName};
  PluginEntryProc entry = nullptr;
  for (const std::string& name : names) {
    if ((entry = library_->entry(name.c_str()))) {
      usedEntry_ = name;
      break;
    }
  }
  if (!entry) {
    error_ = "no VST entry (" + (entryName.empty() ? std::string("VSTPluginMain, main") : entryName) + ") in " + path;
    library_.reset();
    return false;
  }
  // During the entry the effect has no resvd1 yet, so callbacks made from inside it find this host
  // through the thread-local pointer.
  tLoadingHost = this;
  AEffect* e = entry(&TestHost::hostCallback);
  tLoadingHost = nullptr;
  if (!e) {
    error_ = "the plug-in's entry returned no effect";
    library_.reset();
    return false;
  }
  // Without the magic the record cannot be taken for an effect, so its dispatcher is not called,
  // not even to close it.
  if (e->magic != kEffectMagic) {
    error_ = "the effect record has no 'VstP' magic";
    library_.reset();
    return false;
  }
  // From here on hostCallback() finds the host through the record, on whatever thread the plug-in
  // calls.
  e->resvd1 = reinterpret_cast<VstIntPtr>(this);
  effect_ = e;
  opened_ = resumed_ = false;
  return true;
}

void TestHost::unload() {
  if (effect_) {
    // Order matters: suspend, close, then release the library, since the dispatcher's code lives
    // in it. The pointer is cleared because effClose ends the effect's life.
    if (resumed_) suspend();
    dispatch(effClose);
    effect_ = nullptr;
  }
  opened_ = resumed_ = false;
  // Has to come before the reset, as the library's destructor reads the flag.
  if (library_ && keepLibrary_) library_->keepLoaded();
  library_.reset();
}

void TestHost::setHostStrings(const std::string& vendor, const std::string& product, VstInt32 vendorVersion) {
  hostVendor_ = vendor;
  hostProduct_ = product;
  hostVendorVersion_ = vendorVersion;
}

void TestHost::setTransport(bool playing, double tempo, double ppqPos, int numerator, int denominator,
                            double samplePos) {
  time_.tempo = tempo;
  time_.ppqPos = ppqPos;
  time_.timeSigNumerator = numerator;
  time_.timeSigDenominator = denominator;
  time_.samplePos = samplePos;
  if (numerator > 0 && denominator > 0) {
    // Positions count quarter notes, so a 3/4 bar is 4.0 * 3 / 4 = 3 long. At ppqPos 9.5 that
    // makes 3 full bars, and the bar starts at 9.
    const double barLength = 4.0 * numerator / denominator;
    time_.barStartPos = barLength * static_cast<double>(static_cast<int64_t>(ppqPos / barLength));
  }
  const bool wasPlaying = (time_.flags & kVstTransportPlaying) != 0;
  time_.flags |= kVstPpqPosValid | kVstTempoValid | kVstTimeSigValid | kVstBarsValid;
  if (playing) time_.flags |= kVstTransportPlaying;
  else time_.flags &= ~kVstTransportPlaying;
  // The flag stays up until processBlock() has run a block, so the plug-in can see the change in
  // that block.
  if (wasPlaying != playing) time_.flags |= kVstTransportChanged;
}

// ---- Dispatcher ---------------------------------------------------------------------------------

VstIntPtr TestHost::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // Without an effect the call answers 0, so the queries built on it give 0 or empty text when
  // nothing is loaded.
  if (!effect_) return 0;
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

void TestHost::open() {
  dispatch(effOpen);
  opened_ = true;
}

void TestHost::setSampleRate(float rate) {
  // The value is stored even with no effect loaded; a plug-in that asks for the rate during its
  // entry then gets it.
  rate_ = rate;
  time_.sampleRate = rate;
  dispatch(effSetSampleRate, 0, 0, nullptr, rate);
}

void TestHost::setBlockSize(int frames) {
  block_ = frames;
  dispatch(effSetBlockSize, 0, frames);
}

void TestHost::resume() {
  dispatch(effMainsChanged, 0, 1);
  resumed_ = true;
}

void TestHost::suspend() {
  dispatch(effMainsChanged, 0, 0);
  resumed_ = false;
}

void TestHost::start(float rate, int blockSize) {
  // load() clears opened_, so effOpen goes out once per loaded effect even if start() is called
  // again for a new rate or block size.
  if (!opened_) open();
  setSampleRate(rate);
  setBlockSize(blockSize);
  resume();
}

std::string TestHost::textCall(VstInt32 opcode, VstInt32 index, size_t capacity) {
  // The buffer has at least kTextCapacity bytes however small the nominal length is. Its last byte
  // is forced to zero, so the text ends even when the plug-in wrote no terminator.
  std::vector<char> buffer(std::max(capacity, kTextCapacity), '\0');
  dispatch(opcode, index, 0, buffer.data());
  buffer.back() = '\0';
  return std::string(buffer.data());
}

std::string TestHost::effectName() { return textCall(effGetEffectName, 0, kVstMaxEffectNameLen); }
std::string TestHost::vendorString() { return textCall(effGetVendorString, 0, kVstMaxVendorStrLen); }
std::string TestHost::productString() { return textCall(effGetProductString, 0, kVstMaxProductStrLen); }
VstInt32 TestHost::vendorVersion() { return static_cast<VstInt32>(dispatch(effGetVendorVersion)); }
VstInt32 TestHost::vstVersion() { return static_cast<VstInt32>(dispatch(effGetVstVersion)); }
VstInt32 TestHost::category() { return static_cast<VstInt32>(dispatch(effGetPlugCategory)); }
VstInt32 TestHost::midiInputChannels() { return static_cast<VstInt32>(dispatch(effGetNumMidiInputChannels)); }
VstInt32 TestHost::midiOutputChannels() { return static_cast<VstInt32>(dispatch(effGetNumMidiOutputChannels)); }

VstInt32 TestHost::canDo(const std::string& what) {
  // The dispatcher takes a non-const pointer, so the plug-in gets a writable, terminated copy.
  std::vector<char> text(what.begin(), what.end());
  text.push_back('\0');
  return static_cast<VstInt32>(dispatch(effCanDo, 0, 0, text.data()));
}

std::string TestHost::parameterName(int index) { return textCall(effGetParamName, index, kVstMaxParamStrLen); }
std::string TestHost::parameterLabel(int index) { return textCall(effGetParamLabel, index, kVstMaxParamStrLen); }
std::string TestHost::parameterDisplay(int index) { return textCall(effGetParamDisplay, index, kVstMaxParamStrLen); }

float TestHost::getParameter(int index) { return effect_ ? effect_->getParameter(effect_, index) : 0.0f; }

void TestHost::setParameter(int index, float value) {
  if (effect_) effect_->setParameter(effect_, index, value);
}

int TestHost::program() { return static_cast<int>(dispatch(effGetProgram)); }
void TestHost::setProgram(int program) { dispatch(effSetProgram, 0, program); }
std::string TestHost::programName() { return textCall(effGetProgramName, 0, kVstMaxProgNameLen); }

void TestHost::setProgramName(const std::string& name) {
  std::vector<char> text(name.begin(), name.end());
  text.push_back('\0');
  dispatch(effSetProgramName, 0, 0, text.data());
}

std::string TestHost::programNameIndexed(int index, bool* ok) {
  std::vector<char> buffer(kTextCapacity, '\0');
  // The text counts only when the plug-in returns non-zero; otherwise the buffer is ignored.
  const bool answered = dispatch(effGetProgramNameIndexed, index, 0, buffer.data()) != 0;
  if (ok) *ok = answered;
  buffer.back() = '\0';
  return answered ? std::string(buffer.data()) : std::string();
}

bool TestHost::outputProperties(int index, VstPinProperties& out) {
  // Fields the plug-in leaves alone then read as zero, not as old contents.
  std::memset(&out, 0, sizeof(out));
  return dispatch(effGetOutputProperties, index, 0, &out) != 0;
}

std::vector<uint8_t> TestHost::getChunk(bool isPreset) {
  void* data = nullptr;
  // The plug-in writes the address of its own memory into data. The bytes are copied at once, as
  // that memory stays the plug-in's and may change with its next call.
  const VstIntPtr n = dispatch(effGetChunk, isPreset ? 1 : 0, 0, &data);
  if (n <= 0 || !data) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + n);
}

VstIntPtr TestHost::setChunk(const std::vector<uint8_t>& data, bool isPreset) {
  // The plug-in gets a writable copy that lives only until the call returns, so it has to take
  // over what it wants to keep.
  std::vector<uint8_t> copy(data);
  return dispatch(effSetChunk, isPreset ? 1 : 0, static_cast<VstIntPtr>(copy.size()),
                  copy.empty() ? nullptr : copy.data());
}

// ---- Audio --------------------------------------------------------------------------------------

void TestHost::prepareBuffers() {
  // Negative counts from the record are treated as 0, and a buffer holds at least one frame.
  const size_t ins = static_cast<size_t>(std::max(0, numInputs()));
  const size_t outs = static_cast<size_t>(std::max(0, numOutputs()));
  const size_t frames = static_cast<size_t>(std::max(1, block_));
  auto size = [frames](Channels& c, std::vector<float*>& ptrs, size_t n) {
    c.resize(n);
    // At least one slot is kept, so the array handed to the plug-in is not null even with no
    // inputs.
    ptrs.resize(std::max<size_t>(n, 1), nullptr);
    for (size_t i = 0; i < n; ++i) {
      // Inputs become silence, and outputs start from zero, which the accumulating process needs
      // because it adds to what is there.
      c[i].assign(frames, 0.0f);
      ptrs[i] = c[i].data();
    }
  };
  size(inputs_, inPtrs_, ins);
  size(outputs_, outPtrs_, outs);
}

void TestHost::processBlock(const std::vector<TimedMidi>& events, int n) {
  if (!effect_ || n <= 0) return;
  // The buffers hold block_ frames, so a longer request is cut down to that.
  if (n > block_) n = block_;
  prepareBuffers();
  if (!events.empty()) {
    // Sized in full before addresses are taken below; growing it later would move the events and
    // break the list's pointers.
    blockEvents_.assign(events.size(), VstMidiEvent{});
    for (size_t i = 0; i < events.size(); ++i) {
      VstMidiEvent& m = blockEvents_[i];
      m.type = kVstMidiType;
      m.byteSize = sizeof(VstMidiEvent);
      // Offsets outside the block move to its edges: with n = 64, frame 100 becomes 63 and -5
      // becomes 0.
      m.deltaFrames = static_cast<VstInt32>(std::clamp<int64_t>(events[i].frame, 0, n - 1));
      for (int b = 0; b < 3; ++b) m.midiData[b] = static_cast<char>(events[i].bytes[b]);
    }
    // The list: numEvents, reserved, then one pointer per event (at least the two declared).
    const size_t header = offsetof(VstEvents, events) / sizeof(VstIntPtr);
    // Counted in pointer-sized slots. With a header of 2 slots, 3 events take 5 and a single event
    // takes 4.
    eventList_.assign(header + std::max<size_t>(events.size(), 2), 0);
    auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
    list->numEvents = static_cast<VstInt32>(events.size());
    for (size_t i = 0; i < events.size(); ++i)
      list->events[i] = reinterpret_cast<VstEvent*>(&blockEvents_[i]);
    // The guard starts only here, so the host's own allocations for the list do not count as the
    // plug-in's audio work.
    const AudioCall audio;
    dispatch(effProcessEvents, 0, 0, list);
  }
  // Makes the host report the realtime process level while the audio call below runs; the delivery
  // of events above is outside it.
  inProcess_ = true;
  {
    const AudioCall audio;
    // An effect without effFlagsCanReplacing gets the accumulating call even when it was not asked
    // for.
    if (accumulate_ || !(effect_->flags & effFlagsCanReplacing)) {
      effect_->process(effect_, inPtrs_.data(), outPtrs_.data(), n);
    } else {
      effect_->processReplacing(effect_, inPtrs_.data(), outPtrs_.data(), n);
    }
  }
  inProcess_ = false;
  // The events stayed valid through processReplacing; the clock moves on.
  time_.samplePos += n;
  // Frames to seconds to quarter notes: 22050 frames at 44100 Hz are 0.5 s, which at tempo 120 is
  // 1.0.
  if (time_.flags & kVstTransportPlaying) time_.ppqPos += n / static_cast<double>(rate_) * time_.tempo / 60.0;
  time_.flags &= ~kVstTransportChanged;
}

Channels TestHost::render(const std::vector<TimedMidi>& events, int64_t frames) {
  Channels out(static_cast<size_t>(std::max(0, numOutputs())));
  for (auto& c : out) c.reserve(static_cast<size_t>(std::max<int64_t>(frames, 0)));
  std::vector<TimedMidi> sorted(events);
  // A stable sort keeps the caller's order for events on one frame, so a note-off given before a
  // note-on stays before it.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });
  size_t next = 0;
  std::vector<TimedMidi> block;
  for (int64_t pos = 0; pos < frames;) {
    // The last block may be shorter: 1200 frames in blocks of 512 give 512, 512 and 176. The block
    // size must be above zero for pos to move on.
    const int n = static_cast<int>(std::min<int64_t>(block_, frames - pos));
    block.clear();
    // Events at or past the end of the render are not sent.
    while (next < sorted.size() && sorted[next].frame < pos + n) {
      TimedMidi m = sorted[next++];
      // With blocks of 512, an event at frame 600 falls in the second block at offset 600 - 512 =
      // 88. Negative frames go to the start of the first block.
      m.frame = m.frame < pos ? 0 : m.frame - pos;
      block.push_back(m);
    }
    processBlock(block, n);
    // Only n frames are taken, since the output buffers keep their full block length even for a
    // short last block.
    for (size_t c = 0; c < out.size() && c < outputs_.size(); ++c)
      out[c].insert(out[c].end(), outputs_[c].begin(), outputs_[c].begin() + n);
    pos += n;
  }
  return out;
}

// ---- The host callback --------------------------------------------------------------------------

VstIntPtr VSTCALLBACK TestHost::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                             void* ptr, float opt) {
  // resvd1 is empty until load() has checked the record, so earlier calls fall back to the host
  // that is loading on this thread.
  TestHost* host = effect && effect->resvd1 ? reinterpret_cast<TestHost*>(effect->resvd1) : tLoadingHost;
  // A version query is answered even without a host, as plug-ins commonly ask for it first and
  // give up on 0.
  if (!host) return opcode == audioMasterVersion ? kVstVersion : 0;
  // Counting instead of setting a flag keeps nested callbacks right: the plug-in may call the host
  // again while an answer is under way.
  ++tHostAnswers;
  const VstIntPtr answer = host->answer(opcode, index, value, ptr, opt);
  --tHostAnswers;
  return answer;
}

TestHost::AudioCall::AudioCall() { ++tAudioCalls; }
TestHost::AudioCall::~AudioCall() { --tAudioCalls; }
// Both counters are per thread, so work on the plug-in's other threads is not taken for audio
// work.
bool TestHost::inPluginAudioWork() { return tAudioCalls > 0 && tHostAnswers == 0; }

VstIntPtr TestHost::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // The lock lasts only for this if statement; the answer below is worked out without it.
  if (std::lock_guard<std::mutex> lock(recordLock_); recording_) {
    RecordedCall call{opcode, index, value, opt, {}, std::this_thread::get_id()};
    // The string is copied because the pointer need not stay valid after the call.
    if ((opcode == audioMasterCanDo) && ptr) call.text = static_cast<const char*>(ptr);
    calls_.push_back(std::move(call));
    if (opcode == audioMasterProcessEvents && ptr) {
      const auto* list = static_cast<const VstEvents*>(ptr);
      for (VstInt32 i = 0; i < list->numEvents; ++i) {
        const VstEvent* e = list->events[i];
        // Only MIDI events are kept, copied whole, so the record does not depend on the plug-in's
        // list. Other types and null entries are passed over.
        if (e && e->type == kVstMidiType) fromPlugin_.push_back(*reinterpret_cast<const VstMidiEvent*>(e));
      }
    }
  }
  auto copyOut = [ptr](const std::string& s, size_t capacity) {
    if (!ptr) return VstIntPtr{0};
    // snprintf cuts the text to capacity - 1 characters and terminates it, so the plug-in's buffer
    // is not overrun if it has the nominal size.
    std::snprintf(static_cast<char*>(ptr), capacity, "%s", s.c_str());
    return VstIntPtr{1};
  };
  switch (opcode) {
    case audioMasterAutomate: return 1;
    case audioMasterVersion: return masterVersion_;
    case audioMasterCurrentId: return 0;
    case audioMasterIdle: return 0;
    case audioMasterPinConnected: {
      // 0 answers "connected".
      const int connected = value ? connectedOutputs_ : connectedInputs_;
      const int pins = value ? numOutputs() : numInputs();
      const int limit = connected < 0 ? pins : std::min(connected, pins);
      return index >= 0 && index < limit ? 0 : 1;
    }
    case audioMasterWantMidi: return 1;
    case audioMasterGetTime:
      time_.sampleRate = rate_;
      // The plug-in gets the address of the live record, not a copy, so its contents change when a
      // block ends or setTransport() is called.
      return reinterpret_cast<VstIntPtr>(&time_);
    case audioMasterProcessEvents: return 1;
    case audioMasterIOChanged: return 1;
    case audioMasterSizeWindow: return 0;
    case audioMasterGetSampleRate: return static_cast<VstIntPtr>(rate_);
    case audioMasterGetBlockSize: return block_;
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency: return 0;
    case audioMasterGetCurrentProcessLevel: return inProcess_ ? kVstProcessLevelRealtime : kVstProcessLevelUser;
    case audioMasterGetAutomationState: return kVstAutomationOff;
    case audioMasterGetVendorString: return copyOut(hostVendor_, kVstMaxVendorStrLen);
    case audioMasterGetProductString: return copyOut(hostProduct_, kVstMaxProductStrLen);
    case audioMasterGetVendorVersion: return hostVendorVersion_;
    case audioMasterCanDo: {
      if (!ptr) return 0;
      const auto it = canDo_.find(static_cast<const char*>(ptr));
      // An unknown string gives 0, the answer for "don't know"; setHostCanDo() can store others,
      // such as -1 for a plain no.
      return it == canDo_.end() ? 0 : it->second;
    }
    case audioMasterGetLanguage: return 1;  // English
    case audioMasterUpdateDisplay: return 1;
    case audioMasterBeginEdit:
    case audioMasterEndEdit: return 1;
    default: return 0;
  }
}

void TestHost::recordCalls(bool on) {
  std::lock_guard<std::mutex> lock(recordLock_);
  recording_ = on;
}

std::vector<RecordedCall> TestHost::calls() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  // Returns a copy made under the lock, so the caller can walk it while the plug-in goes on
  // calling.
  return calls_;
}

size_t TestHost::countCalls(VstInt32 opcode) const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                           [opcode](const RecordedCall& c) { return c.opcode == opcode; }));
}

void TestHost::clearCalls() {
  std::lock_guard<std::mutex> lock(recordLock_);
  // Both records are emptied together, so later counts and MIDI start from the same moment.
  calls_.clear();
  fromPlugin_.clear();
}

std::vector<VstMidiEvent> TestHost::eventsFromPlugin() const {
  std::lock_guard<std::mutex> lock(recordLock_);
  return fromPlugin_;
}

}  // namespace vhost
