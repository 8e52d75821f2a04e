#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "DelayEffectRig.h"

namespace delay_effects_impulse_test {

namespace {

using fxtest::EffectDriver;

struct Echo {
  int channel;
  double delay;  // samples after the impulse; a fraction splits the echo over two samples
  double gain;
};

struct ImpulseCase {
  const char* what;
  const char* kind;
  float rate;
  std::vector<std::pair<int, int32_t>> settings;
  std::vector<std::pair<int, float>> inputs;  // modulation inputs held at a value
  float impulseL, impulseR;
  std::vector<Echo> echoes;
  double tolerance;
};

std::unique_ptr<VariatorInst_c> makeKind(const char* kind) {
  for (const auto& k : fxtest::delayEffectKinds())
    if (std::string(k.name) == kind) return k.make();
  return nullptr;
}

// Delays of the one-line chorus taps at 2.00 ms and the default spread of 30 %: each heard
// 8 samples behind its target.
const double kChorusT = 44100.0 * 0.001 * 2.0;
const double kChorusAB = kChorusT + 8.0;
const double kChorusC = kChorusT * (1.0 + 1.11 * 0.3) + 8.0;
const double kChorusD = kChorusT * (1.0 - 0.91 * 0.3) + 8.0;

const std::vector<ImpulseCase>& impulseCases() {
  using C1 = Chorus6_c;
  using Md = DelayMd6_c;
  using PP = DelayPP6_c;
  using St = DelaySt6_c;
  using Fl = Flanger6_c;
  static const std::vector<ImpulseCase> cases = {
      {"stereo delay L 100 ms, R 250 ms: 20480 Hz low-pass and 8 Hz high-pass in the tap", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 100}, {St::kSyncL, 3}, {St::kTimeR, 250}, {St::kSyncR, 3}, {St::kFeedback, 0}, {St::kWet, 100}},
       {}, 1.0f, 1.0f, {{0, 4410, 0.96704}, {1, 11025, 0.96704}}, 0.001},
      {"stereo delay at 48 kHz", "DELAY STEREO", 48000.0f,
       {{St::kTimeL, 100}, {St::kSyncL, 3}, {St::kTimeR, 250}, {St::kSyncR, 3}, {St::kFeedback, 0}, {St::kWet, 100}},
       {}, 1.0f, 1.0f, {{0, 4800, 0.89382}, {1, 12000, 0.89382}}, 0.001},
      {"stereo delay, Stereo -100 swaps the delayed channels", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 100}, {St::kSyncL, 3}, {St::kTimeR, 250}, {St::kSyncR, 3}, {St::kFeedback, 0}, {St::kWet, 100},
        {St::kStereo, -100}},
       {}, 1.0f, 1.0f, {{0, 11025, 0.96704}, {1, 4410, 0.96704}}, 0.001},
      {"stereo delay, left time input 0.2 doubles the left time (32^0.2)", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 100}, {St::kSyncL, 3}, {St::kTimeR, 250}, {St::kSyncR, 3}, {St::kFeedback, 0}, {St::kWet, 100}},
       {{St::kInTimeL, 0.2f}}, 1.0f, 1.0f, {{0, 8811.78, 0.96704}, {1, 11025, 0.96704}}, 0.01},  // the low-pass smears a split echo
      {"stereo delay, wet 50: full dry and full delayed signal", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 100}, {St::kSyncL, 3}, {St::kTimeR, 100}, {St::kSyncR, 3}, {St::kFeedback, 0}, {St::kWet, 50}},
       {}, 1.0f, 1.0f, {{0, 0, 1.0}, {1, 0, 1.0}, {0, 4410, 0.96704}, {1, 4410, 0.96704}}, 0.001},
      // Both sides lose the same level per second: the shorter right line repeats twice as
      // often at feedback^(100/200).
      {"stereo delay, Feedback Link with the left line the longer", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 200}, {St::kSyncL, 3}, {St::kTimeR, 100}, {St::kSyncR, 3}, {St::kFeedback, 50}, {St::kWet, 100}},
       {}, 1.0f, 1.0f,
       {{0, 8820, 0.96704}, {0, 17640, 0.96704 * 0.5}, {1, 4410, 0.96704}, {1, 8820, 0.96704 * 0.70711},
        {1, 13230, 0.96704 * 0.5}, {1, 17640, 0.96704 * 0.35355}},
       0.002},
      {"stereo delay, Feedback Link off: each side repeats at the feedback", "DELAY STEREO", 44100.0f,
       {{St::kTimeL, 200}, {St::kSyncL, 3}, {St::kTimeR, 100}, {St::kSyncR, 3}, {St::kFeedback, 50}, {St::kWet, 100},
        {St::kFeedbackLink, 0}},
       {}, 1.0f, 1.0f,
       {{0, 8820, 0.96704}, {0, 17640, 0.96704 * 0.5}, {1, 4410, 0.96704}, {1, 8820, 0.96704 * 0.5},
        {1, 13230, 0.96704 * 0.25}, {1, 17640, 0.96704 * 0.125}},
       0.002},
      {"modulated delay 100 ms, depth 0, feedback 0", "DELAY (MOD)", 44100.0f,
       {{Md::kTime, 1000}, {Md::kDelaySync, 3}, {Md::kWet, 100}},
       {}, 1.0f, 1.0f, {{0, 4410, 0.96796}, {1, 4410, 0.96796}}, 0.001},
      {"modulated delay, feedback 50: each repeat filtered again", "DELAY (MOD)", 44100.0f,
       {{Md::kTime, 1000}, {Md::kDelaySync, 3}, {Md::kWet, 100}, {Md::kFeed, 50}},
       {}, 1.0f, 0.0f, {{0, 4410, 0.96796}, {0, 8820, 0.46847}, {0, 13230, 0.22673}}, 0.003},
      {"modulated delay, feedback input -2 silences the repeats", "DELAY (MOD)", 44100.0f,
       {{Md::kTime, 1000}, {Md::kDelaySync, 3}, {Md::kWet, 100}, {Md::kFeed, 50}},
       {{Md::kInFeedback, -2.0f}}, 1.0f, 0.0f, {{0, 4410, 0.96796}}, 0.001},
      {"ping-pong 10/50/100 ms, default pans, balance 100, feedback 50", "DELAY PING PONG", 44100.0f,
       {{PP::kTimeCenter, 10}, {PP::kSyncCenter, 3}, {PP::kTimeLeft, 50}, {PP::kSyncLeft, 3}, {PP::kTimeRight, 100},
        {PP::kSyncRight, 3}, {PP::kBalance, 100}, {PP::kFeedback, 50}, {PP::kWet, 100}},
       {}, 1.0f, 1.0f,
       {{0, 2646, 1.0}, {1, 7056, 1.0}, {0, 9261, 0.5}, {1, 13671, 0.5}, {0, 15876, 0.25}, {1, 20286, 0.25}}, 0.001},
      {"ping-pong, feedback intermediate: each pass attenuated", "DELAY PING PONG", 44100.0f,
       {{PP::kTimeCenter, 10}, {PP::kSyncCenter, 3}, {PP::kTimeLeft, 50}, {PP::kSyncLeft, 3}, {PP::kTimeRight, 100},
        {PP::kSyncRight, 3}, {PP::kBalance, 100}, {PP::kFeedback, 50}, {PP::kWet, 100}, {PP::kFeedbackIntermediate, 1}},
       {}, 1.0f, 1.0f, {{0, 2646, 1.0}, {1, 7056, 0.5}, {0, 9261, 0.25}, {1, 13671, 0.125}}, 0.001},
      {"ping-pong, balance 0: the stereo pre-delay, each side its own input", "DELAY PING PONG", 44100.0f,
       {{PP::kTimeCenter, 10}, {PP::kSyncCenter, 3}, {PP::kTimeLeft, 50}, {PP::kSyncLeft, 3}, {PP::kTimeRight, 100},
        {PP::kSyncRight, 3}, {PP::kBalance, 0}, {PP::kFeedback, 0}, {PP::kWet, 100}},
       {}, 1.0f, 0.5f, {{0, 441, 1.0}, {1, 441, 0.5}}, 0.001},
      {"ping-pong, pans at the centre split each tap", "DELAY PING PONG", 44100.0f,
       {{PP::kTimeCenter, 10}, {PP::kSyncCenter, 3}, {PP::kTimeLeft, 50}, {PP::kSyncLeft, 3}, {PP::kTimeRight, 100},
        {PP::kSyncRight, 3}, {PP::kBalance, 100}, {PP::kFeedback, 0}, {PP::kWet, 100}, {PP::kPanLeft, 0},
        {PP::kPanRight, 0}},
       {}, 1.0f, 1.0f, {{0, 2646, 0.5}, {1, 2646, 0.5}, {0, 7056, 0.5}, {1, 7056, 0.5}}, 0.001},
      {"flanger 1.00 ms, time depth 0, wet 100", "FLANGER", 44100.0f,
       {{Fl::kTime, 100}, {Fl::kTimeDepth, 0}, {Fl::kFeed, 0}, {Fl::kWet, 100}},
       {}, 1.0f, 1.0f, {{0, 52.1, 0.975}, {1, 52.1, 0.975}}, 0.001},
      {"flanger, Invert Feed+Wet turns the wet signal over", "FLANGER", 44100.0f,
       {{Fl::kTime, 100}, {Fl::kTimeDepth, 0}, {Fl::kFeed, 0}, {Fl::kWet, 100}, {Fl::kInvert, 1}},
       {}, 1.0f, 1.0f, {{0, 52.1, -1.0}, {1, 52.1, -1.0}}, 0.001},
      {"flanger, feedback 300: each repeat split again and scaled by 0.3 x 0.975", "FLANGER", 44100.0f,
       {{Fl::kTime, 100}, {Fl::kTimeDepth, 0}, {Fl::kFeed, 300}, {Fl::kWet, 100}},
       {}, 1.0f, 0.0f,
       {{0, 52.1, 0.975}, {0, 104, 0.81 * 0.2851875}, {0, 105, 0.18 * 0.2851875}, {0, 156, 0.729 * 0.0834173}},
       0.001},
      {"chorus 1, taps A..D where the LFOs stand still", "CHORUS 1", 44100.0f,
       {{C1::kTime, 200}, {C1::kSpeed, 20}, {C1::kWet, 100}},
       {{C1::kInRate, -2.0f}}, 1.0f, 1.0f,
       {{0, kChorusAB, 0.55}, {0, kChorusC, 0.55}, {1, kChorusAB, 0.55}, {1, kChorusD, 0.55}}, 0.008},
      {"chorus 1, wet 30: dry 0.7, each tap (1 - 0.45 x 0.3) x 0.3", "CHORUS 1", 44100.0f,
       {{C1::kTime, 200}, {C1::kSpeed, 20}, {C1::kWet, 30}},
       {{C1::kInRate, -2.0f}}, 1.0f, 1.0f,
       {{0, 0, 0.7}, {1, 0, 0.7}, {0, kChorusAB, 0.2595}, {0, kChorusC, 0.2595}, {1, kChorusAB, 0.2595},
        {1, kChorusD, 0.2595}},
       0.008},
      {"chorus 1, pan -100 sends the whole wet share (times 2) left", "CHORUS 1", 44100.0f,
       {{C1::kTime, 200}, {C1::kSpeed, 20}, {C1::kWet, 100}, {C1::kPan, -100}},
       {{C1::kInRate, -2.0f}}, 1.0f, 1.0f, {{0, kChorusAB, 1.1}, {0, kChorusC, 1.1}}, 0.008},
      {"chorus 2, all four taps together, stereo 100 keeps the sides apart", "CHORUS 2", 44100.0f,
       {{Chorus6_c::k2Time, 200}, {Chorus6_c::k2Speed, 20}, {Chorus6_c::k2Wet, 100}},
       {{C1::kInRate, -2.0f}}, 1.0f, 0.0f, {{0, 52.1, 1.2}}, 0.008},
      {"chorus 2, stereo 0 gives both sides the same mix", "CHORUS 2", 44100.0f,
       {{Chorus6_c::k2Time, 200}, {Chorus6_c::k2Speed, 20}, {Chorus6_c::k2Wet, 100}, {Chorus6_c::k2Stereo, 0}},
       {{C1::kInRate, -2.0f}}, 1.0f, 0.0f, {{0, 52.1, 0.6}, {1, 52.1, 0.6}}, 0.008},
  };
  return cases;
}

// After a reset and a second of silence (the chorus LFOs, slowed a thousandfold, still creep
// by 2e-5 cycles in that second, hence the wider tolerance of those rows), with sync off: where each echo lands and how loud,
// and nothing louder than 0.04 anywhere else.
TEST(DelayEffectImpulses, EchoesWhereTheFormulasPutThem) {
  static float held[8][64];
  for (const ImpulseCase& c : impulseCases()) {
    SCOPED_TRACE(c.what);
    EffectDriver d;
    d.make(makeKind(c.kind), c.rate);
    for (auto [i, v] : c.settings) d.set(i, v);
    for (size_t k = 0; k < c.inputs.size(); ++k) {
      for (float& x : held[k]) x = c.inputs[k].second;
      d.fx->connectModInput(c.inputs[k].first, held[k]);
    }
    d.fx->reset();
    d.silence(44100);
    double last = 0.0;
    for (const Echo& e : c.echoes) last = std::max(last, e.delay);
    const size_t n = size_t(last) + 200;
    std::vector<float> l(n, 0.0f), r(n, 0.0f);
    l[0] = c.impulseL;
    r[0] = c.impulseR;
    const auto out = d.run(l, r);
    std::vector<bool> expected[2] = {std::vector<bool>(n, false), std::vector<bool>(n, false)};
    for (const Echo& e : c.echoes) {
      const std::vector<float>& y = e.channel == 0 ? out.first : out.second;
      const size_t i = size_t(std::floor(e.delay));
      const double f = e.delay - double(i);
      EXPECT_NEAR(y[i], e.gain * (1.0 - f), c.tolerance) << "channel " << e.channel << " at " << e.delay;
      if (f > 1e-6) {
        EXPECT_NEAR(y[i + 1], e.gain * f, c.tolerance) << "channel " << e.channel << " at " << e.delay;
      }
      for (size_t k = i > 0 ? i - 1 : 0; k <= i + 2 && k < n; ++k) expected[e.channel][k] = true;
    }
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float>& y = ch == 0 ? out.first : out.second;
      for (size_t k = 0; k < n; ++k)
        if (!expected[ch][k]) {
          ASSERT_LT(std::fabs(y[k]), 0.04) << "channel " << ch << " at " << k;
        }
    }
  }
}

// The delay each side hears of an impulse: the centre of the samples it comes out as.
double heardDelay(const std::vector<float>& y, size_t from, size_t to) {
  double sum = 0.0, weighted = 0.0;
  for (size_t i = from; i < to && i < y.size(); ++i) {
    const double a = std::fabs(double(y[i]));
    sum += a;
    weighted += a * double(i - from);
  }
  return sum > 0.0 ? weighted / sum : -1.0;
}

// "Stereo" 100 puts the right LFO half a cycle behind the left: while the left delay sweeps
// up the right sweeps down, so the two delays always add up to twice the base; at 0 they
// sweep together.
TEST(DelayEffectImpulses, FlangerStereoSetsTheRightSweepHalfACycleApart) {
  for (int stereo : {100, 0}) {
    SCOPED_TRACE(stereo);
    EffectDriver d;
    d.make(makeKind("FLANGER"));
    d.set(Flanger6_c::kTime, 500);        // 5.00 ms: 220.5 samples
    d.set(Flanger6_c::kTimeDepth, 500);   // 0.5
    d.set(Flanger6_c::kModRate, 2000);    // 2 Hz
    d.set(Flanger6_c::kFrequency, -13);   // free
    d.set(Flanger6_c::kFeed, 0);
    d.set(Flanger6_c::kWet, 100);
    d.set(Flanger6_c::kStereo, stereo);
    d.fx->reset();
    d.silence(4410);
    // An impulse every 1000 samples for a second, on both sides.
    const size_t period = 1000, n = 44000;
    std::vector<float> x(n, 0.0f);
    for (size_t i = 0; i < n; i += period) x[i] = 1.0f;
    const auto out = d.run(x, x);
    double lowest = 1e9, highest = 0.0;
    int apart = 0;
    for (size_t i = 0; i + period <= n; i += period) {
      const double l = heardDelay(out.first, i, i + period), r = heardDelay(out.second, i, i + period);
      ASSERT_GT(l, 0.0);
      ASSERT_GT(r, 0.0);
      lowest = std::min(lowest, l);
      highest = std::max(highest, l);
      if (stereo == 100) {
        // Twice the base delay and the 8 samples each head lags its target (the centre of an
        // impulse heard while the delay turns lies a few samples off).
        EXPECT_NEAR(l + r, 2.0 * (220.5 + 8.0), 8.0) << i;
      } else {
        EXPECT_NEAR(l, r, 0.5) << i;
      }
      apart += std::fabs(l - r) > 20.0;
    }
    // The left delay sweeps over most of (1 -+ 0.5) x the base.
    EXPECT_GT(highest - lowest, 150.0);
    if (stereo == 100) {
      EXPECT_GT(apart, 30);
    }
  }
}

// The chorus's LFOs swing the tap delays: tap A between (1 -+ 0.66666) x the time, tap C by
// 0.75 of the time widened by the spread, each 8 samples behind its target.
TEST(DelayEffectImpulses, ChorusModulationDepthIsTheSpreadOfTheDelay) {
  EffectDriver d;
  d.make(std::make_unique<Chorus6_c>(false));
  d.set(Chorus6_c::kTime, 200);
  d.set(Chorus6_c::kSpeed, 4000);  // 4 Hz
  d.set(Chorus6_c::kSpeedSpread, 0);
  d.set(Chorus6_c::kTimeSpread, 0);
  d.fx->reset();
  auto* ch = static_cast<Chorus6_c*>(d.fx.get());
  double lo[4] = {1e9, 1e9, 1e9, 1e9}, hi[4] = {-1e9, -1e9, -1e9, -1e9};
  const std::vector<float> x(8, 0.1f);
  for (int b = 0; b < 44100 / 8; ++b) {  // one second, eight samples at a time
    d.run(x, x, 8);
    for (int t = 0; t < 4; ++t) {
      lo[t] = std::min(lo[t], ch->tapDistance(t));
      hi[t] = std::max(hi[t], ch->tapDistance(t));
    }
  }
  const double T = kChorusT;
  EXPECT_NEAR(lo[0], (1.0 - 0.66666) * T + 8.0, 0.3);
  EXPECT_NEAR(hi[0], (1.0 + 0.66666) * T + 8.0, 0.3);
  EXPECT_NEAR(hi[1] - lo[1], 2.0 * 0.66666 * T, 0.5);
  EXPECT_NEAR(hi[2] - lo[2], 2.0 * 0.75 * T, 0.5);
  EXPECT_NEAR(hi[3] - lo[3], 2.0 * 0.75 * T, 0.5);
}

}  // namespace

namespace {

// The one-pole coefficient of a cutoff at 44.1 kHz.
double onePole(double hz) { return 0.03 * pow32Approx(2.0 * std::clamp(octavePosition(hz), 0.0, 1.0) - 1.0); }
std::complex<double> zInv(double hz, int k = 1) { return std::polar(1.0, -2.0 * 3.14159265358979 * hz * k / 44100.0); }
double lowPassGain(double c, double hz) { return std::abs(c / (1.0 - (1.0 - c) * zInv(hz))); }

struct ToneCase {
  const char* what;
  const char* kind;
  std::vector<std::pair<int, int32_t>> settings;
  double hz;
  double gain;  // output level over input level, left channel
  double toleranceDb;
};

// Sines through the effects after they settle: the flanger's comb (a notch where the 52.1
// samples are half a period), the low-pass of the stereo delay's tap and of the modulated
// delay's line input.
TEST(DelayEffectImpulses, ToneResponses) {
  using St = DelaySt6_c;
  using Md = DelayMd6_c;
  using Fl = Flanger6_c;
  auto comb = [](double hz) {
    return std::abs(0.5 + 0.4875 * (0.9 * zInv(hz, 52) + 0.1 * zInv(hz, 53)));
  };
  const double notch = 44100.0 / (2.0 * 52.1);
  const std::vector<std::pair<int, int32_t>> flanger = {
      {Fl::kTime, 100}, {Fl::kTimeDepth, 0}, {Fl::kFeed, 0}, {Fl::kWet, 50}, {Fl::kInvert, 0}};
  const std::vector<std::pair<int, int32_t>> stereo = {
      {St::kTimeL, 10}, {St::kSyncL, 3}, {St::kTimeR, 10}, {St::kSyncR, 3}, {St::kFeedback, 0}, {St::kWet, 100},
      {St::kCutLo, 1000}};
  const std::vector<std::pair<int, int32_t>> modulated = {
      {Md::kTime, 100}, {Md::kDelaySync, 3}, {Md::kWet, 100}, {Md::kCutLo, 2000}};
  const double hp8 = onePole(8.0), hp10 = onePole(10.0);
  auto tapHighPass = [&](double c, double hz) {  // y - m with m following y
    return std::abs((1.0 - c) * (1.0 - zInv(hz)) / (1.0 - (1.0 - c) * zInv(hz)));
  };
  auto inputHighPass = [&](double c, double hz) {  // u - m with m following by c x (u - m)
    return std::abs((1.0 - zInv(hz)) / (1.0 - (1.0 - c) * zInv(hz)));
  };
  const ToneCase cases[] = {
      {"flanger comb notch", "FLANGER", flanger, notch, comb(notch), 0.5},
      {"flanger comb peak", "FLANGER", flanger, 2.0 * notch, comb(2.0 * notch), 0.05},
      {"flanger comb between", "FLANGER", flanger, 1.5 * notch, comb(1.5 * notch), 0.05},
      {"stereo delay low-pass, 100 Hz", "DELAY STEREO", stereo, 100.0,
       lowPassGain(onePole(1000.0), 100.0) * tapHighPass(hp8, 100.0), 0.05},
      {"stereo delay low-pass, 2 kHz", "DELAY STEREO", stereo, 2000.0,
       lowPassGain(onePole(1000.0), 2000.0) * tapHighPass(hp8, 2000.0), 0.05},
      {"stereo delay low-pass, 10 kHz", "DELAY STEREO", stereo, 10000.0,
       lowPassGain(onePole(1000.0), 10000.0) * tapHighPass(hp8, 10000.0), 0.05},
      {"modulated delay low-pass, 5 kHz", "DELAY (MOD)", modulated, 5000.0,
       lowPassGain(onePole(2000.0), 5000.0) * inputHighPass(hp10, 5000.0), 0.05},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDriver d;
    d.make(makeKind(c.kind));
    for (auto [i, v] : c.settings) d.set(i, v);
    d.fx->reset();
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(2.0 * 3.14159265358979 * c.hz * double(i) / 44100.0));
    const auto out = d.run(x, x);
    const double measured = fxtest::rms(out.first, x.size() / 2) / fxtest::rms(x, x.size() / 2);
    EXPECT_NEAR(fxtest::toDb(measured), fxtest::toDb(c.gain), c.toleranceDb) << measured << " vs " << c.gain;
  }
}

}  // namespace

}  // namespace delay_effects_impulse_test
