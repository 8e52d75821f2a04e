/*
 * Starts a note at a pitch offset and ramps it to 0. The calls build on each other: setGlideStart
 * stores the previous key, noteOn turns it into an offset and a glide time, startRamp derives the
 * increments from both, and nextSegment continues a curved ramp or ends the glide. Offset and
 * progress go straight into the owner's fields, so each new pitch segment needs a matching
 * progress increment.
 */
#include "voice/RampGlide_c.h"

#include <cmath>
#include <cstdlib>

#include "voice/NoteFreqTable_c.h"
#include "voice/NoteLengthTable.h"

namespace {
// Entries are 4 characters wide, so the spaces count: the third one is " ON ".
const char kModeTexts[] = "OFF HELD ON BEND";
const char kModeAliases[] = "Off Held On Bend";
const char* const kModeAliasTables[] = {kModeAliases, nullptr};
const char kConstTexts[] = "TimeRate";
}  // namespace

int32_t RampGlide_c::getId() const { return partId("MRG0"); }

void RampGlide_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  declareVersion(p[kVersion]);
  declareChoice(p[kGlideMode], ParamType::Enumeration, "Glide Mode", "", 0, 3, 0, 4, kModeTexts, kModeAliasTables);
  declareNumber(p[kBend], "Bend", "semi", -48, 48, 0, 0, 0.0f);
  declareNumber(p[kTime], "Time", "sec", 1, 4000, 30, 3, 5.0f);
  declareChoice(p[kConst], ParamType::Enumeration, "Const", "", 0, 1, 0, 4, kConstTexts);
  declareChoice(p[kTimeSync], ParamType::Enumeration, "Time Sync", "Notes", NoteLengthTable::kOff,
                NoteLengthTable::kLast, NoteLengthTable::kOff, NoteLengthTable::kEntryWidth, NoteLengthTable::kEnumTexts);
  declareNumber(p[kCurve], "Curve", "", 10, 190, 100, 2, 0.0f);
  paraSet->initCopies();
}

void RampGlide_c::setGlideStart(int32_t key, bool legato) {
  previousKey = key;
  legatoStart = legato;
}

void RampGlide_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  Envelope_c::noteOn(copy, n, retrigger, legato);
  const Parameter_c* p = params();
  if (tuning == nullptr || p == nullptr || !bound) return;
  activeGlide = false;
  writeAll(0.0f, 0.0f, kEndlessCount);
  writeProgress(0.0f);
  const float scale = tuning->semitoneFactor() * kSemitoneUnit;
  // Gliding from key 60 to 72 gives -12, an offset of -0.25 at semitone factor 1, so the pitch
  // starts below the new key. Without a previous key the interval is 0.
  const int32_t interval = previousKey >= 0 ? previousKey - note.note : 0;
  float v = 0.0f;
  switch (p[kGlideMode].value) {
    case kHeld:
      if (legatoStart) {
        v = static_cast<float>(interval) * scale;
        activeGlide = true;
      }
      break;
    case kOn:
      v = static_cast<float>(interval) * scale;
      activeGlide = true;
      break;
    case kBendMode: v = static_cast<float>(p[kBend].value) * scale; break;
    default: break;
  }
  // NaN fails every comparison and would pass through the limit below.
  if (std::isnan(v)) v = 0.0f;
  // A held or on glide counts as running even at interval 0; a bend this small does not.
  finished = std::fabs(v) < 0.001f && !activeGlide;
  v = v < -kMaxOffset ? -kMaxOffset : (v > kMaxOffset ? kMaxOffset : v);
  *outValue = v;
  glideTime = 0.0f;
  if (!finished) {
    double t = p[kTimeSync].value > NoteLengthTable::kOff ? noteLengthSeconds(p[kTimeSync].value)
                                                          : static_cast<double>(p[kTime].scaled);
    const int32_t mode = p[kGlideMode].value;
    // The time is per semitone here: 0.03 s over 12 semitones becomes 0.36 s. Bend mode is left
    // out because its offset does not come from the interval.
    if ((mode == kHeld || mode == kOn) && p[kConst].value == kConstRate) t *= std::abs(interval);
    glideTime = static_cast<float>(t);
  }
}

void RampGlide_c::startRamp() {
  const Parameter_c* p = params();
  if (!bound) return;
  stage = 0;
  float t = glideTime;
  scaleTime(&t, 0, 0.75f);
  const double rate = modulatorRate() > 0.0 ? modulatorRate() : 0.0;
  const double samples = std::trunc(rate * static_cast<double>(t) + 0.5);
  // At least one sample keeps the divisions below defined, also for a zero time or no rate. The
  // upper bound is tested before the cast, which could not hold a larger value.
  int32_t n = samples >= static_cast<double>(kEndlessCount) ? kEndlessCount : (samples >= 1.0 ? static_cast<int32_t>(samples) : 1);
  // From -0.25 over 100 samples this is +0.0025 per sample.
  float inc = -(*outValue / static_cast<float>(n));
  float progressInc = -(1.0f / static_cast<float>(n));
  // progressInc / inc is 1 / value. Taken from the value itself, a slow glide (whose per-sample
  // increment is tiny) still scales its curved progress to a unit start and ends at 0.
  progressRatio = std::fabs(*outValue) > 1e-9f ? 1.0f / *outValue : 1.0f;
  // A straight ramp has no prepared segments (a legato note keeps the old table otherwise).
  segmentIndex = 0;
  segmentCount = 0;
  const float curve = p != nullptr ? p[kCurve].scaled.load() : 1.0f;
  // For a curved ramp, inc and n are handed over to be replaced by those of the first piece, so
  // the straight progress increment no longer fits and is derived again from inc.
  if (std::fabs(curve - 1.0f) > 0.001f) {
    splitCurvedSegment(0.0f, n, curve, &inc, &n);
    progressInc = inc * progressRatio;
  }
  writeSegment(inc, n);
  writeProgress(progressInc);
}

void RampGlide_c::nextSegment() {
  if (!bound) return;
  // Stage 99, the fade-out, skips any prepared pieces and goes straight to the end.
  if (stage < 90 && advanceSegment()) {
    writeProgress(progressRatio * *outIncrement);
    return;
  }
  // Writing 0 outright removes the rounding error left by the added increments, and the endless
  // count holds it there.
  writeAll(0.0f, 0.0f, kEndlessCount);
  writeProgress(0.0f);
  stage = 1;
  activeGlide = false;
  finished = true;
}

void RampGlide_c::jumpToLevel(float start, float level) { Envelope_c::jumpToLevel(start, level); }
