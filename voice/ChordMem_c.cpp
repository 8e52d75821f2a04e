/*
 * Turns one played key into the notes of a stored chord and later finds those same notes again to
 * stop them. learnNote appends keys to the parameter set, expandNote reads that chord and hands
 * out one output note per call, and releaseNote hands back the tracked notes and then frees their
 * entries. The last two share position_ as their cursor, so their call sequences must not be
 * interleaved. Parameter changes keep On/Off and Op.Mode in step, and mode_ holds the last mode
 * seen so that each change acts once.
 */
#include "voice/ChordMem_c.h"

#include "voice/Modulator_c.h"

namespace {
const char kOffOn[] = "OffOn ";
// The texts are packed without separators, each padded to the width given to declareChoice: 5
// here, 3 for kOffOn.
const char kModeTexts[] = "Off  LearnPlay ";
const char* const kNoteNames[ChordMem_c::kMaxChordNotes] = {"Note 0", "Note 1", "Note 2", "Note 3",
                                                            "Note 4", "Note 5", "Note 6", "Note 7"};
const char* const kVeloNames[ChordMem_c::kMaxChordNotes] = {"Velo 0", "Velo 1", "Velo 2", "Velo 3",
                                                            "Velo 4", "Velo 5", "Velo 6", "Velo 7"};
const int32_t kNoteDefaults[ChordMem_c::kMaxChordNotes] = {60, 64, 67, 60, 60, 60, 60, 60};

int32_t clampTo(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

ChordMem_c::ChordMem_c() = default;

int32_t ChordMem_c::getId() const { return partId("CMM1"); }

void ChordMem_c::clear() {
  Part_c::clear();
  for (ChordNote& e : table_) e = ChordNote{};
  position_ = 0;
}

void ChordMem_c::forgetChannel(int channel) {
  const bool all = channel < 0 || channel > 15;
  for (ChordNote& e : table_)
    if (all || e.channel == channel) e = ChordNote{};
  position_ = 0;
}

void ChordMem_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  // A set that is already initialised keeps its declarations and values.
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  Modulator_c::declareVersion(p[kVersion]);
  Modulator_c::declareChoice(p[kOnOff], ParamType::OnOff, "On/Off", "", 0, 1, 0, 3, kOffOn);
  Modulator_c::declareChoice(p[kMode], ParamType::Enumeration, "Op.Mode", "", 0, 2, 0, 5, kModeTexts);
  Modulator_c::declareNumber(p[kPolyphony], "Polyphony", "", 0, kMaxChordNotes, 1, 0, 0.0f);
  for (int k = 0; k < kMaxChordNotes; ++k) {
    Modulator_c::declareNumber(p[noteParam(k)], kNoteNames[k], "", 0, 127, kNoteDefaults[k], 0, 0.0f,
                               ParaDesc_c::FlagNoteNames);
    p[noteParam(k)].desc->type = ParamType::Note;
    Modulator_c::declareNumber(p[veloParam(k)], kVeloNames[k], "", 0, 127, 100, 0, 0.0f);
  }
  paraSet->initCopies();
}

// Null until the set holds all 20 parameters, so a caller that has tested the result can index up
// to veloParam(7), which is 4 + 14 + 1 = 19.
Parameter_c* ChordMem_c::params() const {
  if (paraSet == nullptr || paraSet->getCount() < kParamCount) return nullptr;
  return copyParams;
}

int ChordMem_c::trackedCount() const {
  int n = 0;
  for (const ChordNote& e : table_)
    if (e.channel != -1 || e.playedKey != -1 || e.outputKey != -1) ++n;
  return n;
}

// A write of the part's own making: straight into the set (no change chain of its own,
// so the mode switches cannot ping-pong), then the synth learns of it for the editor.
void ChordMem_c::writeOwn(int copy, int index, int32_t v) {
  if (paraSet == nullptr) return;
  paraSet->setValue(copy, index, v);
  if (synth != nullptr) synth->notifyPartParameterChanged(this, index, copy, 0, 1);
}

// Compares the Mode parameter with mode_ and does nothing when they agree, so a second report of
// the same change cannot empty the chord again.
void ChordMem_c::followMode(int copy, bool loading) {
  if (paraSet == nullptr) return;
  const int c = copy < 0 ? 0 : copy;
  const int32_t now = paraSet->getValue(c, kMode);
  if (now == mode_) return;
  previousMode_ = mode_;
  mode_ = now;
  // A new learning session starts an empty chord; a loaded program that happens to be in
  // Learn keeps its chord (it is turned to Off right after).
  if (mode_ == kLearn && previousMode_ != kLearn && !loading) writeOwn(c, kPolyphony, 0);
}

void ChordMem_c::update(int reason, int copy, int index) {
  if (reason == UpdateRefresh) return;
  followMode(copy, index == -1);
}

void ChordMem_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (paraSet == nullptr || paraSet->getCount() < kParamCount) return;
  const int c = copy < 0 ? 0 : copy;
  if (index == kOnOff) {
    // On selects Play, never Learn. followMode is called here because writeOwn does not pass
    // through parameterChanged.
    writeOwn(c, kMode, paraSet->getValue(c, kOnOff) != 0 ? kPlay : kOff);
    followMode(c, false);
  } else if (index == kMode) {
    followMode(c, false);
    // Learn and Play both count as On.
    const int32_t on = paraSet->getValue(c, kMode) == kOff ? 0 : 1;
    if (paraSet->getValue(c, kOnOff) != on) writeOwn(c, kOnOff, on);
  } else if (index == -1) {
    // Learn is turned Off before followMode looks, so a loaded program never enters Learn and its
    // chord survives.
    if (paraSet->getValue(c, kMode) == kLearn) {
      writeOwn(c, kMode, kOff);
      writeOwn(c, kOnOff, 0);
    }
    followMode(c, true);
    removeDuplicates();
  }
}

// Writes the note behind the last one, raises the polyphony, then lets removeDuplicates drop it if
// the key was already there. With 60 and 64 stored, another 60 goes to index 2 and the polyphony
// returns from 3 to 2; the first velocity stays. The mode is not checked here.
void ChordMem_c::learnNote(Note_c note) {
  Parameter_c* p = params();
  if (p == nullptr) return;
  const int32_t n = p[kPolyphony].value;
  if (n < 0 || n >= kMaxChordNotes) return;  // a ninth note is ignored
  const int c = currentCopy < 0 ? 0 : currentCopy;
  paraSet->setValue(c, noteParam(n), clampTo(note.note, 0, 127));
  paraSet->setValue(c, veloParam(n), clampTo(note.velocity, 0, 127));
  paraSet->setValue(c, kPolyphony, n + 1);
  removeDuplicates();
  if (synth != nullptr) {
    synth->notifyPartParameterChanged(this, noteParam(n), c, 0, 1);
    synth->notifyPartParameterChanged(this, veloParam(n), c, 0, 1);
    synth->notifyPartParameterChanged(this, kPolyphony, c, 0, 1);
  }
}

// Keeps the first of equal notes, so note 0, the reference for transposing, stays put. For 60, 64,
// 60, 67 the 67 moves down to index 2 and the polyphony becomes 3. After a removal j stays,
// because a note not yet compared has moved into its place.
void ChordMem_c::removeDuplicates() {
  Parameter_c* p = params();
  if (p == nullptr) return;
  const int c = currentCopy < 0 ? 0 : currentCopy;
  int32_t n = clampTo(p[kPolyphony].value, 0, kMaxChordNotes);
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n;) {
      if (p[noteParam(j)].value != p[noteParam(i)].value) {
        ++j;
        continue;
      }
      for (int k = j; k + 1 < n; ++k) {
        paraSet->setValue(c, noteParam(k), p[noteParam(k + 1)].value);
        paraSet->setValue(c, veloParam(k), p[veloParam(k + 1)].value);
      }
      --n;
    }
  }
  if (p[kPolyphony].value != n) paraSet->setValue(c, kPolyphony, n);
}

// Catches chord notes that fold onto one key: for the chord 60, 72 and played key 120, the second
// gives 132, which folds to 120 again and must not start twice.
bool ChordMem_c::isSounding(const NoteC_c& played, int32_t outputKey) const {
  for (const ChordNote& e : table_)
    if (e.channel == played.channel && e.playedKey == played.note && e.playedId == played.noteId &&
        e.outputKey == outputKey)
      return true;
  return false;
}

bool ChordMem_c::rememberChordNote(const ChordNote& n) {
  for (ChordNote& e : table_) {
    if (e.channel == -1 && e.playedKey == -1 && e.playedId == -1 && e.outputKey == -1 && e.outputId == -1) {
      e = n;
      return true;
    }
  }
  return false;
}

// Each call continues at position_ and returns the next note that can start. With the chord 60,
// 64, 67 and played key 62 the calls give 62, 66 and 69, then false.
bool ChordMem_c::expandNote(bool restart, const NoteC_c& played, NoteC_c* out) {
  const Parameter_c* p = params();
  if (p == nullptr || synth == nullptr || out == nullptr) return false;
  if (restart) position_ = 0;
  // Outside Play, or with an empty chord, only index 0 is used; its own note and velocity cancel
  // out, so the played key passes through.
  int32_t size = 1;
  if (p[kMode].value == kPlay && p[kPolyphony].value > 0) size = clampTo(p[kPolyphony].value, 1, kMaxChordNotes);
  const int32_t note0 = p[noteParam(0)].value, velo0 = p[veloParam(0)].value;
  for (int32_t k = position_ < 0 ? 0 : position_; k < size; ++k) {
    int32_t key = p[noteParam(k)].value - note0 + played.note;
    while (key < 0) key += 12;
    while (key >= 128) key -= 12;
    if (isSounding(played, key)) continue;
    const ChordNote entry{played.channel, played.note, played.noteId, key, played.noteId + k};
    // A chord note that cannot be tracked is not started: its key's note off could not
    // find it, and it would hang.
    if (!rememberChordNote(entry)) {
      ++refused_;
      continue;
    }
    *out = NoteC_c(key, clampTo(p[veloParam(k)].value - velo0 + played.velocity, 1, 127), played.channel,
                   played.noteId + k);
    position_ = k + 1;
    return true;
  }
  position_ = size;
  return false;
}

// Works from the table alone, so a mode or chord changed while the key was held does not matter.
// Entries stay in place while they are handed out, since position_ counts the matches already
// returned; the call that returns false frees them. A caller that stops earlier leaves them
// tracked.
bool ChordMem_c::releaseNote(bool restart, const NoteC_c& played, NoteC_c* out) {
  if (restart) position_ = 0;
  int32_t seen = 0;
  for (const ChordNote& e : table_) {
    if (e.channel != played.channel || e.playedKey != played.note || e.playedId != played.noteId) continue;
    if (e.outputKey == -1 && e.outputId == -1) continue;  // a free entry
    if (seen++ < position_) continue;
    if (out == nullptr) break;
    *out = NoteC_c(e.outputKey, 0, e.channel, e.outputId);
    ++position_;
    return true;
  }
  for (ChordNote& e : table_)
    if (e.channel == played.channel && e.playedKey == played.note && e.playedId == played.noteId && e.outputKey != -1)
      e = ChordNote{};
  position_ = 0;
  return false;
}
