/*
 * Checks the stage that halves the sample rate and takes the constant part out of the signal. A
 * small rig joins a 128-frame input bus, a 64-frame output bus and the stage: it opens both buses,
 * writes two input samples per output frame, processes, then reads the block back. Tests that
 * drive the buses by hand keep the order of begin, write and process, and leave out the write to
 * present silence. The others pin the parameter table, the limit set by a short input bus, and the
 * equality of joint and separate processing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <numbers>

#include "EffectRig.h"
#include "effects/Downsample_c.h"

namespace downsample_test {

namespace {

using fxtest::Bus;

// Feeds a signal given at the double rate through the stage for a number of host-rate
// frames, 64 per block; returns the left output.
class DownsampleRig {
public:
  explicit DownsampleRig(float rate) : in(128), out(64) { fxtest::setUp(ds, &in, &out, rate, nullptr); }
  std::vector<float> run(int frames, const std::function<float(int64_t)>& x) {
    std::vector<float> y;
    for (int done = 0; done < frames; done += 64) {
      // The last block may be short: 100 frames run as 64 and then 36, and the second block takes
      // 72 input samples.
      const int n = std::min(64, frames - done);
      std::vector<float> l(size_t(2 * n));
      for (int i = 0; i < 2 * n; ++i) l[size_t(i)] = x(position++);
      in.begin(2 * n);
      out.begin(n);
      in.write(l, l);
      ds.processBlock(n);
      const auto block = out.read(0, n);
      y.insert(y.end(), block.begin(), block.end());
    }
    return y;
  }
  // The buses stand before the stage, so they are constructed first and destroyed last, and the
  // pointers handed over in the constructor stay valid for its whole life.
  Bus in, out;
  Downsample_c ds;
  // Counts double-rate samples and is not reset between calls of run, so a second call continues
  // the signal's phase where the first one ended.
  int64_t position = 0;
};

TEST(Downsample, ParameterTableIsTheVersionRow) {
  Downsample_c ds;
  ParaSet_c* slot = nullptr;
  ds.declareParameters(&slot, 1);
  ASSERT_EQ(ds.getParaSet()->getCount(), 1);
  const Parameter_c* p = ds.getParameter(0, 0);
  EXPECT_STREQ(p->desc->name, "Version");
  EXPECT_EQ(p->type(), ParamType::Integer);
  EXPECT_EQ(p->desc->min, 200);
  EXPECT_EQ(p->desc->max, 9900);
  EXPECT_EQ(p->desc->defaultValue, 200);
  // Width is the number of decimals in the text: the stored 200 shows as 2.00.
  EXPECT_EQ(p->desc->width, 2);
  std::string text;
  ds.getDisplayText(0, 0, text);
  EXPECT_EQ(text, "2.00");
  EXPECT_EQ(ds.getId(), 0x56444F31);  // 'VDO1'
}

TEST(Downsample, ConstantInputSettlesAtZero) {
  DownsampleRig rig(44100.0f);
  const auto y = rig.run(44100, [](int64_t) { return 0.5f; });
  // In single precision the blocker's last steps fall below half a unit of its state: it
  // stops about 1.1e-5 short (-93 dB under the input).
  EXPECT_LT(std::fabs(y.back()), 2e-5);
  // Floats just under 0.5 lie 2^-25 apart, so a step below about 1.49e-8 is rounded away. Divided
  // by the coefficient 60/44100 that leaves about 1.1e-5, which the tolerance of 2e-5 covers.
  EXPECT_NEAR(rig.ds.dcState(0), 0.5f, 2e-5);
  EXPECT_NEAR(rig.ds.dcState(1), 0.5f, 2e-5);
  EXPECT_FLOAT_EQ(rig.ds.dcCoefficient(), 60.0f / 44100.0f);
}

TEST(Downsample, OneKilohertzPassesWithinATenthOfADecibel) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    DownsampleRig rig(rate);
    // The signal is sampled at twice the host rate, hence 2 * rate in the divisor: at 44100 Hz the
    // phase moves about 0.0712 radians per input sample.
    const double w = 2.0 * std::numbers::pi * 1000.0 / (2.0 * rate);
    const int frames = int(rate);
    const auto y = rig.run(frames, [w](int64_t k) { return float(std::sin(w * double(k))); });
    // The first half second is left out so that the settling of the filters does not count. A
    // full-scale sine has an RMS of sqrt(0.5), so the quotient is the gain.
    const double gainDb = fxtest::toDb(fxtest::rms(y, size_t(frames / 2)) / std::sqrt(0.5));
    EXPECT_NEAR(gainDb, 0.0, 0.1) << rate;
    RecordProperty("gain_db_" + std::to_string(int(rate)), std::to_string(gainDb));
  }
}

TEST(Downsample, AlternatingInputAtTwiceTheRateIsStronglyAttenuated) {
  for (float rate : {44100.0f, 96000.0f}) {
    DownsampleRig rig(rate);
    // This is the highest frequency the input can carry, 44.1 kHz for an 88.2 kHz input. Keeping
    // every second sample without a filter would turn it into a constant. Its RMS is 1, so the
    // level needs no scaling.
    const auto y = rig.run(8192, [](int64_t k) { return (k & 1) ? -1.0f : 1.0f; });
    const double levelDb = fxtest::toDb(fxtest::rms(y, 4096) / 1.0);
    EXPECT_LT(levelDb, -100.0) << rate;  // about -131 dB at 44.1 kHz, -108 dB at 96 kHz
    RecordProperty("alternating_db_" + std::to_string(int(rate)), std::to_string(levelDb));
  }
}

TEST(Downsample, SilentInputWithASettledBlockerLeavesTheBusEmpty) {
  DownsampleRig rig(44100.0f);
  // Both buses are opened but nothing is written, which is how an empty input looks to the stage.
  rig.in.begin(128);
  rig.out.begin(64);
  rig.ds.processBlock(64);
  EXPECT_EQ(rig.out.bus.content(), InBuffer2_c::Content::Empty);
  // A DC state above 1e-4 keeps the stage running on the cleared input until it decays.
  rig.run(4410, [](int64_t) { return 0.5f; });
  // Without a state above the threshold the next check would prove nothing, so the test stops here
  // if the blocker has not charged.
  ASSERT_GT(std::fabs(rig.ds.dcState(0)), 1e-4f);
  rig.in.begin(128);
  rig.out.begin(64);
  rig.ds.processBlock(64);
  EXPECT_EQ(rig.out.bus.content(), InBuffer2_c::Content::Stereo);
  int blocks = 0;
  // The block limit keeps a state that never decays from hanging the test; reaching it fails the
  // check after the loop.
  for (; blocks < 10000 && std::fabs(rig.ds.dcState(0)) > 1e-4f; ++blocks) {
    rig.in.begin(128);
    rig.out.begin(64);
    rig.ds.processBlock(64);
  }
  EXPECT_LT(blocks, 10000);
  // One more block is needed: the last one in the loop began with the state still above 1e-4 and
  // so still produced output.
  rig.in.begin(128);
  rig.out.begin(64);
  rig.ds.processBlock(64);
  EXPECT_EQ(rig.out.bus.content(), InBuffer2_c::Content::Empty);
}

// A block of no frames with a written input still marks the output as stereo, unlike a block whose
// input was never written, which leaves it empty.
TEST(Downsample, ZeroFramesCommitTheOutput) {
  DownsampleRig rig(44100.0f);
  rig.in.begin(0);
  rig.out.begin(0);
  rig.in.write(nullptr, nullptr, 0);
  rig.ds.processBlock(0);
  EXPECT_EQ(rig.out.bus.content(), InBuffer2_c::Content::Stereo);
}

TEST(Downsample, RateChangeKeepsTheStates) {
  DownsampleRig rig(44100.0f);
  // Charges the blocker first, so that the comparison after the rate change is made on a state
  // other than zero.
  rig.run(640, [](int64_t) { return 0.5f; });
  const float dc = rig.ds.dcState(0);
  rig.ds.setSampleRate(48000.0f);
  EXPECT_EQ(rig.ds.dcState(0), dc);
  EXPECT_FLOAT_EQ(rig.ds.dcCoefficient(), 60.0f / 48000.0f);
  rig.ds.setSampleRate(0.0f);  // ignored
  EXPECT_FLOAT_EQ(rig.ds.dcCoefficient(), 60.0f / 48000.0f);
  EXPECT_EQ(rig.ds.getSampleRate(), 48000.0f);
  // Starting a note clears the state, which the rate changes above had to leave alone.
  rig.ds.startNote(0, Note_c(), false);
  EXPECT_EQ(rig.ds.dcState(0), 0.0f);
}

TEST(Downsample, ShortInputBusLimitsTheFrames) {
  // An input bus of fewer than 2n frames is read only as far as it goes.
  Bus in(32), out(64);
  Downsample_c ds;
  fxtest::setUp(ds, &in, &out, 44100.0f, nullptr);
  in.begin(32);
  out.begin(64);
  in.write(std::vector<float>(32, 1.0f), std::vector<float>(32, 1.0f));
  ds.processBlock(64);
  const auto y = out.read(0, 64);
  // 32 input frames are enough for 16 output frames. Frames 16 to 63 must therefore be zero, while
  // frame 15, the last one with input behind it, must not be.
  for (int i = 16; i < 64; ++i) EXPECT_EQ(y[size_t(i)], 0.0f) << i;
  EXPECT_NE(y[15], 0.0f);
}

// Downsamplers run together give each one exactly what its own processBlock gives: five of
// them (in pairs and one left over), one with a short input bus and one silent and settled
// for the first half.
TEST(Downsample, RunTogetherEachGivesWhatItsOwnBlockGives) {
  constexpr int kCount = 5, kBlock = 64;
  // The bus of 40 frames covers 20 of the 64 output frames.
  const int inFrames[kCount] = {128, 128, 40, 128, 128};
  // Frequency, phase and offset differ between downsamplers and channels, so mixing up two states
  // or two buses would show as a difference. The offset of 0.1 * d also gives the blockers
  // different levels to settle on.
  auto signal = [](int d, int ch, int64_t k) {
    if (d == 3 && k < 10 * 128) return 0.0f;  // silent: its downsampler does nothing
    return float(std::sin(0.01 * double((d + 1) * (k + 1)) + ch)) * (ch ? 0.5f : 0.9f) + 0.1f * float(d);
  };
  struct Rig {
    // A deque does not move its elements when it grows at the end, so the addresses passed to
    // setUp stay good.
    std::deque<Bus> in, out;
    Downsample_c ds[kCount];
    explicit Rig(const int* frames) {
      for (int d = 0; d < kCount; ++d) in.emplace_back(frames[d]), out.emplace_back(64);
      for (int d = 0; d < kCount; ++d) fxtest::setUp(ds[d], &in[size_t(d)], &out[size_t(d)], 44100.0f, nullptr);
    }
  };
  Rig alone(inFrames), together(inFrames);
  for (int block = 0; block < 20; ++block) {
    for (Rig* r : {&alone, &together}) {
      for (int d = 0; d < kCount; ++d) {
        std::vector<float> l(size_t(inFrames[d])), rr(size_t(inFrames[d]));
        for (int i = 0; i < inFrames[d]; ++i) {
          l[size_t(i)] = signal(d, 0, int64_t(block) * 128 + i);
          rr[size_t(i)] = signal(d, 1, int64_t(block) * 128 + i);
        }
        r->in[size_t(d)].begin(inFrames[d]);
        r->out[size_t(d)].begin(kBlock);
        // Downsampler 3 gets no write for ten blocks, so its bus is empty and not merely full of
        // zeros. It then starts in the middle of the run, while the others are already going.
        if (d != 3 || block >= 10) r->in[size_t(d)].write(l, rr);
      }
    }
    for (Downsample_c& d : alone.ds) d.processBlock(kBlock);
    Downsample_c::processBlocks(together.ds, kCount, kBlock);
    for (int d = 0; d < kCount; ++d)
      for (int ch = 0; ch < 2; ++ch) {
        const auto a = alone.out[size_t(d)].read(ch, kBlock);
        const auto t = together.out[size_t(d)].read(ch, kBlock);
        ASSERT_EQ(a.size(), t.size());
        for (size_t i = 0; i < a.size(); ++i)
          ASSERT_EQ(a[i], t[i]) << "downsampler " << d << " channel " << ch << " block " << block << " frame " << i;
      }
  }
  for (int d = 0; d < kCount; ++d) {
    // Equal states show that the two ways would also agree on the blocks that follow, not just on
    // those compared.
    EXPECT_EQ(alone.ds[d].dcState(0), together.ds[d].dcState(0));
    EXPECT_EQ(alone.ds[d].dcState(1), together.ds[d].dcState(1));
  }
  // Guards against a comparison that passes because nothing ran: the blockers of an ordinary
  // downsampler and of the late starter must have moved.
  EXPECT_NE(alone.ds[0].dcState(0), 0.0f);
  EXPECT_NE(alone.ds[3].dcState(1), 0.0f);
}

}  // namespace

}  // namespace downsample_test
