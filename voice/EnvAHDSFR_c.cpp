/*
 * Plays a note's envelope as straight pieces, each written as a value, an increment per sample and
 * a sample count. enterStage picks a stage's target and length, plans its curve and writes the
 * first piece; nextSegment moves to the next piece or, once the plan is used up, to the next
 * stage. noteOn has to come first, since it sets the time scales and drops the cached sustain
 * level that the stage code reads.
 */
#include "voice/EnvAHDSFR_c.h"

#include <cmath>

#include "voice/NoteLengthTable.h"

namespace {
const char kOffOn[] = "OffOn ";
constexpr double kHoldSeconds = 99999.0;  // S/F without fall: until note off
}  // namespace

int32_t EnvAHDSFR_c::getId() const { return partId("ME05"); }

void EnvAHDSFR_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr || paraSet->isInitialised()) return;
  Parameter_c* p = paraSet->getCopy(0);
  if (p == nullptr) return;
  declareVersion(p[kVersion]);
  declareNumber(p[kATime], "A Time", "sec", 0, 15000, 0, 3, 7.0f);
  declareNumber(p[kHTime], "H Time", "sec", 0, 5000, 0, 3, 5.0f);
  declareNumber(p[kDTime], "D Time", "sec", 0, 15000, 1, 3, 5.0f);
  declareNumber(p[kSLevel], "S Level", "%", 0, 1000, 1000, 1, 2.0f);
  declareNumber(p[kFTime], "F Time", "", -1000, 1000, 0, 2, 0.0f);
  declareNumber(p[kRTime], "R Time", "sec", 4, kEndlessReleaseMax, 40, 3, 4.0f,
                endlessRelease ? ParaDesc_c::FlagInfinity : 0u);
  declareNumber(p[kPitScale], "Pit Scale", "%", -100, 100, 0, 0, 0.0f);
  declareNumber(p[kVelScale], "Vel Scale", "%", -100, 100, 0, 0, 0.0f);
  declareNumber(p[kACurve], "A c", "", 20, 180, 100, 2, 0.0f);
  declareNumber(p[kDCurve], "D c", "", 20, 180, 100, 2, 0.0f);
  declareNumber(p[kFCurve], "F c", "", 20, 180, 100, 2, 0.0f);
  declareNumber(p[kRCurve], "R c", "", 20, 180, 100, 2, 0.0f);
  declareChoice(p[kSync], ParamType::OnOff, "Sync", "", 0, 1, 0, 3, kOffOn);
  declareNumber(p[kASync], "A Sync", "16th", 0, 3200, 0, 2, 0.0f);
  declareNumber(p[kHSync], "H Sync", "16th", 0, 3200, 0, 2, 0.0f);
  declareNumber(p[kDSync], "D Sync", "16th", 0, 3200, 0, 2, 0.0f);
  declareNumber(p[kFSync], "F Sync", "16th", -6400, 6400, 0, 2, 0.0f);
  declareNumber(p[kRSync], "R Sync", "16th", 0, 3200, 100, 2, 0.0f);
  declareChoice(p[kIgnoreNoteOff], ParamType::OnOff, "Ignore MIDI Note Off", "", 0, 1, 0, 3, kOffOn);
  paraSet->initCopies();
}

void EnvAHDSFR_c::noteOn(int copy, Note_c n, bool retrigger, bool legato) {
  Envelope_c::noteOn(copy, n, retrigger, legato);
  const Parameter_c* p = params();
  if (p == nullptr || !bound) return;
  // Runs before finished is cleared, so an envelope that has already ended just takes over a
  // changed option and does not start a release.
  update(UpdateNoteStart, currentCopy, -1);
  keyScale = 1.0f;
  // A positive "Pit Scale" shortens the times of higher notes (at 100 % every octave up halves
  // them), as decaying sounds do; key tracking grows a value upwards, so the amount is negated.
  applyKeyTracking(keyScale, -p[kPitScale].scaled * 0.01f);
  velocityScale = 1.0f;
  applyVelocity(velocityScale, p[kVelScale].scaled * 0.01f);
  if (!retrigger) *outValue = 0.0f;
  if (!legato) {
    finished = false;
    // A new note has not been released early; an older note's flag would make its release
    // run the full-scale curve from wherever it starts.
    releaseFromFull = false;
  }
  sustainCache = -1.0f;
}

void EnvAHDSFR_c::noteOff(int copy, Note_c n) {
  Part_c::noteOff(copy, n);
  if (!noteOffAccepted || !bound) return;
  if (finished) {
    *outCount = kEndlessCount;
    return;
  }
  // Before the sustain stage the level need not be where the release curve starts, so enterStage
  // plans the release from 1.0 and enters it at the present level. Let go at 0.25, a straight
  // release runs only about its last quarter.
  releaseFromFull = stage < kSustain;
  enterStage(kRelease);
}

void EnvAHDSFR_c::update(int reason, int copy, int) {
  if (reason == UpdateRefresh || paraSet == nullptr) return;
  const Parameter_c* p = (copy >= 0 && paraSet->isValidCopy(copy)) ? paraSet->getCopy(copy) : params();
  if (p == nullptr) return;
  const bool accepted = p[kIgnoreNoteOff].value == 0;
  const bool changed = accepted != noteOffAccepted;
  noteOffAccepted = accepted;
  // A flip in either direction releases a sounding note at once. Otherwise, turning the option on
  // during a steady sustain would leave a 99999 s hold that no note off could end.
  if (changed && bound && !finished && stage < kRelease) {
    releaseFromFull = stage < kSustain;
    enterStage(kRelease);
  }
}

// Reads the level and its modulation once per note: noteOn stores -1, which the 0..1 clamp of
// offsetLevel cannot return, and later calls get the cached value.
float EnvAHDSFR_c::sustainLevel() {
  if (sustainCache == -1.0f) {
    const Parameter_c* p = params();
    sustainCache = offsetLevel(p != nullptr ? p[kSLevel].scaled * 0.01f : 0.0f, 3);
  }
  return sustainCache;
}

float EnvAHDSFR_c::fallValue() const {
  const Parameter_c* p = params();
  if (p == nullptr) return 0.0f;
  return p[kSync].value != 0 ? p[kFSync].scaled : p[kFTime].scaled;
}

float EnvAHDSFR_c::curveOf(int32_t s) const {
  const Parameter_c* p = params();
  if (p == nullptr) return 1.0f;
  switch (s) {
    case kAttack: return p[kACurve].scaled;
    case kDecay: return p[kDCurve].scaled;
    case kSustain: return p[kFCurve].scaled;
    case kRelease: return p[kRCurve].scaled;
    default: return 1.0f;
  }
}

float EnvAHDSFR_c::stageTargetOf(int32_t s) {
  switch (s) {
    case kAttack:
    case kHold: return 1.0f;
    case kDecay: return sustainLevel();
    case kSustain: {
      const float f = fallValue();
      if (f > 0.0f) return 1.0f;
      if (f < 0.0f) return 0.0f;
      return sustainLevel();
    }
    default: return 0.0f;
  }
}

namespace {
// The envelope's time law: t x 64^(modulation), limited to 0..longest.
double modulatedTime(double t, float modulation, double longest) {
  // 64^0.5 is 8, so modulation of +0.5 turns 1 s into 8 s and -0.5 turns it into 0.125 s.
  t *= std::pow(64.0, static_cast<double>(modulation));
  if (!(t > 0.0)) return 0.0;
  return t > longest ? longest : t;
}
}  // namespace

void EnvAHDSFR_c::scaleTime(float* time, int32_t input, float) {
  if (time == nullptr) return;
  *time = static_cast<float>(modulatedTime(static_cast<double>(*time), getModInput(input), 300.0));
}

double EnvAHDSFR_c::modulatedSamples(const Parameter_c& p, double rate, double scale, int32_t input) const {
  return modulatedTime(timeSamples(p, rate, scale), getModInput(input), 300.0 * rate);
}

int32_t EnvAHDSFR_c::stageLength(int32_t s) {
  const Parameter_c* p = params();
  const double rate = modulatorRate();
  if (p == nullptr || !(rate > 0.0) || s < 0) return 0;
  if (s > kRelease) return kEndlessCount;
  // Counted in samples from the stored integers, so whole-sample times are not cut one short.
  double samples = 0.0;
  if (p[kSync].value != 0) {
    static const int kSyncParam[5] = {kASync, kHSync, kDSync, kFSync, kRSync};
    // A sixteenth lasts 15 / BPM seconds, 0.125 s at 120. Synced times take no key, velocity or
    // modulation scaling, and the sign of "F Sync" gives only the direction.
    samples = std::fabs(timeSamples(p[kSyncParam[s]], rate, 15.0 * CurrentTempo::reciprocal()));
    if (s == kSustain && samples == 0.0 && noteOffAccepted) samples = kHoldSeconds * rate;
  } else {
    switch (s) {
      case kAttack:
        samples = modulatedSamples(p[kATime], rate, static_cast<double>(keyScale) * velocityScale, 0);
        break;
      case kHold:
        samples = modulatedSamples(p[kHTime], rate, keyScale, 1);
        break;
      case kDecay:
        samples = modulatedSamples(p[kDTime], rate, keyScale, 2);
        break;
      case kSustain: {
        // "F Time" is in hundredths: 10.01 s - |F| is 1001 - |stored| hundredths.
        const double f = std::fabs(static_cast<double>(p[kFTime].value));
        // A larger |F| is faster: stored 1000 gives 0.01 s and stored 1 gives 10 s, before key
        // scaling. Zero holds until note off, or makes the stage empty when note off is ignored,
        // so that the envelope goes on to its release by itself.
        samples = f != 0.0 ? (1001.0 - f) * rate * keyScale / 100.0 : (noteOffAccepted ? kHoldSeconds * rate : 0.0);
        break;
      }
      default:
        if (endlessRelease && p[kRTime].value == kEndlessReleaseMax) {
          samples = kEndlessReleaseSeconds * rate;
        } else {
          samples = modulatedSamples(p[kRTime], rate, keyScale, 4);
        }
        break;
    }
  }
  samples = std::trunc(samples);
  // Less than one sample, or NaN, makes the stage empty, and enterStage passes over it.
  if (!(samples >= 1.0)) return 0;
  if (samples > 2147483647.0) return kEndlessCount;
  return static_cast<int32_t>(samples);
}

void EnvAHDSFR_c::finish() {
  stage = kDone;
  finished = true;
  writeAll(0.0f, 0.0f, kEndlessCount);
}

void EnvAHDSFR_c::enterStage(int32_t s) {
  if (!bound || params() == nullptr || s < kAttack || s > kRelease) return;
  sustainLevel();
  const float start = *outValue;
  stage = s;
  bool jump = false;
  while (stage < kDone) {
    // A silent sustain that will not rise has nothing left to play, so the envelope ends here
    // instead of holding at 0.
    if (stage == kSustain && std::fabs(*outValue) < 0.0001f && fallValue() <= 0.0f) break;
    // splitCurvedSegment plans from the current output, so the output is lifted to 1.0 for the
    // plan; jumpToLevel afterwards enters that plan at the level saved in start.
    if (stage == kRelease && releaseFromFull) {
      *outValue = 1.0f;
      jump = true;
    }
    const float target = stageTargetOf(stage);
    stageTarget = target;
    const int32_t length = stageLength(stage);
    if (length > 0) {
      if (stage == kSustain && fallValue() == 0.0f) *outValue = target;
      float inc = 0.0f;
      int32_t n = length;
      // Without a 12.5 ms step the stage runs as one straight line.
      inc = (target - *outValue) / static_cast<float>(length);
      // Drops the previous stage's plan: splitCurvedSegment may return without making one, and
      // nextSegment would then play old segments.
      segmentCount = 0;
      segmentIndex = 0;
      splitCurvedSegment(target, length, curveOf(stage), &inc, &n);
      writeSegment(inc, n);
      if (jump) jumpToLevel(1.0f, start);
      return;
    }
    *outValue = target;
    ++stage;
  }
  finish();
}

void EnvAHDSFR_c::nextSegment() {
  if (!bound) return;
  if (stage < 90 && advanceSegment()) return;
  if (stage == kSustain && noteOffAccepted) {
    *outIncrement = 0.0f;
    *outCount = kEndlessCount;
    // Summed increments end only near their target, so 0.5 decides which end was reached: a
    // finished rise is set to exactly 1.0 and held, a finished fall ends the envelope.
    if (std::fabs(*outValue) >= 0.5f) *outValue = 1.0f;
    else finish();
    return;
  }
  // Sets the exact target so that rounding does not carry over into the next stage. A sustain with
  // note off ignored also passes this way to the release.
  if (stage >= kAttack && stage <= kSustain) {
    *outValue = stageTargetOf(stage);
    releaseFromFull = false;  // reaching the release this way is never an early release
    enterStage(stage + 1);
    return;
  }
  finish();
}
