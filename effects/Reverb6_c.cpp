/*
 * Builds a decaying stereo tail from the mono sum of the input: a predelay feeds parallel combs,
 * whose left and right sums pass through allpasses in series and join the dry signal. update()
 * stores the parameters in atomics, controlTick() combines them with the modulation inputs, and
 * controlUpdate() passes the results to the combs and steers the predelay's read speed for
 * processRun(). The rings come from allocateLineMemory(), and updateActive() lets the effect run
 * only once they all exist.
 */
#include "effects/Reverb6_c.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/EffectParamRow.h"

namespace {

constexpr const char* kOffOn = "OffOn ";

// The rows stand in the order of the Param enum, because update() reads the values by those
// indexes.
constexpr EffectParamRow kRows[Reverb6_c::kParamCount] = {
    {ParamType::Integer, "Version", "", 200, 9900, 200, 2, 0.0f, nullptr, 0},
    {ParamType::OnOff, "OffOn", "", 0, 1, 1, 3, 0.0f, kOffOn, 0},
    {ParamType::Integer, "Unused", "%", -1, 100, -1, 2, 0.0f, nullptr, 0},
    {ParamType::Integer, "RevTime", "s", 1, 500, 25, 1, 2.0f, nullptr, 0},
    {ParamType::Integer, "Damping ", "%", 0, 95, 15, 2, 0.0f, nullptr, 0},
    {ParamType::Integer, "Predelay", "s", 0, 300, 25, 0, 0.0f, nullptr, 0},  // milliseconds
    {ParamType::Integer, "Unused Wet", "%", 0, 200, 25, 0, 0.0f, nullptr, 0},
    {ParamType::Enumeration, "Frequency", "Notes", 9, 18, 9, 5, 0.0f,
     " Off  1/8  1/8T1/16*1/16 1/16T1/32*1/32 1/32T 1/64", 0},
    {ParamType::OnOff, "Modulation On/Off", "", 0, 1, 0, 3, 0.0f, kOffOn, 0},
    {ParamType::Integer, "Diffusors", "", 2, 6, 4, 0, 0.0f, nullptr, 0},
    {ParamType::Integer, "Mod Depth", "", 3, 20, 10, 0, 0.0f, nullptr, 0},
    {ParamType::Integer, "Wet", "%", 0, 100, 25, 0, 0.0f, nullptr, 0},
};

struct CombSetup {
  int32_t length;
  float modHz;
};
// Entries k and k + 8 differ by 23 or 24 samples, and kCombOrder sends them to opposite sums: 1116
// goes left, 1139 right. This keeps the two channels from ringing alike.
constexpr CombSetup kCombSetup[Reverb6_c::kCombs] = {
    {1116, 1.8759199f}, {1211, 1.8258f},  {1277, 1.78284f},   {1379, 1.6969199f}, {1422, 1.63964f},  {1514, 1.5179199f},
    {1557, 1.4821199f}, {1641, 1.41768f}, {1139, 1.8687599f}, {1188, 1.80432f},   {1300, 1.76136f},  {1356, 1.7040801f},
    {1445, 1.611f},     {1491, 1.53224f}, {1580, 1.43916f},   {1617, 1.42484f},
};
// The first six serve the left channel and the last six the right; processRun() uses the first two
// to six of each group.
constexpr int32_t kAllpassLengths[Reverb6_c::kAllpasses] = {556, 467, 341, 246, 193, 316, 579, 441, 364, 225, 216, 293};

// The combs in the order they run; the first of each pair feeds the left sum.
constexpr int kCombOrder[Reverb6_c::kCombs] = {0, 8, 1, 9, 10, 2, 11, 3, 12, 4, 13, 5, 14, 6, 15, 7};

// Rounds to the nearest sample: 1116 at 48000 Hz is 1214.7 and becomes 1215.
int32_t scaledLength(float rate, int32_t base) {
  const float perSample = 1.0f / 44100.0f;
  return static_cast<int32_t>(rate * perSample * static_cast<float>(base) + 0.5f);
}

}  // namespace

// ---- comb --------------------------------------------------------------------------------

void Reverb6_c::Comb::run(const float* u, float* sum, int count, bool modulated) {
  // Runs are short (at most 8 samples): the comb's state stays in registers through them.
  for (int i = 0; i < count; ++i) sum[i] += process(u[i], modulated);
}

// ---- lifecycle ---------------------------------------------------------------------------

Reverb6_c::Reverb6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
  for (int k = 0; k < kCombs; ++k) {
    Comb& c = combs[k];
    c.baseLength = c.length = kCombSetup[k].length;
    c.modFrequency = kCombSetup[k].modHz;
    c.modDepth = 16;
    // One cycle takes the offset up to the depth and back, twice the depth in samples, hence the
    // factor 2. The first comb moves by about 0.00136 samples per sample.
    c.modIncrement = 16.0f * c.modFrequency * 2.0f / 44100.0f;
  }
  for (int k = 0; k < kAllpasses; ++k) allpasses[k].baseLength = allpasses[k].length = kAllpassLengths[k];
  setHoldsLines(true);  // constructed disabled: no rings until a slot selects it
  Part_c::setSampleRate(44100.0f);
  linkParametersInverted(0, kPredelay, kFrequency);
}

Reverb6_c::~Reverb6_c() { freeLineMemory(); }

void Reverb6_c::declareParameters(ParaSet_c** slot, int copies) {
  declareEffectParameters(*this, slot, copies, kRows, kParamCount);
}

void Reverb6_c::enable() {
  // Fresh lines: the predelay read starts at its target instead of gliding from index 0. Set
  // before the lines are made active, so the audio thread sees it with them.
  resetPending = true;
  VariatorInst_c::enable();
}

// One missing ring counts as no memory at all, so a partly failed allocation leaves the reverb
// inactive.
bool Reverb6_c::hasMemory() const {
  if (predelay == nullptr) return false;
  for (const Comb& c : combs)
    if (c.ring == nullptr) return false;
  for (const Allpass& a : allpasses)
    if (a.ring == nullptr) return false;
  return true;
}

// The result depends on the rings, so it has to be worked out again after they are allocated.
void Reverb6_c::updateActive(int) {
  active = paraSet != nullptr && paraSet->getCopy(0) != nullptr && sampleRate > 11000.0f && hasMemory();
}

void Reverb6_c::reset() {
  PartGroup_c::reset();
  if (hasMemory()) clearBuffers();
}

// Overwrites the ring pointers without freeing them, so freeLineMemory() must come first if rings
// exist. On failure it returns false and leaves the rings it did get in place for
// freeLineMemory().
bool Reverb6_c::allocateLineMemory(float rate) {
  const float r = std::max(rate, 11025.0f);
  bool ok = true;
  for (Comb& c : combs) {
    c.rate = r;
    c.length = std::max(scaledLength(r, c.baseLength), 1);
    // A position kept from a longer ring would index past the end of the new one.
    if (c.position >= c.length) c.position = 0;
    c.ring = allocFloatBuffer(c.length);
    c.modIncrement = static_cast<float>(c.modDepth) * c.modFrequency * 2.0f / r;
    ok = ok && c.ring != nullptr;
  }
  for (Allpass& a : allpasses) {
    a.rate = r;
    a.length = std::max(scaledLength(r, a.baseLength), 1);
    if (a.position >= a.length) a.position = 0;
    a.ring = allocFloatBuffer(a.length);
    ok = ok && a.ring != nullptr;
  }
  // The size is rounded up to a power of two so that a mask can wrap the indexes. At 48000 Hz,
  // 14400 samples are wanted, the ring gets 16384 and predelayMax is 8176.
  const int32_t wanted = static_cast<int32_t>(r * 0.3f);
  int32_t s = 1;
  while (s < wanted) s <<= 1;
  ringSize = s;
  mask = static_cast<uint32_t>(s - 1);
  predelayMax = static_cast<float>(s / 2 - 16);
  predelay = allocFloatBuffer(s);
  return ok && predelay != nullptr;
}

void Reverb6_c::freeLineMemory() {
  // Cleared before any ring goes, since processing relies on the rings while the effect is active.
  active = false;
  for (Comb& c : combs) {
    freeFloatBuffer(c.ring);
    c.ring = nullptr;
  }
  for (Allpass& a : allpasses) {
    freeFloatBuffer(a.ring);
    a.ring = nullptr;
  }
  freeFloatBuffer(predelay);
  predelay = nullptr;
}

void Reverb6_c::clearBuffers() {
  if (!hasMemory()) return;
  // Zero bits are 0.0f: whole blocks at once (every program load restarts the reverb).
  const auto clear = [](float* ring, int32_t length) {
    if (ring != nullptr && length > 0) std::memset(ring, 0, sizeof(float) * static_cast<size_t>(length));
  };
  if (linesMayHoldSound()) {
    for (Comb& c : combs) clear(c.ring, c.length);
    for (Allpass& a : allpasses) clear(a.ring, a.length);
    clear(predelay, ringSize);
  }
  linesNowClear();
  // A comb's damping filter feeds back into its ring: left holding the last sound, it would
  // play that sound's tail on into the cleared rings.
  for (Comb& c : combs) c.filter = 0.0f;
  // Starting a whole ring ahead keeps the wanted read position, write minus at most predelayMax,
  // above zero.
  write = ringSize;
  readPos = 0.0;
  speed = 1.0;
}

void Reverb6_c::resetState() {
  // Makes the next controlUpdate() put the read position straight on its target, with no glide
  // from the old one.
  resetPending = true;
  damping = 0.0f;
  exponent = 0.0f;
  target = 0.0f;
  wet.value = 0.0f;
  wetBlock = wetTarget.load();
}

// The depths are staggered across each half of the combs: a = 10 gives comb 0 and comb 8 a depth
// of 17, comb 7 and comb 15 a depth of 10. The increment scales with the depth, so each comb keeps
// its modulation frequency.
void Reverb6_c::setModDepth(int32_t a) {
  for (int k = 0; k < kCombs / 2; ++k) {
    for (Comb* c : {&combs[k], &combs[k + kCombs / 2]}) {
      c->modDepth = a + 7 - k;
      c->modIncrement = static_cast<float>(c->modDepth) * c->modFrequency * 2.0f / c->rate;
    }
  }
}

void Reverb6_c::update(int reason, int, int index) {
  const Parameter_c* v = paraSet != nullptr ? paraSet->getCopy(0) : nullptr;
  if (v == nullptr || !active.load()) return;
  // A refresh recomputes only the predelay, the one value here that can come from a note length.
  if (reason != UpdateRefresh) {
    wetTarget = scaledInRange(v[kWet]) * 0.01f;
    // This is the exponent to which controlUpdate() raises 0.001: 2 s gives 0.0145 and a comb
    // feedback of about 0.905.
    timeCoefficient = static_cast<float>(0.029 / static_cast<double>(scaledInRange(v[kRevTime])));
    dampingParameter = scaledInRange(v[kDamping]);
    modulationOn = valueInRange(v[kModulation]) != 0;
    const int32_t d = std::clamp(valueInRange(v[kDiffusors]), 2, kMaxDiffusors);
    diffusors = d;
    // More diffusers get less input: 2 give 0.025, 4 give 0.015 and 6 give 0.005. The half offsets
    // the adding of left and right in the predelay.
    gainIn = (0.07f - 0.01f * static_cast<float>(d)) * 0.5f;
    // The combs take a new depth at the next control tick, on the audio thread.
    if (index == -1 || index == kModDepth) modDepthParameter = valueInRange(v[kModDepth]);
  }
  if (index == -1 || index == kPredelay || index == kFrequency) {
    const int32_t p = delaySamples(v, kPredelay, kFrequency, static_cast<int32_t>(sampleRate * 0.3f));
    predelayLength = std::max(p, 8);
  }
}

// ---- signal ------------------------------------------------------------------------------

void Reverb6_c::controlTick() {
  const float i0 = nextModValue(kInWet);
  const float i1 = nextModValue(kInPredelay);
  const float i2 = nextModValue(kInRoomSize);
  const float i3 = nextModValue(kInDamp);
  wet.aim(std::clamp(i0 * 0.5f + wetBlock, 0.0f, 1.0f), kWetSlewLimit);
  const double p = static_cast<double>(predelayLength.load(std::memory_order_relaxed)) *
                   pow32Approx(std::clamp(static_cast<double>(i1), -2.0, 2.0));
  // The bounds come after the modulation, which can multiply the delay far beyond the ring. At
  // least one sample remains, so the target stays behind the write index.
  target = std::max(std::min(static_cast<float>(p), predelayMax), 1.0f);
  // +1 lengthens the reverb time about tenfold, -1 shortens it as much.
  const double room = pow16Approx(std::clamp(static_cast<double>(i2) * -0.833333, -1.0, 1.0));
  // The smallest exponent, 0.0005, gives a feedback of about 0.9965, so the combs decay at any
  // setting.
  exponent = std::max(static_cast<float>(room) * timeCoefficient.load(std::memory_order_relaxed), kMinFeedbackExponent);
  // Up to 0.95 the comb's filter still takes in 5% of new signal; at 1 it would hold its old value
  // and pass nothing on.
  damping = std::clamp(i3 * 0.475f + dampingParameter.load(std::memory_order_relaxed), 0.0f, 0.95f);
}

void Reverb6_c::controlUpdate(int) {
  const int32_t depth = modDepthParameter.load(std::memory_order_relaxed);
  // Applied only on a change, because setModDepth() makes every increment positive again and would
  // keep the triangle from running down.
  if (depth != modDepthApplied) {
    modDepthApplied = depth;
    setModDepth(depth);
  }
  // A comb loop of 0.029 s decays by 60 dB in the reverb time.
  const float fb = std::pow(0.001f, exponent);
  for (Comb& c : combs) {
    c.feedback = fb;
    c.damping = damping;
  }
  // Where the read position should be after the next 8 samples.
  const double c = static_cast<double>(write + 8) - static_cast<double>(target);
  if (resetPending) {
    resetPending = false;
    readPos = c - 8.0;
  }
  // Averages the old speed with the one that would reach c in 8 samples; on target that is 8 / 8 =
  // 1. If the delay grows from 1000 to 1100 samples, the result is (-11.5 + 1) / 2, limited to
  // 0.25: the read slows down but never stops or runs backwards.
  speed = std::clamp(((c - readPos) * 0.125 + speed) * 0.5, 0.25, 4.0);
}

void Reverb6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  const float g = gainIn.load(std::memory_order_relaxed);
  const int d = diffusors.load(std::memory_order_relaxed);
  const bool m = modulationOn.load(std::memory_order_relaxed);
  float u[kControlPeriod], dry[kControlPeriod], e[kControlPeriod];
  float sL[kControlPeriod] = {}, sR[kControlPeriod] = {};
  // The local arrays hold one control period, so a longer count must not get through.
  count = std::min(count, kControlPeriod);
  const float* l = inL;
  const float* r = inR;
  for (int k = 0; k < count; ++k) {
    dry[k] = sampleTick();
    // The wet share rises with the dry level: a factor of 1.3 at full dry, 0.75 without dry.
    e[k] = (0.75f + 0.55f * dry[k]) * wet.value;
    u[k] = readInterpolated(predelay, readPos, mask) * g;
    // write itself is never wrapped, only masked on access, so its distance to readPos stays a
    // plain subtraction.
    predelay[static_cast<uint64_t>(write) & mask] = l[k] + r[k];
    ++write;
    readPos += speed;
  }
  // Comb by comb over the run; each sum takes its combs in the same order as sample by sample.
  for (int j = 0; j < kCombs; j += 2) {
    combs[kCombOrder[j]].run(u, sL, count, m);
    combs[kCombOrder[j + 1]].run(u, sR, count, m);
  }
  for (int j = 0; j < d; ++j) {
    allpasses[j].run(sL, count);
    allpasses[j + kMaxDiffusors].run(sR, count);
  }
  for (int k = 0; k < count; ++k) {
    addSample(outL, dry[k] * l[k] + e[k] * sL[k]);
    addSample(outR, dry[k] * r[k] + e[k] * sR[k]);
  }
  inL += count;
  inR += count;
}

void Reverb6_c::advanceSilent(int n) { advanceSkeleton(n); }

// Moves both indexes as processRun() would but touches no ring, so the predelay distance and its
// glide carry on through silence.
void Reverb6_c::advanceRun(int count) {
  for (int k = 0; k < count; ++k) {
    sampleTick();
    ++write;
    readPos += speed;
  }
}

void Reverb6_c::afterBlock() {
  // The call takes two read positions and this reverb has one, so a local fills the second place.
  double unused = 0.0;
  rebaseReadPositions(ringSize, write, readPos, unused);
}
