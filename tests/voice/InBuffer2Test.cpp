/*
 * Unit tests for an audio bus that remembers how the current block is laid out: empty, mono,
 * stereo or six channels. Samples go in through add, mix and copy calls, or through a writer
 * pointer followed by a commit, and come back through reader pointers whose layout depends on that
 * content. The fixture tests share four buses with an open 32-sample block, while the plain tests
 * build their own to check setup, offsets, caller-owned memory, count limits and resizing. The
 * order that matters throughout is configure or attach, then beginBlock, then writing and reading.
 */
#include "voice/InBuffer2_c.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace in_buffer2_test {

namespace {

using Content = InBuffer2_c::Content;

// Differing samples show a shifted or swapped position that a constant would hide: ramp(32, 1, 1)
// gives 1, 2, up to 32.
std::vector<float> ramp(int n, float start, float step) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = start + step * float(i);
  return v;
}

std::vector<float> constant(int n, float value) { return std::vector<float>(size_t(n), value); }

// Reads n samples of each channel through the six-channel or stereo reader.
std::vector<float> readMono(InBuffer2_c& bus, int n) {
  float* p = nullptr;
  // The false forbids a downmix, so stereo content is refused here. A refusal returns an empty
  // vector, which differs from a full block of expected samples when the two are compared whole.
  if (!bus.monoReadPointer(&p, false)) return {};
  return std::vector<float>(p, p + n);
}

std::array<std::vector<float>, 2> readStereo(InBuffer2_c& bus, int n) {
  float *l = nullptr, *r = nullptr;
  // A refusal yields two empty vectors, so callers that index the result rely on the read having
  // succeeded.
  if (!bus.stereoReadPointers(&l, &r)) return {};
  return {std::vector<float>(l, l + n), std::vector<float>(r, r + n)};
}

std::array<std::vector<float>, 6> readSix(InBuffer2_c& bus, int n) {
  float* p[6] = {};
  std::array<std::vector<float>, 6> out;
  if (!bus.sixChannelReadPointers(p)) return out;
  for (int c = 0; c < 6; ++c) out[size_t(c)].assign(p[c], p[c] + n);
  return out;
}

// GoogleTest constructs a new fixture object for each TEST_F, so what one test writes into these
// buses cannot reach the next.
class BusTest : public ::testing::Test {
 protected:
  // A multiple of eight, so gain steps divide the block evenly: 32 samples take four gains.
  static constexpr int kLen = 32;
  void SetUp() override {
    // The last two arguments are the voice and sub-block flags. All four buses here are sub-block
    // buses, the kind whose offset stays at 0 when advanceOffset is called.
    mono.configure("mono", kLen, 1, SharedZeroBlock, false, true);
    stereo.configure("stereo", kLen, 2, SharedZeroBlock, false, true);
    six.configure("six", kLen, 6, SharedZeroBlock, false, true);
    src.configure("src", kLen, 6, SharedZeroBlock, false, true);
    // A configured bus has block length 0 until beginBlock accepts a length, and sample counts are
    // clamped to the block, so a block is opened on each bus before a test writes.
    for (InBuffer2_c* b : {&mono, &stereo, &six, &src}) b->beginBlock(kLen);
  }
  InBuffer2_c mono, stereo, six, src;
};

TEST(BusSetup, FreshBusIsUnnamedAndNotReady) {
  InBuffer2_c bus;
  EXPECT_STREQ(bus.name(), "unnamed");
  EXPECT_FALSE(bus.isReady());
  EXPECT_EQ(bus.optionFlag(), 1);
  float* p = nullptr;
  EXPECT_FALSE(bus.monoWritePointer(&p, false));
  // Without a successful configure the call has no effect: the 16 is not taken and the block
  // length stays 0.
  bus.beginBlock(16);
  EXPECT_EQ(bus.blockLength(), 0);
}

TEST(BusSetup, ConfigureRefusesBadArguments) {
  // Each refused row breaks one rule: a length of 0 or less, a channel count of 0 or 7, or a null
  // zero block. The accepted rows cover 1, 2 and 6 channels.
  struct Case {
    int length, channels;
    const float* zero;
    bool ready;
  } cases[] = {
      {64, 2, SharedZeroBlock, true}, {64, 1, SharedZeroBlock, true}, {64, 6, SharedZeroBlock, true},
      {0, 2, SharedZeroBlock, false}, {-5, 2, SharedZeroBlock, false}, {64, 0, SharedZeroBlock, false},
      {64, 7, SharedZeroBlock, false}, {64, 2, nullptr, false},
  };
  for (const Case& c : cases) {
    // A new bus per row, so that readiness left by an accepted row cannot hide a refusal in a
    // later one.
    InBuffer2_c bus;
    bus.configure("x", c.length, c.channels, c.zero, true, false);
    EXPECT_EQ(bus.isReady(), c.ready) << c.length << " " << c.channels;
    // A refused configure must not keep the requested channel count either; it still reads 0.
    EXPECT_EQ(bus.channelCount(), c.ready ? c.channels : 0);
  }
  InBuffer2_c bus;
  bus.configure("Fx Buf 0/L", 64, 2, SharedZeroBlock, true, false);
  EXPECT_STREQ(bus.name(), "Fx Buf 0/L");
  EXPECT_TRUE(bus.voiceBus());
  EXPECT_FALSE(bus.subBlockBus());
}

TEST_F(BusTest, SilentMonoInputIsNotWritten) {
  auto quiet = constant(kLen, 1e-6f);
  stereo.addMono(quiet.data(), kLen);
  EXPECT_EQ(stereo.content(), Content::Empty);
  EXPECT_EQ(stereo.writeState(), 0);

  auto negQuiet = constant(kLen, -1e-5f);  // the bound itself still counts as silent
  stereo.addMono(negQuiet.data(), kLen);
  EXPECT_EQ(stereo.content(), Content::Empty);

  // One sample above the bound is enough, wherever it sits. The first, middle and last positions
  // catch a scan that starts late or stops early, and the negative value shows that magnitude is
  // compared.
  for (int pos : {0, kLen / 2, kLen - 1}) {
    stereo.beginBlock(kLen);
    auto in = constant(kLen, 1e-6f);
    in[size_t(pos)] = -2e-5f;
    stereo.addMono(in.data(), kLen);
    EXPECT_EQ(stereo.content(), Content::Mono) << pos;
    // Write state 4 accompanies mono content here and again after foldToMono; a stereo writer
    // gives 2.
    EXPECT_EQ(stereo.writeState(), 4);
    // The threshold decides about the input as a whole: once one sample passes, the 1e-6 samples
    // around it are written too instead of being zeroed.
    EXPECT_EQ(readMono(stereo, kLen), in) << pos;
  }
}

TEST_F(BusTest, InputsAddUpWhateverTheContent) {
  auto a = ramp(kLen, 1.0f, 1.0f);
  auto b = constant(kLen, 0.5f);
  stereo.addMono(a.data(), kLen);
  stereo.addMono(b.data(), kLen);
  auto m = readMono(stereo, kLen);
  for (int i = 0; i < kLen; ++i) EXPECT_FLOAT_EQ(m[size_t(i)], a[size_t(i)] + 0.5f);

  // A stereo input widens the mono content and adds to both sides.
  auto r = constant(kLen, -2.0f);
  stereo.addStereo(b.data(), r.data(), kLen);
  EXPECT_EQ(stereo.content(), Content::Stereo);
  auto s = readStereo(stereo, kLen);
  // Both mono inputs are already in each side when the stereo input arrives. At index 0 the left
  // is 1 + 0.5 + 0.5 = 2 and the right is 1 + 0.5 - 2 = -0.5.
  for (int i = 0; i < kLen; ++i) {
    EXPECT_FLOAT_EQ(s[0][size_t(i)], a[size_t(i)] + 1.0f);
    EXPECT_FLOAT_EQ(s[1][size_t(i)], a[size_t(i)] + 0.5f - 2.0f);
  }
}

TEST_F(BusTest, MonoSourcesIntoStereoContentAddOnceEach) {
  auto base = constant(kLen, 1.0f);
  stereo.addStereo(base.data(), base.data(), kLen);
  ASSERT_EQ(stereo.content(), Content::Stereo);

  InBuffer2_c s1, s2;
  s1.configure("s1", kLen, 1, SharedZeroBlock, false, true);
  s2.configure("s2", kLen, 1, SharedZeroBlock, false, true);
  s1.beginBlock(kLen);
  s2.beginBlock(kLen);
  auto a = constant(kLen, 0.25f), b = constant(kLen, 2.0f);
  s1.addMono(a.data(), kLen);
  s2.addMono(b.data(), kLen);

  // Two mono sources in a row show whether anything of the first survives into the second mix. The
  // right sum is 1 + 0.25 + 2 = 3.25; if the first source were added again, it would be 3.5.
  stereo.mixFrom(&s1, kLen, false, nullptr);
  stereo.mixFrom(&s2, kLen, false, nullptr);
  EXPECT_EQ(stereo.content(), Content::Stereo);
  auto out = readStereo(stereo, kLen);
  for (int ch = 0; ch < 2; ++ch)
    for (float v : out[size_t(ch)]) EXPECT_FLOAT_EQ(v, 1.0f + 0.25f + 2.0f);
}

TEST_F(BusTest, StereoWriterWidensMonoContentInPlace) {
  auto a = ramp(kLen, 0.1f, 0.1f);
  stereo.addMono(a.data(), kLen);
  float *l = nullptr, *r = nullptr;
  ASSERT_TRUE(stereo.stereoWritePointers(&l, &r));
  EXPECT_EQ(stereo.content(), Content::Stereo);  // even before any commit
  EXPECT_EQ(stereo.writeState(), 2);
  // The right channel already holds a copy of the mono samples when the pointers are handed out,
  // so a caller that adds through them builds on the existing signal on both sides.
  EXPECT_EQ(std::vector<float>(r, r + kLen), a);
}

TEST_F(BusTest, ReaderLayoutsFollowTheContent) {
  auto a = constant(kLen, 1.0f), b = constant(kLen, 2.0f);
  six.addStereo(a.data(), b.data(), kLen);
  float* p[6];
  ASSERT_TRUE(six.sixChannelReadPointers(p));
  // For stereo content, entries 4 and 5 are the same memory as 0 and 1. A caller that modified
  // samples through these reader pointers would therefore change two channels at once.
  EXPECT_EQ(p[4], p[0]);
  EXPECT_EQ(p[5], p[1]);
  EXPECT_NE(p[0], p[1]);
  EXPECT_NE(p[2], p[0]);

  InBuffer2_c m;
  m.configure("m", kLen, 6, SharedZeroBlock, false, true);
  m.beginBlock(kLen);
  m.addMono(a.data(), kLen);
  ASSERT_TRUE(m.sixChannelReadPointers(p));
  EXPECT_TRUE(p[1] == p[0] && p[4] == p[0] && p[5] == p[0]);
  // Channels 2 and 3 get no share of mono content, so they point away from it, and each has a
  // buffer of its own.
  EXPECT_TRUE(p[2] != p[0] && p[3] != p[0] && p[2] != p[3]);
  float *l, *r;
  ASSERT_TRUE(m.stereoReadPointers(&l, &r));
  EXPECT_EQ(l, r);

  // Six-channel readers need six channels.
  EXPECT_FALSE(stereo.sixChannelReadPointers(p));
  EXPECT_FALSE(stereo.sixChannelWritePointers(p));
}

TEST_F(BusTest, SixChannelSourceThroughForcedStereoAddsNothing) {
  auto a = constant(kLen, 1.0f);
  float* w[6];
  ASSERT_TRUE(src.sixChannelWritePointers(w));
  // Each channel gets its own value, 1 to 6, so a swapped or missing channel shows up in the
  // comparison further down.
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < kLen; ++i) w[c][i] = float(c + 1);
  src.commitSixChannel();
  float *l, *r;
  // Six-channel content has no stereo view: the reader refuses instead of folding it down.
  EXPECT_FALSE(src.stereoReadPointers(&l, &r));

  // The third argument forces stereo. The destination still changes to stereo content although no
  // samples arrive, so content alone does not tell whether a mix brought sound.
  stereo.mixFrom(&src, kLen, true, nullptr);
  EXPECT_EQ(stereo.content(), Content::Stereo);
  EXPECT_TRUE(stereo.isSilent());
  auto out = readStereo(stereo, kLen);
  for (int ch = 0; ch < 2; ++ch)
    for (float v : out[size_t(ch)]) EXPECT_EQ(v, 0.0f);

  // Without forcing, the six channels arrive in a six-channel destination.
  six.mixFrom(&src, kLen, false, nullptr);
  auto got = readSix(six, kLen);
  for (int c = 0; c < 6; ++c)
    for (float v : got[size_t(c)]) EXPECT_EQ(v, float(c + 1));
}

TEST_F(BusTest, EmptySourceLeavesContentEmptyAndPassesItsWriteState) {
  InBuffer2_c fresh;
  fresh.configure("f", kLen, 2, SharedZeroBlock, false, true);
  fresh.beginBlock(kLen);
  float* p;
  ASSERT_TRUE(src.monoWritePointer(&p, false));  // a writer out, nothing committed
  ASSERT_EQ(src.content(), Content::Empty);
  fresh.mixFrom(&src, kLen, false, nullptr);
  EXPECT_EQ(fresh.content(), Content::Empty);
  // Handing out a mono writer set the source's write state to 1 without giving it content. The mix
  // carries that state over even though there are no samples to add.
  EXPECT_EQ(fresh.writeState(), 1);
}

TEST_F(BusTest, SilenceTest) {
  // The bound belongs to the silent side: 1e-4 still counts as silent, while -2e-4 does not, so
  // magnitude is compared.
  struct Case {
    float loud;
    bool silent;
  } cases[] = {{0.0f, true}, {5e-5f, true}, {1e-4f, true}, {-2e-4f, false}, {0.5f, false}};
  for (const Case& c : cases) {
    stereo.beginBlock(kLen);
    // The left side stays at 1.5e-5, above the bound of addMono but below the one of isSilent, so
    // the single right sample at index 7 decides the result.
    auto l = constant(kLen, 1e-5f * 1.5f), r = constant(kLen, 0.0f);
    r[7] = c.loud;
    stereo.addStereo(l.data(), r.data(), kLen);
    EXPECT_EQ(stereo.isSilent(), c.silent) << c.loud;
  }
  // Empty and six-channel content count as silent, whatever six-channel holds.
  stereo.beginBlock(kLen);
  EXPECT_TRUE(stereo.isSilent());
  auto loud = constant(kLen, 0.9f);
  six.addStereo(loud.data(), loud.data(), kLen);
  float* w[6];
  // Taking the six-channel writer widens the 0.9 stereo signal, so the bus holds loud samples when
  // isSilent returns true below. Callers cannot use isSilent to skip six-channel content.
  ASSERT_TRUE(six.sixChannelWritePointers(w));
  six.commitSixChannel();
  ASSERT_EQ(six.content(), Content::Six);
  EXPECT_TRUE(six.isSilent());
}

TEST_F(BusTest, OneChannelBusRefusesStereo) {
  float *l, *r;
  EXPECT_FALSE(mono.stereoWritePointers(&l, &r));
  auto a = constant(kLen, 1.0f);
  mono.addStereo(a.data(), a.data(), kLen);
  // The refused add leaves no trace: neither content nor write state changes.
  EXPECT_EQ(mono.content(), Content::Empty);
  EXPECT_EQ(mono.writeState(), 0);
  stereo.addStereo(a.data(), a.data(), kLen);
  // A stereo source is not folded down to fit a one-channel bus; the whole call is dropped.
  mono.addScaled(&stereo, kLen, 0.5f);
  EXPECT_EQ(mono.content(), Content::Empty);
  // Reading empty content succeeds and delivers zeros, so a reader needs no special case for it.
  EXPECT_TRUE(readMono(mono, kLen) == constant(kLen, 0.0f));
}

// The kernels work on plain arrays, so the bus needs no configure. With 20 samples the last gain
// serves only four: indices 0 to 7 become 1 + 2 * 1 = 3, 8 to 15 become 21, and 16 to 19 become
// 201.
TEST(BusKernels, GainStepsServeEightSamplesEach) {
  InBuffer2_c bus;
  const float gains[3] = {1.0f, 10.0f, 100.0f};
  float dst[20], src[20];
  for (int i = 0; i < 20; ++i) {
    dst[i] = 1.0f;
    src[i] = 2.0f;
  }
  bus.addWithGainSteps(dst, src, 20, gains);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dst[i], 1.0f + 2.0f * gains[i / 8]) << i;
  // The destination still holds 3, 21 and 201 from the add, so results of 2, 20 and 200 prove that
  // the copy overwrites.
  bus.copyWithGainSteps(dst, src, 20, gains);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(dst[i], 2.0f * gains[i / 8]) << i;
  bus.addWithGainSteps(nullptr, src, 20, gains);  // missing buffers: nothing
  bus.copyWithGainSteps(dst, nullptr, 20, gains);
}

TEST_F(BusTest, MixWithGainStepsScalesPerEightSamples) {
  auto a = constant(kLen, 1.0f);
  src.addStereo(a.data(), a.data(), kLen);
  // One gain per eight samples of the block, 32 / 8 = 4. A shorter array would be read past its
  // end.
  const float gains[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  stereo.mixFrom(&src, kLen, false, gains);
  auto out = readStereo(stereo, kLen);
  for (int i = 0; i < kLen; ++i) {
    EXPECT_EQ(out[0][size_t(i)], gains[i / 8]);
    EXPECT_EQ(out[1][size_t(i)], gains[i / 8]);
  }
}

TEST_F(BusTest, BeginBlockClearsWhatThePreviousBlockWrote) {
  auto a = constant(kLen, 3.0f);
  // These raw channel pointers are kept across beginBlock calls so that the memory itself can be
  // inspected, independent of what the readers choose to show.
  float* w[6];
  ASSERT_TRUE(six.sixChannelWritePointers(w));
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < kLen; ++i) w[c][i] = 1.0f + float(c);
  six.commitSixChannel();
  // The clear has to use the extent of the block that is ending, not the new length; with the new
  // 8, samples 8 to 31 would leak into later blocks.
  six.beginBlock(8);  // shorter block: the previous 32 samples are still cleared
  EXPECT_EQ(six.clearLength(), 8);
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < kLen; ++i) ASSERT_EQ(w[c][i], 0.0f) << c << " " << i;

  // A mono block clears channel 1 only, over its own length.
  six.beginBlock(kLen);
  // Only 16 of the block's 32 samples are written, so index 20 below tells whether clearing
  // follows the block length or the number of samples added.
  six.addMono(a.data(), 16);
  w[1][3] = 7.0f;  // not the bus's doing: the bus does not know about it
  w[0][20] = 5.0f;
  six.beginBlock(kLen);
  EXPECT_EQ(w[0][0], 0.0f);
  EXPECT_EQ(w[0][20], 0.0f);  // inside the 32-sample block
  EXPECT_EQ(w[1][3], 7.0f);
}

TEST_F(BusTest, WriterWithoutCommitIsStillCleared) {
  float* w[6];
  ASSERT_TRUE(six.sixChannelWritePointers(w));
  for (int c = 0; c < 6; ++c) w[c][0] = 1.0f;
  six.beginBlock(kLen);  // content stayed empty, but the writer had the channels
  // The source is empty and contributes no samples, so a nonzero value read afterwards can only be
  // left over from the writer above.
  six.mixFrom(&src, kLen, false, nullptr);
  float* p[6];
  ASSERT_TRUE(six.sixChannelReadPointers(p));
  for (int c = 0; c < 6; ++c) EXPECT_EQ(p[c][0], 0.0f);
}

TEST_F(BusTest, NarrowWritesIntoSixChannelContentGoThroughScratch) {
  float* w[6];
  ASSERT_TRUE(six.sixChannelWritePointers(w));
  for (int c = 0; c < 6; ++c)
    for (int i = 0; i < kLen; ++i) w[c][i] = 10.0f * float(c + 1);
  six.commitSixChannel();

  auto l = constant(kLen, 1.0f), r = constant(kLen, 2.0f), m = constant(kLen, 0.5f);
  six.addStereo(l.data(), r.data(), kLen);
  // The same mono input is added twice on purpose: if scratch were not cleared after the first
  // add, the second would bring 0.5 along again and the sums would be too high.
  six.addMono(m.data(), kLen);
  six.addMono(m.data(), kLen);
  // The left input reaches channels 0 and 4, the right 1 and 5, and mono all six. Channel 5
  // becomes 60 + 2 + 0.5 + 0.5 = 63, channel 2 only 30 + 1 = 31.
  const float expect[6] = {10 + 1 + 1, 20 + 2 + 1, 30 + 1, 40 + 1, 50 + 1 + 1, 60 + 2 + 1};
  auto got = readSix(six, kLen);
  for (int c = 0; c < 6; ++c)
    for (float v : got[size_t(c)]) ASSERT_FLOAT_EQ(v, expect[c]) << c;
}

TEST_F(BusTest, SixChannelWriterWidensMonoAndStereo) {
  auto a = constant(kLen, 1.0f), b = constant(kLen, 2.0f);
  six.addMono(a.data(), kLen);
  float* w[6];
  ASSERT_TRUE(six.sixChannelWritePointers(w));
  EXPECT_EQ(six.content(), Content::Six);
  // Widening mono content leaves channels 2 and 3 at zero, unlike a mono add onto existing
  // six-channel content, which reaches all six.
  const float mono[6] = {1, 1, 0, 0, 1, 1};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(w[c][5], mono[c]) << c;

  src.addStereo(a.data(), b.data(), kLen);
  ASSERT_TRUE(src.sixChannelWritePointers(w));
  const float st[6] = {1, 2, 0, 0, 1, 2};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(w[c][5], st[c]) << c;
}

TEST_F(BusTest, FoldToMono) {
  auto l = constant(kLen, 1.0f), r = constant(kLen, 3.0f);
  stereo.addStereo(l.data(), r.data(), kLen);
  float *pl, *pr;
  // The pointers are fetched before the fold because afterwards the content is mono and the stereo
  // reader would return the left channel twice, hiding the right one's memory.
  ASSERT_TRUE(stereo.stereoReadPointers(&pl, &pr));
  // With true the sides are averaged, (1 + 3) / 2 = 2. The right channel must be zeroed as well,
  // since the next beginBlock after a mono block clears only the first channel.
  stereo.foldToMono(true);
  EXPECT_EQ(stereo.content(), Content::Mono);
  EXPECT_EQ(stereo.writeState(), 4);
  EXPECT_EQ(pl[0], 2.0f);
  EXPECT_EQ(pr[0], 0.0f);

  stereo.beginBlock(kLen);
  stereo.addStereo(l.data(), r.data(), kLen);
  // With false the left side is kept as it is, 1 and not 2, and the right is dropped.
  stereo.foldToMono(false);
  EXPECT_EQ(pl[kLen - 1], 1.0f);
  EXPECT_EQ(pr[kLen - 1], 0.0f);
  stereo.foldToMono(true);  // mono content: nothing more
  EXPECT_EQ(pl[kLen - 1], 1.0f);
}

TEST_F(BusTest, CopyFromReplacesOrFoldsIn) {
  auto a = constant(kLen, 1.0f), b = constant(kLen, 4.0f);
  stereo.addStereo(a.data(), a.data(), kLen);
  src.addStereo(b.data(), b.data(), kLen);
  // With the same layout on both sides the copy replaces what was there: the result is 4, not 1 +
  // 4 = 5.
  stereo.copyFrom(&src, kLen, false, nullptr);
  auto out = readStereo(stereo, kLen);
  EXPECT_EQ(out[0], b);
  EXPECT_EQ(out[1], b);

  // A mono copy into stereo content lands in scratch and is added at commit.
  InBuffer2_c m;
  m.configure("m", kLen, 1, SharedZeroBlock, false, true);
  m.beginBlock(kLen);
  m.addMono(a.data(), kLen);
  // Despite its name, the call accumulates here because the source is narrower than the content: 4
  // + 1 = 5 on both sides.
  stereo.copyFrom(&m, kLen, false, nullptr);
  out = readStereo(stereo, kLen);
  EXPECT_EQ(out[0], constant(kLen, 5.0f));
  EXPECT_EQ(out[1], constant(kLen, 5.0f));
}

TEST_F(BusTest, AddScaledAndAddInto) {
  auto a = constant(kLen, 1.0f), b = constant(kLen, -2.0f);
  src.addStereo(a.data(), b.data(), kLen);
  stereo.addScaled(&src, kLen, 0.25f);
  auto out = readStereo(stereo, kLen);
  EXPECT_EQ(out[0], constant(kLen, 0.25f));
  EXPECT_EQ(out[1], constant(kLen, -0.5f));

  std::vector<float> L(kLen, 1.0f), R(kLen, 1.0f);
  // The bus adds into the caller's arrays and does not overwrite them: 1 + 0.25 = 1.25 on the
  // left, 1 - 0.5 = 0.5 on the right.
  stereo.addInto(L.data(), R.data(), kLen);
  EXPECT_EQ(L, constant(kLen, 1.25f));
  EXPECT_EQ(R, constant(kLen, 0.5f));

  mono.addMono(a.data(), kLen);
  // The right pointer may be null for mono content. Only the left array grows, 1.25 + 1 = 2.25.
  mono.addInto(L.data(), nullptr, kLen);
  EXPECT_EQ(L, constant(kLen, 2.25f));
  EXPECT_EQ(R, constant(kLen, 0.5f));
}

TEST_F(BusTest, MonoDownmixOnlyWhenAllowed) {
  auto l = constant(kLen, 1.0f), r = constant(kLen, 2.0f);
  stereo.addStereo(l.data(), r.data(), kLen);
  float* p;
  EXPECT_FALSE(stereo.monoReadPointer(&p, false));
  ASSERT_TRUE(stereo.monoReadPointer(&p, true));
  EXPECT_EQ(p[0], 1.5f);
  // The downmix must not leak into a later mono write through the scratch buffer.
  auto m = constant(kLen, 0.125f);
  // If the downmix of 1.5 were still in scratch, the left side would come out as 1 + 1.5 + 0.125 =
  // 2.625 instead of 1.125.
  stereo.addMono(m.data(), kLen);
  auto out = readStereo(stereo, kLen);
  EXPECT_EQ(out[0], constant(kLen, 1.125f));
  EXPECT_EQ(out[1], constant(kLen, 2.125f));
}

TEST(BusOffsets, AdvanceOffsetByKind) {
  // Only a bus with neither flag set moves its offset and returns true; with either flag the call
  // is refused and the offset stays 0.
  struct Case {
    bool voice, sub, result;
    int offsetAfter;
  } cases[] = {{false, false, true, 8}, {true, false, false, 0}, {false, true, false, 0}, {true, true, false, 0}};
  for (const Case& c : cases) {
    InBuffer2_c bus;
    bus.configure("b", 64, 2, SharedZeroBlock, c.voice, c.sub);
    bus.beginBlock(16);
    EXPECT_EQ(bus.advanceOffset(8), c.result);
    EXPECT_EQ(bus.offset(), c.offsetAfter);
    bus.resetOffset();
    EXPECT_EQ(bus.offset(), 0);
  }
}

TEST(BusOffsets, BeginBlockRulesAndPointersFollowTheOffset) {
  InBuffer2_c bus;
  bus.configure("b", 64, 2, SharedZeroBlock, false, false);
  bus.beginBlock(65);
  EXPECT_EQ(bus.blockLength(), 0);  // above the length: ignored
  bus.beginBlock(16);
  float *l0, *r0, *l1, *r1;
  ASSERT_TRUE(bus.stereoWritePointers(&l0, &r0));
  bus.commitStereo();
  bus.advanceOffset(16);
  // Pointers are formed at call time from the current offset, so those fetched before an advance
  // still address the earlier part of the buffer.
  ASSERT_TRUE(bus.stereoWritePointers(&l1, &r1));
  EXPECT_EQ(l1, l0 + 16);
  EXPECT_EQ(r1, r0 + 16);
  bus.advanceOffset(32);
  EXPECT_TRUE(bus.stereoWritePointers(&l1, &r1));  // 48 + 16 fits in 64
  bus.advanceOffset(16);
  EXPECT_FALSE(bus.stereoWritePointers(&l1, &r1));  // 64 + 16 does not
  float* p[6];
  EXPECT_FALSE(bus.monoReadPointer(p, false));
}

TEST(BusExternal, WritesGoToTheCallersBuffers) {
  // The 9.0 marks samples the bus has not touched, which makes clearing, adding and overrunning
  // each visible in the checks.
  std::vector<float> left(100, 9.0f), right(100, 9.0f);
  float* ptrs[2] = {left.data(), right.data()};
  InBuffer2_c bus;
  bus.attachExternal("Host Out Buf", 64, 2, SharedZeroBlock);
  EXPECT_TRUE(bus.isReady());  // channel pointers take no part
  EXPECT_TRUE(bus.isExternal());
  EXPECT_TRUE(bus.subBlockBus());
  EXPECT_FALSE(bus.voiceBus());
  bus.setChannelPointers(ptrs, 100);

  bus.beginBlock(32);
  EXPECT_EQ(left[0], 9.0f);  // the caller's buffers are never cleared by the bus
  auto a = constant(32, 0.5f), b = constant(32, -0.5f);
  bus.addStereo(a.data(), b.data(), 32);  // onto empty content: copied, not added
  EXPECT_EQ(left[0], 0.5f);
  EXPECT_EQ(right[31], -0.5f);
  EXPECT_EQ(left[32], 9.0f);
  // On an external bus the return value is false although the offset does move, so false must not
  // be read as "nothing happened".
  EXPECT_FALSE(bus.advanceOffset(32));
  EXPECT_EQ(bus.offset(), 32);
  float *l, *r;
  ASSERT_TRUE(bus.stereoWritePointers(&l, &r));
  EXPECT_EQ(l, left.data() + 32);
  bus.commitStereo();
  bus.advanceOffset(32);
  ASSERT_TRUE(bus.stereoWritePointers(&l, &r));  // past the bus length, inside the caller's 100
  EXPECT_EQ(r, right.data() + 64);
  bus.commitStereo();
  bus.advanceOffset(32);
  EXPECT_FALSE(bus.stereoWritePointers(&l, &r));  // 96 + 32 > 100

  float* direct;
  InBuffer2_c own;
  own.configure("own", 64, 2, SharedZeroBlock, false, false);
  own.beginBlock(16);
  EXPECT_FALSE(own.monoWritePointer(&direct, true));  // direct access only on external buses
  // The offset stands at 96, where a 32-sample block no longer fits into the 100, so it has to
  // return to 0 before a writer can be had again.
  bus.resetOffset();
  ASSERT_TRUE(bus.monoWritePointer(&direct, true));
  EXPECT_EQ(direct, left.data());
}

TEST(BusExternal, TheCountFollowsEachBlockWhileThePointersStay) {
  std::vector<float> left(96, 0.0f), right(96, 0.0f);
  float* ptrs[2] = {left.data(), right.data()};
  InBuffer2_c bus;
  bus.attachExternal("Host Out Buf", 64, 2, SharedZeroBlock);
  bus.setChannelPointers(ptrs, 32);  // bound during a block of 32
  float *l, *r;

  // The host's next block has 96 samples in the same arrays: three sub-blocks of 32.
  bus.beginBlock(32);
  bus.advanceOffset(32);
  // Offset and block must fit the stated sample count: 32 + 32 = 64 is more than 32, even though
  // the arrays really hold 96.
  EXPECT_FALSE(bus.stereoWritePointers(&l, &r));  // the old count refuses the second sub-block
  bus.setExternalSamples(96);
  bus.beginBlock(32);
  for (int sub = 0; sub < 3; ++sub) {
    ASSERT_TRUE(bus.stereoWritePointers(&l, &r)) << sub;
    // The earlier advance to 32 no longer counts after the new sample count and beginBlock: the
    // first sub-block starts at the very beginning of the arrays.
    EXPECT_EQ(l, left.data() + 32 * sub);
    EXPECT_EQ(r, right.data() + 32 * sub);
    bus.commitStereo();
    bus.advanceOffset(32);
  }
  EXPECT_FALSE(bus.stereoWritePointers(&l, &r));  // 96 + 32 > 96

  bus.setExternalSamples(-4);  // taken as 0
  bus.beginBlock(32);
  EXPECT_FALSE(bus.stereoWritePointers(&l, &r));
}

TEST(BusExternal, UnboundChannelsAreRefused) {
  InBuffer2_c bus;
  bus.attachExternal("h", 64, 2, SharedZeroBlock);
  bus.beginBlock(16);
  float *l, *r;
  // An attached bus is ready even without channel pointers, so the missing pointers have to be
  // caught here, at access, and in addStereo below.
  EXPECT_FALSE(bus.stereoWritePointers(&l, &r));
  auto a = constant(16, 1.0f);
  bus.addStereo(a.data(), a.data(), 16);
  EXPECT_EQ(bus.content(), Content::Empty);
}

// Whatever counts and offsets a caller passes, nothing outside the buffers is touched:
// external channels are guarded by canaries, own buffers by the sanitizer builds.
TEST(BusBounds, HugeAndNegativeCountsStayInside) {
  // The capacity lies between the 32-sample block and the bus length of 64. From offset 0, a step
  // of 8 just fits, 8 + 32 = 40, while 24 would run into the guard samples.
  constexpr int kCap = 40, kGuard = 16;
  std::vector<float> left(kCap + kGuard, 0.0f), right(kCap + kGuard, 0.0f);
  for (int i = kCap; i < kCap + kGuard; ++i) left[size_t(i)] = right[size_t(i)] = 777.0f;
  float* ptrs[2] = {left.data(), right.data()};
  InBuffer2_c ext;
  ext.attachExternal("h", 64, 2, SharedZeroBlock);
  ext.setChannelPointers(ptrs, kCap);

  InBuffer2_c own, src;
  own.configure("own", 32, 2, SharedZeroBlock, false, false);
  src.configure("src", 64, 2, SharedZeroBlock, false, false);
  // The test's own arrays must cover the largest count passed, 1 << 16 = 65536, so that a failure
  // points at the bus. One gain per eight samples makes 65536 / 8 = 8192 gains.
  std::vector<float> big(1 << 16, 1.0f);
  std::vector<float> gains(1 << 13, 1.0f);
  std::vector<float> sinkL(1 << 16, 0.0f), sinkR(1 << 16, 0.0f);

  for (int offset : {0, 8, 24, 31, 39, 40, 1000, -5}) {
    for (int n : {-100, 0, 1, 33, 65, 1 << 16}) {
      for (InBuffer2_c* bus : {&ext, &own}) {
        bus->beginBlock(32);
        src.beginBlock(64);
        src.addStereo(big.data(), big.data(), 64);
        bus->advanceOffset(offset);
        // The two add calls get at least 1, whereas the calls below also receive the zero and
        // negative counts unchanged.
        bus->addMono(big.data(), n > 0 ? n : 1);
        bus->addStereo(big.data(), big.data(), n > 0 ? n : 1);
        bus->mixFrom(&src, n, false, gains.data());
        bus->copyFrom(&src, n, true, gains.data());
        bus->addScaled(&src, n, 0.5f);
        bus->duplicateLeft(n);
        bus->addInto(sinkL.data(), sinkR.data(), n);
        (void)bus->isSilent();
        bus->foldToMono(true);
        // Mixing back makes the bus under test the source as well, so its read side meets the same
        // offsets and counts as its write side.
        src.mixFrom(bus, n, false, nullptr);
      }
    }
  }
  for (int i = kCap; i < kCap + kGuard; ++i) {
    ASSERT_EQ(left[size_t(i)], 777.0f) << i;
    ASSERT_EQ(right[size_t(i)], 777.0f) << i;
  }
}

TEST(BusBounds, CountsAreClampedToTheBlock) {
  InBuffer2_c bus;
  bus.configure("b", 64, 1, SharedZeroBlock, false, true);
  bus.beginBlock(16);
  std::vector<float> big(1000, 1.0f);
  bus.addMono(big.data(), 1000);
  float* p;
  ASSERT_TRUE(bus.monoReadPointer(&p, false));
  EXPECT_EQ(p[15], 1.0f);
  EXPECT_EQ(p[16], 0.0f);  // past the block: untouched, so the next clear covers all
}

TEST(BusResize, ResizeReallocatesAReadyBus) {
  InBuffer2_c bus;
  // Resizing an unconfigured bus does not make it ready; only configure does that.
  bus.resize(128);
  EXPECT_FALSE(bus.isReady());
  bus.configure("b", 64, 2, SharedZeroBlock, false, true);
  bus.resize(128);
  EXPECT_TRUE(bus.isReady());
  EXPECT_EQ(bus.length(), 128);
  // A length of 128 would be ignored under the old limit of 64, so its acceptance shows that the
  // new length is in force.
  bus.beginBlock(128);
  EXPECT_EQ(bus.blockLength(), 128);
  float *l, *r;
  ASSERT_TRUE(bus.stereoWritePointers(&l, &r));
  // The last sample of the enlarged buffer reads zero, so the added room starts out cleared.
  EXPECT_EQ(l[127], 0.0f);
}

}  // namespace

}  // namespace in_buffer2_test
