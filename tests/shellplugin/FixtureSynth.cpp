/*
 * Implements the synth that the shell tests drive as a plug-in: stub instruments and optional stub
 * effects around one small set of parameters, with a 440 Hz sine as its sound. The constructor
 * creates the stubs and the editor, and open places them in their slots and fills the host's
 * parameter map. From then on tests use vendorSpecific to run actions and to read the counters
 * that rendering, events and editor calls leave behind. Lists that several threads may write have
 * a mutex each, and a helper thread can hold slot 0's render lock to imitate a long load.
 */
#include "FixtureSynth.h"

#include <cmath>
#include <limits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "framework/AllocationShortage.h"
#include "platform/os/Dialogs.h"
#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// Without it the control register is not sampled, and renderCsr keeps the value it started with.
#define FIXTURE_HAVE_CSR 1
#endif

namespace {

// Guards the message list, which is process-wide because the responder that fills it captures no
// synth.
std::mutex messageLock;
std::vector<std::string> messages;

// Fills one descriptor and resets the parameter of copy 0. The range, default, texts and width
// have to be in place before the calls at the end that work from them, with reset last.
void declareOne(ParaSet_c* set, int i, ParamType type, const char* name, int32_t min, int32_t max, int32_t def,
                int width, const char* entries = nullptr, const char* unit = "", uint32_t flags = 0,
                float curve = 0.0f) {
  ParaDesc_c* d = set->getDesc(i);
  Parameter_c* p = set->getParameter(0, i);
  d->type = type;
  d->name = name;
  d->unit = unit;
  d->min = min;
  d->max = max;
  d->defaultValue = def;
  d->entryTexts = entries;
  d->width = static_cast<int16_t>(width);
  d->flags = flags;
  d->curve = curve;
  // Width means decimals for a number but characters per entry for an enumeration or switch, so
  // those two types are kept out of the decimal step.
  if (type != ParamType::Enumeration && type != ParamType::OnOff) d->applyDecimals();
  if (type == ParamType::Enumeration) p->allocEntryBuffer();
  if (type == ParamType::Text) p->setText("");
  p->reset();
}

}  // namespace

void declareTinyParameters(Part_c& part, ParaSet_c** slot, int copies) {
  using P = TinyPart;
  part.createParaSet(slot, copies, P::Count);
  ParaSet_c* paraSet = part.getParaSet();
  // Leaves when the set could not be created, and also when it has been declared before, so a
  // second call does not overwrite finished descriptors.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  declareOne(paraSet, P::Version, ParamType::Integer, "Version", 200, 9900, 200, 2);
  declareOne(paraSet, P::Cutoff, ParamType::Integer, "Cutoff", 20, 20000, 1000, 0, nullptr, "Hz");
  declareOne(paraSet, P::Decimals, ParamType::Integer, "Fine", -500, 500, 0, 2);
  // The texts are packed without separators, four characters each and padded with blanks: 16
  // characters give Sine, Tri, Saw and Sqr for values 0 to 3.
  declareOne(paraSet, P::Mode, ParamType::Enumeration, "Mode", 0, 3, 0, 4, "SineTri Saw Sqr ");
  declareOne(paraSet, P::Channel, ParamType::MidiChannel, "Channel", 0, 16, 16, 0);
  declareOne(paraSet, P::Key, ParamType::Note, "Key", 0, 127, 60, 0, nullptr, "", ParaDesc_c::FlagNoteNames);
  declareOne(paraSet, P::Gain, ParamType::Level, "Gain", -121, 30, 0, 0, nullptr, "dB", ParaDesc_c::FlagMinusInfinity);
  declareOne(paraSet, P::Switch, ParamType::OnOff, "Switch", 0, 1, 0, 3, "OffOn ");
  paraSet->getParameter(0, P::Pan)->initPan("Pan", 0);
  declareOne(paraSet, P::Curved, ParamType::Integer, "Curved", 0, 100, 50, 0, nullptr, "", 0, 3.0f);
  declareOne(paraSet, P::Label, ParamType::Text, "Label", 0, 0, 0, 0);
  // The declarations above touch copy 0 alone; the set's copies are initialised once all of them
  // are done.
  paraSet->initCopies();
}

void TinyPart::declareParameters(ParaSet_c** slot, int copies) { declareTinyParameters(*this, slot, copies); }

void TinyPart::update(int, int, int) { ++updates; }

// Notes the render position and the bytes before the base handles the message. After 64 entries
// the log stops growing, but messages are still passed on.
void StubInstrument::handleMidiMessage(const unsigned char bytes[3], bool checkChannel) {
  if (log.count < fixture::EventLog::kCapacity) {
    log.position[log.count] = renderPosition();
    for (int i = 0; i < 3; ++i) log.bytes[log.count][i] = bytes[i];
    ++log.count;
  }
  Instrument_c::handleMidiMessage(bytes, checkChannel);
}

void StubInstrument::processEvents(int n) {
  // Cleared before the base call, so that the sum covers the pieces of this block alone. A block
  // of 64 split at 20 adds 20 and then 44.
  log.renderedInLastBlock = 0;
  Instrument_c::processEvents(n);
  ++log.blocks;
  log.lastBlockLength = n;
}

void StubInstrument::renderSubBlock(int n) {
  log.renderedInLastBlock += n;
  // The end of the piece counts, not its start: 44 samples from position 20 reach 64.
  if (renderPosition() + n > log.furthestRendered) log.furthestRendered = renderPosition() + n;
}

void FixtureEditor::markDirty(int entry, bool) {
  // Changes are told from any thread: the host's audio thread and whoever made a change.
  std::lock_guard<std::mutex> hold(dirtyLock);
  ++markDirtyCount;
  lastDirty = entry;
  dirty.push_back(entry);
}

// The stubs are created here and owned by this object; open merely lends them to the slots, and
// the destructor deletes them.
FixtureSynth::FixtureSynth(audioMasterCallback audioMaster, int instrumentSlots, int effectSlots)
    : Synth(audioMaster) {
  initialising_.fetch_add(1);
  if (instrumentSlots > 1) configureInstrumentSlots(instrumentSlots);
  if (effectSlots > 0) configureFxSlots(effectSlots);
  for (int i = 0; i < effectSlots; ++i) fxStubs.push_back(new StubEffect);
  setUniqueID(vstFourCC('T', 'W', 'V', '1'));
  setOutputConfig(1, 0, 0);
  editorObject = new FixtureEditor(this);
  setEditor(editorObject);
  setEditorLink(editorObject);
  for (int i = 0; i < instrumentSlots; ++i) {
    stubs.push_back(new StubInstrument);
    // Lets the stub see whether slot 0 is in the middle of a block.
    stubs.back()->inRender = &inRender;
  }
  initialising_.fetch_sub(1);
}

FixtureSynth::~FixtureSynth() {
  stopIdleTimer();  // no idle tick may reach this object while it is taken apart
  // The helper thread may still hold a lock that lives inside a stub, so it is released and joined
  // before the stubs are deleted. A thread left joinable would also end the process when its
  // object is destroyed.
  holdRenderLock(false);
  for (StubInstrument* s : stubs) delete s;
  for (StubEffect* s : fxStubs) delete s;
}

// Counts down the failures a test asked for: with 2, two opens fail and the third allocates as
// usual.
bool FixtureSynth::allocateOpenTables() {
  if (failOpens > 0) {
    --failOpens;
    return false;
  }
  return Synth::allocateOpenTables();
}

void FixtureSynth::open() {
  if (isOpened()) return;
  ++openAttempts;
  initialising_.fetch_add(1);
  Synth::open();
  if (!isOpened()) {
    // The early exit has to undo the increment as well, or the synth would count as initialising
    // for good.
    initialising_.fetch_sub(1);
    return;
  }
  using namespace fixture;
  for (size_t i = 0; i < stubs.size(); ++i) {
    instruments_[i] = stubs[i];
    stubs[i]->attachToSynth(this, static_cast<int>(i), 0, false);
  }
  int row = -1;
  registerPart(&row, &tiny, 1, 1, 0);
  tiny.setInstanceIndex(0);
  if (!fxStubs.empty()) {
    const int count = static_cast<int>(fxStubs.size());
    // All effects share one row: the first stub registers it for the whole count, and the others
    // are then entered under their slot index.
    registerFxPart(&row, fxStubs[0], 2, count, 0);
    for (int i = 0; i < count; ++i) {
      fxObjects_[i] = fxStubs[i];
      fxStubs[i]->setInstanceIndex(i);
      if (i > 0) setRegisteredPart(row, i, fxStubs[i]);
    }
    if (count > 1) bindRegisteredPart(row);
  }

  // Gives every map entry a defined, targetless state first. The entries set below replace theirs,
  // and the rest stay as "-".
  for (int e = 0; e < kMapEntries; ++e) mapEntry(e)->set(e, "-", false, -1, nullptr, -1, false);
  struct Named {
    int entry;
    int parameter;
    const char* text;
  };
  const Named tinyEntries[] = {
      {kEntryInteger, TinyPart::Cutoff, "Cutoff"}, {kEntryDecimals, TinyPart::Decimals, "Fine"},
      {kEntryEnum, TinyPart::Mode, "Mode"},        {kEntryChannel, TinyPart::Channel, "Channel"},
      {kEntryNote, TinyPart::Key, "Key"},          {kEntryLevel, TinyPart::Gain, "Gain"},
      {kEntryOnOff, TinyPart::Switch, "Switch"},   {kEntryPan, TinyPart::Pan, "Pan"},
      {kEntryCurve, TinyPart::Curved, "Curved"},   {kEntryLongText, TinyPart::Label, "Label"},
  };
  for (const Named& n : tinyEntries) {
    // The name counts from 1, so index 0 with "Cutoff" reads "Tiny 1 Cutoff".
    const std::unique_ptr<char[]> name = makeNumberedName("Tiny", 0, n.text);
    mapEntry(n.entry)->set(n.entry, name.get(), true, -1, &tiny, n.parameter, false);
  }
  mapEntry(kEntryMute)->set(kEntryMute, "Mute", false, -1, &synGloIns(), SynGloIns_c::Mute, false);
  mapEntry(kEntrySolo)->set(kEntrySolo, "Solo", false, -1, &synGloIns(), SynGloIns_c::Solo, false);
  // Hidden and fixed-copy entries share their target with kEntryInteger. They differ in the flag
  // at the end and in the copy, where 0 pins it and -1 leaves it open.
  mapEntry(kEntryHidden)->set(kEntryHidden, "Hidden", false, -1, &tiny, TinyPart::Cutoff, true);
  mapEntry(kEntryFixedCopy)->set(kEntryFixedCopy, "Fixed", false, 0, &tiny, TinyPart::Cutoff, false);
  mapEntry(kEntryUnmapped)->set(kEntryUnmapped, "Unmapped", false, -1, nullptr, -1, false);
  mapEntry(kEntryReserved)->set(kEntryReserved, "Saved or Loaded Presets", false, -1, &synGlo(),
                                SynGlo_c::SavedOrLoaded, false);
  reservedEntry = kEntryReserved;
  mapEntry(kEntryEditorTag)->set(kEntryEditorTag, "-", false, -1, &tiny, TinyPart::Cutoff, false);
  mapEntry(kEntryLinkedA)->set(kEntryLinkedA, "-", false, -1, &tiny, TinyPart::Gain, false);
  mapEntry(kEntryLinkedB)->set(kEntryLinkedB, "-", false, -1, &tiny, TinyPart::Switch, false);
  for (int k = 0; k < 2 && k < static_cast<int>(fxStubs.size()); ++k) {
    const int entry = k == 0 ? kEntryFxCutoff0 : kEntryFxCutoff1;
    // Both entries name the first stub as their part; the copy number k is what tells slot 0 from
    // slot 1.
    mapEntry(entry)->set(entry, k == 0 ? "Fx 1 Cutoff" : "Fx 2 Cutoff", false, k, fxStubs[0], TinyPart::Cutoff, false);
  }
  linkPair(kEntryLinkedA, kEntryLinkedB);
  addLink(kEntryLinkedB, -1);
  tiny.setText(0, TinyPart::Label, "abcdefghijklmnopqrstuvwxyz0123");
  initialising_.fetch_sub(1);
}

void FixtureSynth::onGlobalParameterChanged(int copy, Part_c* part, int parameter) {
  // The hub runs on the host's audio thread (automation) and on the thread of a program load.
  std::lock_guard<std::mutex> hold(hubLock);
  // Stored as copy, part id and parameter: a call for copy 0 without a part and parameter 5 gives
  // "0:null:5".
  hubCalls.push_back(std::to_string(copy) + ":" + (part != nullptr ? std::to_string(part->getId()) : "null") +
                     ":" + std::to_string(parameter));
}

Lock_c* FixtureSynth::instrumentLock(int slot) {
  return slot >= 0 && slot < static_cast<int>(stubs.size()) ? &stubs[slot]->lock : nullptr;
}

// Starts by letting go of an earlier hold, so calling it twice with true does not leave two
// threads after the same lock. When it returns with a hold, the helper thread already owns the
// lock, and the next block of slot 0 is certain to be skipped.
void FixtureSynth::holdRenderLock(bool on) {
  if (lockHolder_.joinable()) {
    lockRelease_ = true;
    lockHolder_.join();
  }
  if (!on || stubs.empty()) return;
  // Both flags are reset before the thread starts; a release flag still set from the last hold
  // would make it let go at once.
  lockHeld_ = false;
  lockRelease_ = false;
  lockHolder_ = std::thread([this] {
    ScopedLock_c hold(stubs[0]->lock);
    lockHeld_ = true;
    while (!lockRelease_) std::this_thread::yield();
  });
  while (!lockHeld_) std::this_thread::yield();
}

Lock_c* FixtureSynth::fxLock(int slot) {
  return slot >= 0 && slot < static_cast<int>(fxStubs.size()) ? &fxStubs[slot]->lock : nullptr;
}

void FixtureSynth::renderInstrument(int slot, int n) {
  if (slot < 0 || slot >= static_cast<int>(stubs.size())) return;
  // As an instrument does: nothing is rendered while a program load holds the render lock.
  ScopedLock_c renderLock(stubs[slot]->lock, ScopedLock_c::Mode::Try);
  if (!renderLock.held()) return;
  stubs[slot]->renderBlock(n);
  // Other slots stay silent and uncounted, so renders counts the blocks of slot 0 and not blocks
  // times slots.
  if (slot != 0) return;
  inRender.store(true);
  ++renders;
#ifdef FIXTURE_HAVE_CSR
  // The register belongs to the thread, so it has to be read here, inside the block, to show what
  // the renderer runs with.
  renderCsr = _mm_getcsr();
#endif
  hostCallDepthInRender = hostCallDepth();
  float* left = outputPointer(0);
  float* right = outputPointer(1);
  // Radians per sample: at 44100 Hz about 0.0627, or roughly 100 samples to a period.
  const double step = 2.0 * 3.14159265358979323846 * 440.0 / synthSampleRate();
  for (int i = 0; i < n; ++i) {
    const float v = static_cast<float>(0.5 * std::sin(phase));
    phase += step;
    // Adds to what is in the buffer instead of replacing it, and skips an output that has no
    // buffer.
    if (left != nullptr) left[i] += v;
    if (right != nullptr) right[i] += v;
  }
  // Wrapped to one turn, so precision does not fade over a long run, while the sine still
  // continues smoothly into the next block.
  phase = std::fmod(phase, 2.0 * 3.14159265358979323846);
  // Long enough for a resume on another thread to overlap the block if it could.
  std::atomic<int> spin{0};
  while (spin.fetch_add(1, std::memory_order_relaxed) < 2000) {
  }
  inRender.store(false);
}

// Sorts by index: commands act, probes read, and anything else goes to the base. An unknown
// command or probe answers 0, which for a probe looks the same as a counter at zero.
VstIntPtr FixtureSynth::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  using namespace fixture;
  if (index == kCommand) {
    switch (value) {
      case kFailNextOpens: failOpens = static_cast<int>(opt); return 1;
      // Two numbers travel in one argument: 203 means 2 stereo pairs and 3 mono outputs.
      case kOutputConfig: setOutputConfig(static_cast<int>(opt) / 100, static_cast<int>(opt) % 100, 0); return 1;
      case kMidiCcMode: midiCcMode_ = static_cast<int>(opt); return 1;
      case kUseControllerTable: useControllerTable = opt != 0.0f; return 1;
      case kResendFeedback: return postAudioCommand(89, -1, -1) ? 1 : 0;
      case kGlobalSoundPart: globalSoundPart = opt != 0.0f ? &tiny : nullptr; return 1;
      case kHoldRenderLock: holdRenderLock(opt != 0.0f); return 1;
      case kClearEventLog:
        if (!stubs.empty()) stubs[0]->log = EventLog{};
        return 1;
      case kSongPosition:
        // The results are stored in the order of the kSong... probes and not in that of the
        // arguments, with the return value at index 3. The probes show the state of the last such
        // command.
        song[3] = getSongPosition(song[0], song[1], song[4], song[5], song[2]) ? 1 : 0;
        return 1;
      case kSetPacking: packChunks = opt > 0.5f; return 1;
      case kRecordMessages:
        // Answers every box at once, so that no dialog can block a test run.
        plat::setMessageBoxResponder([](const plat::MessageBoxRequest& r) {
          std::lock_guard<std::mutex> hold(messageLock);
          messages.push_back(r.title + "|" + r.text);
          return plat::kAnswerOk;
        });
        return 1;
      case kSetTinyValue: tiny.setValue(0, TinyPart::Cutoff, static_cast<int32_t>(opt)); return 1;
      default: return 0;
    }
  }
  if (index != kProbe) return Synth::vendorSpecific(index, value, ptr, opt);
  switch (value) {
    case kOpened: return isOpened();
    case kReady: return isReady();
    case kRateKnown: return isRateKnown();
    case kHostKind: return getHostKind();
    case kTempoChanges: return tempoChanges;
    case kTransportStarts: return transportStarts;
    case kTransportStops: return transportStops;
    case kBufferChanges: return bufferChanges;
    case kMarkDirtyCount: return editorObject->markDirtyCount;
    case kLastDirtyEntry: return editorObject->lastDirty;
    case kFullRedraws: return editorObject->fullRedraws;
    case kRenders: return renders;
    case kInverseRateTimes1e6: {
      // Held at what a pointer-sized answer carries (32 bits on x86).
      const long long v = std::llround(inverseSampleRate() * 1e6);
      const long long top = static_cast<long long>(std::numeric_limits<VstIntPtr>::max());
      return static_cast<VstIntPtr>(v > top ? top : v);
    }
    case kStereoPairs: return stereoPairs();
    case kMonoOutputs: return monoOutputs();
    case kOutputCount: return outputCount();
    case kRenderCsr: return static_cast<VstIntPtr>(renderCsr);
    case kRegistryCount: return registryCount();
    case kTinyValue: return tiny.getValue(0, TinyPart::Cutoff);
    case kResets: return stubs.empty() ? 0 : stubs[0]->resets;
    case kSongBarLength: return song[0];
    case kSongBarOffset: return song[1];
    case kSongBarIndex: return song[2];
    case kSongPlaying: return song[3];
    case kSongNumerator: return song[4];
    case kSongDenominator: return song[5];
    case kOpenAttempts: return openAttempts;
    // Sent in hundredths to keep the fraction: 0.25 arrives as 25.
    case kWheelDistanceTimes100: return static_cast<VstIntPtr>(std::lround(editorObject->lastWheel * 100.0f));
    case kSampleRateTimes1: return static_cast<VstIntPtr>(synthSampleRate());
    case kHostCallDepthInRender: return hostCallDepthInRender;
    case kMessageCount: {
      std::lock_guard<std::mutex> hold(messageLock);
      return static_cast<VstIntPtr>(messages.size());
    }
    case kLastMessage: {
      std::lock_guard<std::mutex> hold(messageLock);
      if (ptr == nullptr || messages.empty()) return 0;
      // The caller's buffer must hold 512 characters; a longer text is cut to 511 and still
      // terminated.
      std::snprintf(static_cast<char*>(ptr), 512, "%s", messages.back().c_str());
      return 1;
    }
    case kEventLog:
      if (ptr == nullptr || stubs.empty()) return 0;
      *static_cast<EventLog*>(ptr) = stubs[0]->log;
      return 1;
    case kIdleTimerRunning: return idleTimerRunning();
    default: return 0;
  }
}

bool FixtureSynth::controllerAssignment(int i, ControllerAssignment& out) {
  using namespace fixture;
  // A test can switch to the synth's own assignments; otherwise the fixed table below answers,
  // with false for any index outside 0 to 2.
  if (useControllerTable) return Synth::controllerAssignment(i, out);
  static const ControllerAssignment kTable[] = {
      {kEntryInteger, 0, 1, kFeedbackController, true},
      {-kEntryInteger, 0, 2, kFeedbackController, true},
      {kEntryPan, 0, 0, 10, true},
  };
  if (i < 0 || i >= static_cast<int>(sizeof kTable / sizeof kTable[0])) return false;
  out = kTable[i];
  return true;
}

std::unique_ptr<Synth> makeFixtureSynth(audioMasterCallback audioMaster) { return makeOwned<FixtureSynth>(audioMaster); }

std::unique_ptr<Synth> makeFxFixtureSynth(audioMasterCallback audioMaster) {
  // One instrument slot and two effect slots, which is what makes open map both effect cutoff
  // entries.
  return makeOwned<FixtureSynth>(audioMaster, 1, 2);
}
