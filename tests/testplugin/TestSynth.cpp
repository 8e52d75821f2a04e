/*
 * Plays queued MIDI notes as sine voices and records calls from the host for the tests.
 * processEvents sorts incoming events by frame, and the next process or processReplacing call
 * passes its block to render, which cuts it at the event frames so that a note can start in the
 * middle of a block. The current program's values shape the sound in noteOn and renderSpan, and
 * the chunk methods save and restore the programs. vendorSpecific lets a test read the counters or
 * make the plug-in call its host.
 */
#include "TestSynth.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "TestEditor.h"
#ifdef VELTRANE_GUI_TEST_EDITOR
#include "GuiTestEditor.h"
#endif

using namespace testplugin;

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

// The capacity includes the terminator, so longer text is cut and the result always ends in 0:
// "Release" just fits 8 bytes. The "%s" format matters because a label may itself be "%".
void copyText(char* dst, const char* src, size_t capacity) {
  std::snprintf(dst, capacity, "%s", src);
}

// Writes the low byte first whatever the machine's byte order, so 4 becomes 04 00 00 00. Shifting
// the unsigned copy keeps negative values well defined.
void putInt(unsigned char* p, VstInt32 v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}

VstInt32 getInt(const unsigned char* p) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
  return static_cast<VstInt32>(u);
}

// Stores the bit pattern, not a rounded number, so getFloat restores the value exactly; 1.0 is
// written as 00 00 80 3F. memcpy is the permitted way to view a float's bits as an integer.
void putFloat(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  putInt(p, static_cast<VstInt32>(u));
}

float getFloat(const unsigned char* p) {
  const auto u = static_cast<uint32_t>(getInt(p));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

TestSynth::TestSynth(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, kNumPrograms, kNumParams) {
  const Program defaults[kNumPrograms] = {
      {"Init", {0.5f, 0.5f, 0.1f}},
      {"Soft", {0.25f, 0.5f, 0.3f}},
      {"Loud", {1.0f, 0.5f, 0.05f}},
      {"Low", {0.5f, 0.0f, 0.1f}},
  };
  // Programs must be filled before the host asks for parameters, since getParameter reads them
  // directly.
  for (int i = 0; i < kNumPrograms; ++i) programs[static_cast<size_t>(i)] = defaults[i];
  setUniqueID(kUniqueId);
  setNumInputs(0);
  setNumOutputs(kNumOutputs);
  isSynth();
  programsAreChunks();
  canProcessReplacing();
#ifdef VELTRANE_GUI_TEST_EDITOR
  setEditor(new GuiTestEditor(this));
#else
  setEditor(new TestEditor(this));
#endif
}

void TestSynth::open() { bump(kOpens); }
void TestSynth::close() { bump(kCloses); }

void TestSynth::suspend() {
  bump(kSuspends);
  // Voices are cut at once, without a release, and queued events are dropped, so nothing from
  // before the suspend sounds after the next resume.
  for (auto& v : voices) v.note = -1;
  pendingCount = 0;
}

void TestSynth::resume() {
  bump(kResumes);
  wantEvents();
}

void TestSynth::setSampleRate(float rate) {
  AudioEffectX::setSampleRate(rate);
  // Counters hold integers, so the rate is kept rounded to whole hertz.
  count(kSampleRateHz, static_cast<VstIntPtr>(std::lround(rate)));
}

void TestSynth::setBlockSize(VstInt32 size) {
  AudioEffectX::setBlockSize(size);
  count(kBlockSize, size);
}

// ---- Events and sound ----------------------------------------------------------------------

VstInt32 TestSynth::processEvents(VstEvents* events) {
  for (VstInt32 i = 0; i < events->numEvents; ++i) {
    const VstEvent* e = events->events[i];
    // The type is checked before the cast below, as only MIDI events have that layout. Events
    // beyond kMaxEvents are dropped and not counted, which also keeps the insertion index inside
    // the array.
    if (!e || e->type != kVstMidiType || pendingCount >= kMaxEvents) continue;
    const auto* m = reinterpret_cast<const VstMidiEvent*>(e);
    // Insert sorted by frame, keeping arrival order for equal frames.
    int at = pendingCount;
    // Later events move up one slot to make room: with frames 0 and 32 queued, an event at 16
    // moves 32 to slot 2 and takes slot 1.
    while (at > 0 && pending[static_cast<size_t>(at - 1)].frame > m->deltaFrames) {
      pending[static_cast<size_t>(at)] = pending[static_cast<size_t>(at - 1)];
      --at;
    }
    PendingEvent& p = pending[static_cast<size_t>(at)];
    p.frame = m->deltaFrames < 0 ? 0 : m->deltaFrames;
    for (int b = 0; b < 3; ++b) p.bytes[b] = static_cast<unsigned char>(m->midiData[b]);
    ++pendingCount;
    bump(kEventsReceived);
  }
  return 1;
}

void TestSynth::handleMidi(const unsigned char* bytes) {
  const int status = bytes[0] & 0xF0;
  // A note-on with velocity 0 counts as a note-off in MIDI, so it falls through to the next
  // branch. The channel was masked away above, so all channels play the same voices.
  if (status == 0x90 && bytes[2] > 0) noteOn(bytes[1] & 0x7F, bytes[2] & 0x7F);
  else if (status == 0x80 || status == 0x90) noteOff(bytes[1] & 0x7F);
  else if (status == 0xB0 && (bytes[1] == 120 || bytes[1] == 123)) {
    // Controllers 120 and 123 let voices fade through the normal release. Marking free voices too
    // does no harm: renderSpan skips them and noteOn clears the flag.
    for (auto& v : voices) v.released = true;
  }
}

// Gives the phase advance per sample in radians. Tune is rounded to whole semitones: 0.5 gives 12
// - 12 = 0, so note 69 plays at 440 Hz, while 0 gives -12 and 220 Hz. The program is indexed
// directly because current() is not const.
double TestSynth::noteStep(int note) const {
  const double semis = note - 69 + (std::lround(programs[static_cast<size_t>(curProgram)].values[kTune] * 24.0f) - 12);
  return kTwoPi * 440.0 * std::pow(2.0, semis / 12.0) / sampleRate;
}

void TestSynth::noteOn(int note, int velocity) {
  Voice* slot = nullptr;
  for (auto& v : voices) {
    if (v.note < 0) {
      slot = &v;
      break;
    }
  }
  // With every voice in use, the first one is taken over and restarts from phase 0.
  if (!slot) slot = &voices[0];
  slot->note = note;
  slot->released = false;
  slot->phase = 0.0;
  // Pitch and amplitude are fixed here, so later changes to Tune or Gain affect only new notes. At
  // Gain 0.5 and velocity 127 the amplitude is 0.5 * 0.5 = 0.25.
  slot->step = noteStep(note);
  slot->amplitude = 0.5f * current().values[kGain] * static_cast<float>(velocity) / 127.0f;
  slot->envelope = 1.0f;
}

void TestSynth::noteOff(int note) {
  // Releases every matching voice, so a note struck twice stops with one note-off. The voice keeps
  // its note number until renderSpan has faded it out.
  for (auto& v : voices)
    if (v.note == note && !v.released) v.released = true;
}

// Adds all sounding voices to the samples from from up to, but not including, to. Without
// accumulate the span is cleared first, as the voices below only add.
void TestSynth::renderSpan(float* left, float* right, VstInt32 from, VstInt32 to, bool accumulate) {
  if (!accumulate)
    for (VstInt32 i = from; i < to; ++i) left[i] = right[i] = 0.0f;
  const float releaseSamples = current().values[kRelease] * sampleRate;
  // The envelope falls in a straight line: release 0.1 at 44100 Hz takes 4410 samples. Below one
  // sample the step is 1, which avoids dividing by zero and ends the voice on its first released
  // sample.
  const float releaseStep = releaseSamples >= 1.0f ? 1.0f / releaseSamples : 1.0f;
  for (auto& v : voices) {
    if (v.note < 0) continue;
    for (VstInt32 i = from; i < to; ++i) {
      if (v.released) {
        v.envelope -= releaseStep;
        if (v.envelope <= 0.0f) {
          // Frees the slot for noteOn; the break ends only this voice, and the others go on.
          v.note = -1;
          break;
        }
      }
      const float s = v.amplitude * v.envelope * static_cast<float>(std::sin(v.phase));
      left[i] += s;
      right[i] += s;
      v.phase += v.step;
      // Keeps the phase small so that long notes lose no precision. One subtraction is enough
      // while the step is below a full turn, that is, for pitches under the sample rate.
      if (v.phase >= kTwoPi) v.phase -= kTwoPi;
    }
  }
}

// Renders up to each event, applies it, then goes on from there. With 64 frames and events at 10
// and 100, it renders 0 to 10, applies the first, and applies the second at 64 after rendering the
// rest, so late events take effect at the end of the block. This relies on the queue being sorted.
void TestSynth::render(float* left, float* right, VstInt32 frames, bool accumulate) {
  count(kLastProcessFrames, frames);
  VstInt32 pos = 0;
  for (int i = 0; i < pendingCount; ++i) {
    const PendingEvent& e = pending[static_cast<size_t>(i)];
    const VstInt32 at = e.frame < frames ? e.frame : frames;
    if (at > pos) {
      renderSpan(left, right, pos, at, accumulate);
      pos = at;
    }
    handleMidi(e.bytes);
  }
  pendingCount = 0;
  if (pos < frames) renderSpan(left, right, pos, frames, accumulate);
}

void TestSynth::processReplacing(float** /*inputs*/, float** outputs, VstInt32 frames) {
  // An empty block leaves the queue alone, so its events wait for the next block with frames.
  if (frames > 0) render(outputs[0], outputs[1], frames, false);
}

void TestSynth::process(float** /*inputs*/, float** outputs, VstInt32 frames) {
  if (frames > 0) render(outputs[0], outputs[1], frames, true);
}

// ---- Parameters -----------------------------------------------------------------------------

void TestSynth::setParameter(VstInt32 index, float value) {
  // An unknown index is ignored, as getParameter answers 0 for it.
  if (index >= 0 && index < kNumParams) current().values[index] = clamp01(value);
}

float TestSynth::getParameter(VstInt32 index) {
  return index >= 0 && index < kNumParams ? current().values[index] : 0.0f;
}

void TestSynth::getParameterLabel(VstInt32 index, char* label) {
  static const char* const labels[kNumParams] = {"%", "semi", "ms"};
  copyText(label, index >= 0 && index < kNumParams ? labels[index] : "", kVstMaxParamStrLen);
}

void TestSynth::getParameterDisplay(VstInt32 index, char* text) {
  // Values are clamped to 0..1, so every number fits the 8-byte display.
  const float v = getParameter(index);
  switch (index) {
    case kGain: std::snprintf(text, kVstMaxParamStrLen, "%d", static_cast<int>(std::lround(v * 100.0f)) % 1000); break;
    // Tune 0 shows "-12", 0.5 shows "+0" and 1 shows "+12", with the same rounding as noteStep.
    // For values in 0..1 the remainders change nothing.
    case kTune: std::snprintf(text, kVstMaxParamStrLen, "%+d", static_cast<int>(std::lround(v * 24.0f)) % 100 - 12); break;
    case kRelease: std::snprintf(text, kVstMaxParamStrLen, "%d", static_cast<int>(std::lround(v * 1000.0f)) % 10000); break;
    default: *text = 0;
  }
}

void TestSynth::getParameterName(VstInt32 index, char* text) {
  static const char* const names[kNumParams] = {"Gain", "Tune", "Release"};
  copyText(text, index >= 0 && index < kNumParams ? names[index] : "", kVstMaxParamStrLen);
}

// ---- Programs and chunks --------------------------------------------------------------------

void TestSynth::setProgram(VstInt32 program) {
  // The range check here is what lets current() index programs without one.
  if (program >= 0 && program < kNumPrograms) curProgram = program;
}

void TestSynth::setProgramName(char* name) { copyText(current().name, name, sizeof(current().name)); }

void TestSynth::getProgramName(char* name) { copyText(name, current().name, kVstMaxProgNameLen); }

bool TestSynth::getProgramNameIndexed(VstInt32 /*category*/, VstInt32 index, char* text) {
  if (index < 0 || index >= kNumPrograms) return false;
  copyText(text, programs[static_cast<size_t>(index)].name, kVstMaxProgNameLen);
  return true;
}

// A program chunk takes 4 + 36 = 40 bytes and a bank 8 + 4 * 36 = 152. The caller gets a pointer
// into chunkBuffer, so the data lasts only until the next getChunk call or the end of the synth.
VstInt32 TestSynth::getChunk(void** data, bool isPreset) {
  unsigned char* p = chunkBuffer;
  auto putProgram = [&p](const Program& prog) {
    std::memcpy(p, prog.name, 24);
    p += 24;
    for (float v : prog.values) {
      putFloat(p, v);
      p += 4;
    }
  };
  if (isPreset) {
    putInt(p, kProgramTag);
    p += 4;
    putProgram(current());
  } else {
    putInt(p, kBankTag);
    putInt(p + 4, kNumPrograms);
    p += 8;
    for (const Program& prog : programs) putProgram(prog);
  }
  *data = chunkBuffer;
  return static_cast<VstInt32>(p - chunkBuffer);
}

VstInt32 TestSynth::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
  const auto* p = static_cast<const unsigned char*>(data);
  auto readProgram = [](const unsigned char* at, Program& prog) {
    std::memcpy(prog.name, at, 24);
    // The stored name may fill all 24 bytes, so the last one is forced to 0 before anything reads
    // it as text.
    prog.name[23] = 0;
    for (int i = 0; i < kNumParams; ++i) prog.values[i] = clamp01(getFloat(at + 24 + 4 * i));
  };
  if (!p) return 0;
  if (isPreset) {
    if (byteSize < 4 + kProgramBytes || getInt(p) != kProgramTag) return 0;
    readProgram(p + 4, current());
    return 1;
  }
  if (byteSize < 8 || getInt(p) != kBankTag) return 0;
  const VstInt32 n = getInt(p + 4);
  // A bank may hold fewer programs than the synth: n = 2 needs 80 bytes and leaves the last two
  // programs as they were. n is limited before it is multiplied, so the size cannot overflow, and
  // nothing is changed until every check has passed.
  if (n < 1 || n > kNumPrograms || byteSize < 8 + n * kProgramBytes) return 0;
  for (VstInt32 i = 0; i < n; ++i) readProgram(p + 8 + i * kProgramBytes, programs[static_cast<size_t>(i)]);
  return 1;
}

// ---- Identity and capabilities --------------------------------------------------------------

bool TestSynth::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
  if (index < 0 || index >= kNumOutputs) return false;
  std::snprintf(properties->label, sizeof(properties->label), "Test %c", index == 0 ? 'L' : 'R');
  std::snprintf(properties->shortLabel, sizeof(properties->shortLabel), "T%c", index == 0 ? 'L' : 'R');
  properties->flags = kVstPinIsActive | kVstPinIsStereo;
  return true;
}

bool TestSynth::getEffectName(char* name) {
  copyText(name, kEffectName, kVstMaxEffectNameLen);
  return true;
}

bool TestSynth::getVendorString(char* text) {
  copyText(text, kVendor, kVstMaxVendorStrLen);
  return true;
}

bool TestSynth::getProductString(char* text) {
  copyText(text, kProduct, kVstMaxProductStrLen);
  return true;
}

VstInt32 TestSynth::canDo(char* text) {
  if (!std::strcmp(text, "receiveVstEvents") || !std::strcmp(text, "receiveVstMidiEvent") ||
      !std::strcmp(text, "sendVstEvents") || !std::strcmp(text, "sendVstMidiEvent"))
    return 1;
  // In VST, -1 is a definite no, while 0 would mean "don't know".
  return -1;
}

bool TestSynth::setBypass(bool onOff) {
  count(kBypass, onOff ? 1 : 0);
  return true;
}

VstInt32 TestSynth::getGetTailSize() {
  // Release time in samples, as a real instrument would report its tail.
  return static_cast<VstInt32>(std::lround(current().values[kRelease] * sampleRate));
}

bool TestSynth::beginSetProgram() {
  bump(kBeginSetProgram);
  return true;
}

VstInt32 TestSynth::startProcess() {
  bump(kStartProcess);
  return 1;
}

VstIntPtr TestSynth::vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) {
  // A value outside the array answers -1, which differs from a counter still at 0.
  if (index == kProbe) return value >= 0 && value < static_cast<VstIntPtr>(counters.size()) ? counters[static_cast<size_t>(value)] : -1;
  if (index != kCall) return 0;
  switch (value) {
    case kCallAutomate:
      // beginEdit and endEdit bracket the change so that the host can treat it as one gesture.
      beginEdit(kTune);
      setParameterAutomated(kTune, opt);
      endEdit(kTune);
      return 1;
    case kCallUpdateDisplay:
      return updateDisplay() ? 1 : 0;
    case kCallHostStrings: {
      // The extra zeroed byte keeps each string terminated even when the host fills the full
      // length.
      char vendor[kVstMaxVendorStrLen + 1] = {};
      char product[kVstMaxProductStrLen + 1] = {};
      getHostVendorString(vendor);
      getHostProductString(product);
      std::snprintf(static_cast<char*>(ptr), 256, "%s|%s|%d", vendor, product, getHostVendorVersion());
      return 1;
    }
    case kCallOutputPins: {
      VstIntPtr mask = 0;
      for (int i = 0; i < kNumOutputs; ++i)
        if (isOutputConnected(i)) mask |= VstIntPtr{1} << i;
      return mask;
    }
    case kCallTimeInfo: {
      const VstTimeInfo* t = getTimeInfo(static_cast<VstInt32>(opt));
      if (!t) return 0;
      // Copies the record so the test keeps its own; ptr must have room for a whole VstTimeInfo.
      std::memcpy(ptr, t, sizeof(VstTimeInfo));
      return 1;
    }
    case kCallSendMidi: {
      VstMidiEvent cc{};
      cc.type = kVstMidiType;
      cc.byteSize = sizeof(VstMidiEvent);
      cc.midiData[0] = static_cast<char>(0xB0);
      cc.midiData[1] = 7;
      cc.midiData[2] = 100;
      // The event and its list live on this stack frame, so the pointers are valid only during the
      // call.
      VstEvents list{};
      list.numEvents = 1;
      list.events[0] = reinterpret_cast<VstEvent*>(&cc);
      return sendVstEventsToHost(&list) ? 1 : 0;
    }
    case kCallMasterVersion:
      return getMasterVersion();
    case kCallWantEvents:
      wantEvents(1);
      return 1;
    case kCallCanHostDo:
      return canHostDo(static_cast<char*>(ptr));
    case kCallProcessLevel:
      return getCurrentProcessLevel();
    default:
      return 0;
  }
}
