/*
 * Holds the settings of a step sequencer and passes them on. declareParameters() describes them in
 * copy 0 of the parameter set, update() turns the current values into clamped members and decodes
 * the step text, and exportTransfer() reads a copy straight from the parameters and rewrites its
 * first steps as single-step texts. attach() has to run before update(), which returns at once
 * without a host. A mode change can end in clear(), which stops the sounding notes and rewinds the
 * position.
 */
#include "voice/StepSeq_c.h"

#include <cmath>
#include <cstring>

#include "voice/ModalGuard_c.h"
#include "voice/Modulator_c.h"
#include "voice/NoteLengthTable.h"

namespace {
// Choice texts are one string cut into columns of equal width, and that width goes to
// declareChoice() just before the text. Here it is 3, so On carries a trailing blank; a blank
// missing inside such a string shifts the entries after it.
const char kOffOn[] = "OffOn ";
const char kModeTexts[] =
    "Off     Mod-OnlyUp      Down    Up/Down Up/Down+Down/Up Down/Up+Random  Chord   AsPlayed";
const char kResolutionTexts[] = " 1/1  1/1T 1/2* 1/2  1/2T 1/4* 1/4  1/4T 1/8* 1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64";
const char kFileTexts[] = "Load Save Copy PasteInit ";
const char kModuleName[] = "Arpeggiator";

constexpr int kDataLength = StepSeq_c::kStepDataLength;

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Both texts start with two header characters and then alternate note and velocity, stored as
// value + 1 so that no character is zero: 0x3D is 61 and decodes to 60, 0x65 is 101 and decodes to
// 100.
struct StepDataTexts {
  char normal[kDataLength + 1];
  char modOnly[kDataLength + 1];
  StepDataTexts() {
    normal[0] = modOnly[0] = 0x01;
    normal[1] = modOnly[1] = 0x11;
    for (int i = 0; i < StepSeq_c::kMaxSteps; ++i) {
      normal[2 + 2 * i] = modOnly[2 + 2 * i] = 0x3D;
      normal[3 + 2 * i] = 0x65;
      modOnly[3 + 2 * i] = 0x3D;
    }
    normal[kDataLength] = modOnly[kDataLength] = '\0';
  }
};
const StepDataTexts& dataTexts() {
  static const StepDataTexts texts;
  return texts;
}
}  // namespace

const char* StepSeq_c::defaultStepData() { return dataTexts().normal; }
const char* StepSeq_c::modOnlyStepData() { return dataTexts().modOnly; }

// Decoding the default here gives exportTransfer() a pattern to fall back on before update() has
// read a step text.
StepSeq_c::StepSeq_c() { parseStepData(defaultStepData(), notes_, velocities_); }

StepSeq_c::~StepSeq_c() = default;

int32_t StepSeq_c::getId() const { return partId("SEQ1"); }

bool StepSeq_c::parseStepData(const char* text, uint8_t* notes, uint8_t* velocities) {
  if (text == nullptr || notes == nullptr || velocities == nullptr) return false;
  int n = 0;
  while (n <= kDataLength && text[n] != '\0') ++n;
  if (n != kDataLength) return false;
  for (int i = 0; i < kMaxSteps; ++i) {
    // The cast through unsigned char keeps characters above 127 positive: 0x81 gives 129 - 1 =
    // 128. The length check has ruled out zero characters, so the subtraction cannot wrap to 255.
    notes[i] = static_cast<uint8_t>(static_cast<unsigned char>(text[2 + 2 * i]) - 1);
    velocities[i] = static_cast<uint8_t>(static_cast<unsigned char>(text[3 + 2 * i]) - 1);
  }
  return true;
}

// Without an instrument the earlier binding stays as it is. The step limit has to be known before
// declareParameters() runs, because the range of Length is taken from it; if maxSteps_ is still -1
// there, the range goes up to 128.
void StepSeq_c::attach(int sequencerIndex, SequencerHost* instrument, int maximumSteps) {
  if (instrument == nullptr) return;
  index_ = sequencerIndex;
  host_ = instrument;
  maxSteps_ = clampTo(maximumSteps, 2, kMaxSteps);
}

void StepSeq_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  const int32_t maxSteps = maxSteps_ >= 2 ? maxSteps_ : kMaxSteps;
  Modulator_c::declareVersion(p[kVersion]);
  Modulator_c::declareChoice(p[kOnOff], ParamType::OnOff, "On/Off", "", 0, 1, 1, 3, kOffOn);
  Modulator_c::declareChoice(p[kMode], ParamType::Enumeration, "Op.Mode", "", 0, 10, 0, 8, kModeTexts);
  Modulator_c::declareChoice(p[kResolution], ParamType::Enumeration, "Resolution", "", 1, 18, 13, 5, kResolutionTexts);
  Modulator_c::declareNumber(p[kLength], "Length", "Steps", 2, maxSteps, maxSteps < 16 ? maxSteps : 16, 0, 0.0f);
  Modulator_c::declareNumber(p[kOctaves], "Octaves", "Oct", 1, 4, 1, 0, 0.0f);
  Modulator_c::declareNumber(p[kSwing], "Swing", "%", 0, 100, 0, 0, 0.0f);
  Modulator_c::declareNumber(p[kPlayedVelocity], "Played Veloc", "%", 0, 100, 50, 0, 0.0f);
  Modulator_c::declareNumber(p[kFixNote], "FixNote", "", 0, 127, 60, 0, 0.0f, ParaDesc_c::FlagNoteNames);
  p[kFixNote].desc->type = ParamType::Note;
  Modulator_c::declareNumber(p[kFixVelocity], "FixVelo", "", 0, 127, 100, 0, 0.0f);
  ParaDesc_c& data = *p[kStepData].desc;
  data.type = ParamType::Text;
  data.name = "StepData";
  data.unit = "";
  data.entryTexts = defaultStepData();
  data.flags = 0;
  p[kStepData].value = 0;
  p[kStepData].setText(defaultStepData());
  Modulator_c::declareNumber(p[kNoteLength], "Note Length", "%", 0, 100, 50, 0, 0.0f);
  Modulator_c::declareChoice(p[kFileIO], ParamType::Enumeration, "File IO", "", 0, 4, 0, 5, kFileTexts);
  Modulator_c::declareChoice(p[kRestart], ParamType::OnOff, "On/Off", "", 0, 1, 1, 3, kOffOn);
  paraSet->initCopies();
}

void StepSeq_c::startNote(int copy, Note_c note, bool retrigger) {
  if (paraSet != nullptr) Part_c::startNote(copy, note, retrigger);
}

bool StepSeq_c::addSounding(const NoteC_c& n) {
  if (soundingCount_ >= kMaxSounding) return false;
  sounding_[soundingCount_++] = n;
  return true;
}

// Sequencer 0 alone sends the note stops, with velocity 0 on the stored channel; a sequencer with
// another index just forgets its list.
void StepSeq_c::releaseSounding() {
  if (index_ == 0 && host_ != nullptr)
    for (int i = 0; i < soundingCount_; ++i)
      host_->stopNote(NoteC_c(clampTo(sounding_[i].note, 0, 127), 0, sounding_[i].channel, -1));
  soundingCount_ = 0;
}

void StepSeq_c::clear() {
  Part_c::clear();
  // Has to run before the entries of sounding_ are cleared below, since the stops need their notes
  // and channels.
  releaseSounding();
  for (HeldNote& h : held_) h = HeldNote{};
  heldCount_ = 0;
  for (NoteC_c& n : sounding_) n.clear();
  std::memset(stepFlagsA_, 0, sizeof stepFlagsA_);
  std::memset(stepFlagsB_, 0, sizeof stepFlagsB_);
  position_ = 0;
  counter_ = -1;
}

// Mirrors length_ into the second character of the step text as value + 1, so length 16 becomes
// 0x11. If the character already matches, the text is left alone.
void StepSeq_c::writeLength(int copy) {
  Parameter_c* p = paraSet != nullptr ? paraSet->getParameter(copy, kStepData) : nullptr;
  if (p == nullptr || p->type() != ParamType::Text || p->textBuffer() == nullptr) return;
  const char* t = p->textBuffer();
  if (strnlen(t, kDataLength + 1) != static_cast<size_t>(kDataLength)) return;  // not step data
  const char byte = static_cast<char>(static_cast<unsigned char>(clampTo(length_ + 1, 1, 255)));
  if (t[1] == byte) return;
  // Same length, so the text is rewritten in place without an allocation.
  char text[kDataLength + 1];
  std::memcpy(text, t, kDataLength + 1);
  text[1] = byte;
  p->setText(text);
}

void StepSeq_c::update(int reason, int copy, int index) {
  if (reason == UpdateRefresh || paraSet == nullptr || paraSet->getCount() < kParamCount) return;
  if (host_ == nullptr || synth == nullptr) return;
  const int c = copy < 0 ? 0 : copy;
  const Parameter_c* p = paraSet->getCopy(c);
  if (p == nullptr) return;

  const int32_t oldMode = mode_;
  mode_ = clampTo(p[kMode].value, kOff, kAsPlayed);
  length_ = clampTo(p[kLength].value, 2, kMaxSteps);
  writeLength(c);
  noteLength_ = static_cast<float>(p[kNoteLength].value) * 0.01f;
  octaves_ = clampTo(p[kOctaves].value, 1, 4);
  swing_ = static_cast<float>(p[kSwing].value) * 0.01f;
  restart_ = p[kRestart].value != 0;
  // A pattern shortened below the playing step restarts at 0; with length 8, position 11 would lie
  // outside it.
  if (position_ >= length_) position_ = 0;

  // Decoding 128 steps is kept to full updates and edits of the text itself. A text that fails to
  // parse leaves the earlier pattern in place.
  if (index == -1 || index == kStepData) {
    const Parameter_c& data = p[kStepData];
    if (data.type() == ParamType::Text) parseStepData(data.textBuffer(), notes_, velocities_);
  }

  if (index == -1 || index == kMode) {
    if (mode_ == kModOnly && oldMode != kModOnly)
      for (HeldNote& h : held_) h.released = h.voiceEnded = 0;
    const bool leavesArp = isArpeggiating(oldMode) && !isArpeggiating(mode_);
    const bool intoChord = isArpeggiating(oldMode) && oldMode != kChord && mode_ == kChord;
    const bool stepSounds = velocities_[clampTo(position_, 0, kMaxSteps - 1)] > 0 && counter_ >= 0;
    const bool intoArp = !isArpeggiating(oldMode) && isArpeggiating(mode_);
    // Going from Up to Chord or from Up to Off clears when the current step has a velocity and the
    // counter runs; going from Off to Up clears in any case. Up to Down does neither, so the
    // pattern plays on from its position.
    if (((leavesArp || intoChord) && stepSounds) || intoArp) {
      if (index_ == 0) host_->requestSequencerResync();
      clear();
    }
  }
}

// Covers the copies from first up to but not including end and keeps their mode, which is read
// before resetCopy() can replace it. ModOnly gets its own step text in place of the default one.
void StepSeq_c::resetCopies(int first, int end) {
  if (paraSet == nullptr || paraSet->getCount() < kParamCount) return;
  for (int c = first; c < end; ++c) {
    if (!paraSet->isValidCopy(c)) continue;
    parameterWillChange(c, -1);
    const int32_t m = paraSet->getValue(c, kMode);
    paraSet->resetCopy(c);
    if (m == kModOnly) paraSet->setText(c, kStepData, modOnlyStepData());
    paraSet->setValue(c, kMode, m);
    parameterChanged(c, -1);
  }
}

void StepSeq_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (index != kFileIO || synth == nullptr || host_ == nullptr || !active || paraSet == nullptr) return;
  // File operations are editor actions: loads and saves open file dialogs and the others
  // replace the settings. Never from the audio thread or in the middle of a load.
  if (!ModalGuard_c::mayAsk()) {
    ModalGuard_c::noteRefused();
    ++droppedFileOps_;
    return;
  }
  host_->moduleFileOperation(this, copy, paraSet->getValue(copy, kFileIO), kModuleName);
}

float StepSeq_c::stepPhase(bool previous, int resolutionIndex) {
  if (paraSet == nullptr || mode_ == kOff) return 0.0f;
  const Parameter_c* p = copyParams;
  if (p == nullptr || resolutionIndex < p[kResolution].value) return 0.0f;
  const int32_t counter = previous ? counterAtRender_ : counter_;
  if (counter <= 0) return 0.0f;
  const double length = noteLengthSeconds(resolutionIndex) * static_cast<double>(sampleRate);
  if (!(length > 0.0) || !std::isfinite(length)) return 0.0f;
  // The counter is in samples. With a note of 12000 samples and a counter of 30000, fmod leaves
  // 6000 and the result is -6000.
  return static_cast<float>(-std::fmod(static_cast<double>(counter), length));
}

bool StepSeq_c::exportTransfer(int copy, StepSeqTransfer& out) const {
  if (paraSet == nullptr || paraSet->getCount() < kParamCount) return false;
  const Parameter_c* p = paraSet->getCopy(copy);
  if (p == nullptr) return false;
  out.mode = clampTo(p[kMode].value, kOff, kAsPlayed);
  out.resolution = clampTo(p[kResolution].value, 1, 18);
  // A longer pattern is cut to what fits: length 100 becomes 32, and the steps after the 32nd are
  // dropped.
  out.length = clampTo(p[kLength].value, 2, StepSeqTransfer::kSteps);
  out.octaves = clampTo(p[kOctaves].value, 1, 4);
  out.swing = clampTo(p[kSwing].value, 0, 100);
  out.veloBlend = clampTo(p[kPlayedVelocity].value, 0, 100);
  out.noteLength = clampTo(p[kNoteLength].value, 0, 100);
  out.restartOnNewChord = p[kRestart].value != 0 ? 1 : 0;

  uint8_t notes[kMaxSteps], velocities[kMaxSteps];
  const Parameter_c& data = p[kStepData];
  if (data.type() != ParamType::Text || !parseStepData(data.textBuffer(), notes, velocities)) {
    std::memcpy(notes, notes_, sizeof notes);
    std::memcpy(velocities, velocities_, sizeof velocities);
  }
  // Note 72 becomes offset 12, while note 0 gives -60 and is limited to -48. Each step text
  // carries the length of the whole pattern.
  for (int i = 0; i < StepSeqTransfer::kSteps; ++i) {
    StepFields f;
    f.position = 0;
    f.length = out.length;
    // Note 60 plays the key unchanged; the newer steps keep offsets within four octaves.
    f.noteOffset = clampTo(static_cast<int32_t>(notes[i]) - 60, -48, 48);
    f.velocity = clampTo(velocities[i], 0, 128);
    f.value = 50;
    f.noteIndex = 0;
    f.tie = false;
    StepString::format(f, out.steps[i]);
  }
  return true;
}

void StepSeqTransfer::applyTo(Part_c& target, int copy) const {
  target.setValue(copy, kLengthParam, length);
  target.setValue(copy, kResolutionParam, resolution);
  target.setValue(copy, kOctavesParam, octaves);
  target.setValue(copy, kSwingParam, swing);
  target.setValue(copy, kVeloBlendParam, veloBlend);
  target.setValue(copy, kNoteLengthParam, noteLength);
  target.setValue(copy, kRestartParam, restartOnNewChord);
  // The 32 steps take the parameters 7 to 38, directly below the note length at 39. The target is
  // not checked, so it must have this layout.
  for (int i = 0; i < kSteps; ++i) target.setText(copy, kFirstStepParam + i, steps[i]);
  target.setValue(copy, kModeParam, mode);
}
