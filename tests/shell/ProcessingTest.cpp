// Processing through the binary interface: silence until ready, output probing and pins,
// tempo and transport, song position, and the floating-point state of the host thread.
#include <cmath>
#include <cstring>

#include "ShellHost.h"
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <xmmintrin.h>
#define TEST_HAVE_CSR 1
#endif

namespace processing_test {

using namespace fixture;

namespace {
// Sums in double so that thousands of small float squares keep their precision. An empty channel
// yields 0 instead of a division by zero.
double rms(const std::vector<float>& v) {
  double s = 0;
  for (float x : v) s += double(x) * x;
  return v.empty() ? 0.0 : std::sqrt(s / v.size());
}
}  // namespace

TEST_F(ShellHost, SilentUntilReadyThenRenders) {
  ASSERT_TRUE(load());
  host.setBlockSize(128);
  // The two channels must exist even while the plug-in is not ready; the assertion on their count
  // guards the indexing that follows.
  vhost::Channels out = host.render({}, 256);  // never opened: not ready
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(rms(out[0]), 0.0);
  EXPECT_EQ(probe(kRenders), 0);
  host.start(48000.0f, 128);
  out = host.render({}, 4800);
  // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
  EXPECT_NEAR(rms(out[0]), 0.5 / std::sqrt(2.0), 0.005);
  EXPECT_NEAR(rms(out[1]), 0.5 / std::sqrt(2.0), 0.005);
  // Rounds up to whole blocks: 4800 / 128 is 37.5, so 38 renders, the last one partial. The exact
  // count also shows that the silent blocks before the start never reached the renderer.
  EXPECT_EQ(probe(kRenders), (4800 + 127) / 128);
  host.setSampleRate(0.0f);  // rate no longer known: silence again
  out = host.render({}, 256);
  EXPECT_EQ(rms(out[0]), 0.0);
  EXPECT_EQ(probe(kReady), 0);
}

TEST_F(ShellHost, AccumulatingProcessAddsToTheHostBuffers) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  host.useAccumulatingProcess(true);
  const vhost::Channels out = host.render({}, 4800);
  // Same level as a single replacing pass. Adding the signal twice would double it to about 0.707.
  EXPECT_NEAR(rms(out[0]), 0.5 / std::sqrt(2.0), 0.005);
}

TEST_F(ShellHost, OneStereoPairPinIsNamedAfterTheEffect) {
  ASSERT_TRUE(load());
  VstPinProperties p;
  ASSERT_TRUE(host.outputProperties(0, p));
  EXPECT_STREQ(p.label, "Veltra");
  EXPECT_EQ(p.flags, 3);
}

TEST_F(ShellHost, NumberedPinsWithSeveralOutputs) {
  ASSERT_TRUE(load());
  command(kOutputConfig, 201);
  struct Case {
    int index;
    const char* label;
    int flags;
  };
  // Configuration 201 gives two stereo pairs and one mono output, five channels in all. Indexes
  // count channels, not pins, so channel 3 lies in the second pair and channel 4 is the mono one.
  // Out-of-range indexes clamp: 9 gives the last pin, -3 the first.
  for (const Case& c : {Case{0, "Ve S01", 3}, Case{3, "Ve S02", 3}, Case{4, "Ve M01", 1}, Case{9, "Ve M01", 1},
                        Case{-3, "Ve S01", 3}}) {
    VstPinProperties p;
    ASSERT_TRUE(host.outputProperties(c.index, p));
    EXPECT_STREQ(p.label, c.label) << c.index;
    EXPECT_EQ(p.flags, c.flags) << c.index;
  }
}

TEST_F(ShellHost, ProbingKeepsTheConnectedPairs) {
  struct Case {
    const char* product;
    int connected;
    int pairs;
  };
  // With the first host the pairs follow the connected channels, 4 giving 2 pairs, and never drop
  // below one even when nothing is connected. For the last two hosts the connection answer doesn't
  // count, and both pairs stay.
  for (const Case& c : {Case{"vhost", 2, 1}, Case{"vhost", 4, 2}, Case{"vhost", 0, 1}, Case{"Cubase VST", 2, 2},
                        Case{"Live", 0, 2}}) {
    ASSERT_TRUE(load(c.product));
    command(kOutputConfig, 201);
    EXPECT_EQ(host.numOutputs(), 5);
    host.setConnectedOutputs(c.connected);
    host.start(44100.0f, 64);
    host.render({}, 64);
    EXPECT_EQ(probe(kStereoPairs), c.pairs) << c.product << " " << c.connected;
    host.unload();
  }
}

TEST_F(ShellHost, SameOutputPointersDoNotRebind) {
  ASSERT_TRUE(load());
  host.start(44100.0f, 64);
  host.processBlock({}, 64);
  const VstIntPtr first = probe(kBufferChanges);
  EXPECT_EQ(first, 1);
  host.processBlock({}, 64);
  EXPECT_EQ(probe(kBufferChanges), first);
}

TEST_F(ShellHost, TempoAboveOneBpmChangesOnceAndTransportHooksFollow) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  host.setTransport(false, 120.0, 0.0, 4, 4, 0.0);
  host.render({}, 64);
  EXPECT_EQ(probe(kTempoChanges), 1);
  host.setTransport(false, 140.0, 0.0, 4, 4, 0.0);
  // Four blocks of 64 at the same new tempo count as one change, not four.
  host.render({}, 256);
  EXPECT_EQ(probe(kTempoChanges), 2);
  // Exactly 1 BPM is not above the limit, so it is ignored and 140 remains the remembered tempo.
  // That is why returning to 140 below adds no change either.
  host.setTransport(false, 1.0, 0.0, 4, 4, 0.0);
  host.render({}, 64);
  EXPECT_EQ(probe(kTempoChanges), 2);
  host.setTransport(true, 140.0, 0.0, 4, 4, 0.0);
  host.render({}, 64);
  EXPECT_EQ(probe(kTransportStarts), 1);
  host.setTransport(false, 140.0, 0.0, 4, 4, 0.0);
  host.render({}, 64);
  EXPECT_EQ(probe(kTransportStops), 1);
  EXPECT_EQ(probe(kTempoChanges), 2);
}

TEST_F(ShellHost, TimeInfoIsAskedWithTheFilterBits) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  // Drops the calls made while loading and starting, so that only requests from the rendered block
  // are checked.
  host.clearCalls();
  host.render({}, 64);
  bool seen = false;
  for (const vhost::RecordedCall& c : host.calls())
    if (c.opcode == audioMasterGetTime) {
      // The value argument of this opcode is the mask of time fields the plug-in asks for.
      EXPECT_EQ(c.value, kVstTempoValid | kVstTransportPlaying | kVstTransportChanged | kVstTimeSigValid);
      seen = true;
    }
  EXPECT_TRUE(seen);
}

TEST_F(ShellHost, SongPositionFromTheHostTransport) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  struct Case {
    bool playing;
    double tempo, ppq;
    int num, den;
    int32_t barLength, offset, index, numerator, playingOut;
  };
  // At 48000 Hz and 120 BPM a quarter note is 24000 samples, so a 4/4 bar is 96000. Position 5.5
  // is 1.5 quarters into bar 1, offset 36000; position -1 is 3 quarters into bar -1, offset 72000.
  // A zero denominator or a minute tempo saturates at the largest int32, while a zero numerator
  // gives length 0 and the index 999999999.
  for (const Case& c : {Case{true, 120.0, 5.5, 4, 4, 96000, 36000, 1, 4, 1},
                        Case{true, 120.0, -1.0, 4, 4, 96000, 72000, -1, 4, 1},
                        Case{true, 120.0, 4.0, 3, 4, 72000, 24000, 1, 3, 1},
                        Case{true, 120.0, 5.5, 4, 0, 2147483647, 36000, 1, 4, 1},
                        Case{true, 120.0, 5.5, 0, 4, 0, 0, 999999999, 0, 1},
                        Case{true, 1e-300, 5.5, 4, 4, 2147483647, 2147483647, 1, 4, 1}}) {
    host.setTransport(c.playing, c.tempo, c.ppq, c.num, c.den, 0.0);
    command(kSongPosition);
    EXPECT_EQ(probe(kSongBarLength), c.barLength) << c.ppq << " " << c.num << "/" << c.den;
    EXPECT_EQ(probe(kSongBarOffset), c.offset) << c.ppq << " " << c.num << "/" << c.den;
    EXPECT_EQ(probe(kSongBarIndex), c.index) << c.ppq << " " << c.num << "/" << c.den;
    EXPECT_EQ(probe(kSongNumerator), c.numerator);
    EXPECT_EQ(probe(kSongPlaying), c.playingOut);
  }
  // Without a valid tempo the bar length is that of 4/4 at 120 BPM, and the position reads as
  // stopped at 0, although the last transport set was playing.
  host.timeInfo().flags &= ~kVstTempoValid;
  command(kSongPosition);
  EXPECT_EQ(probe(kSongBarLength), 96000);
  EXPECT_EQ(probe(kSongBarOffset), 0);
  EXPECT_EQ(probe(kSongPlaying), 0);
}

#ifdef TEST_HAVE_CSR
TEST_F(ShellHost, DenormalsFlushInsideTheBlockAndTheHostStateComesBack) {
  ASSERT_TRUE(load());
  host.start(48000.0f, 64);
  const unsigned before = _mm_getcsr();
  // 0x8000 is flush-to-zero and 0x0040 is denormals-are-zero. Both must be clear beforehand, or
  // the check inside the block would prove nothing.
  ASSERT_EQ(before & 0x8040u, 0u);  // the test thread runs with denormals
  host.render({}, 64);
  EXPECT_EQ(static_cast<unsigned>(probe(kRenderCsr)) & 0x8040u, 0x8040u);
  // Compares the whole register, so rounding mode, exception masks and sticky exception flags must
  // come back too, not just the two denormal bits.
  EXPECT_EQ(_mm_getcsr(), before);
}
#endif

TEST_F(ShellHost, HostDetectionFromTheProductText) {
  struct Case {
    const char* product;
    const char* vendor;
    int kind;
  };
  // Matching is case-sensitive and accepts longer names that begin with a known one. A recognised
  // product outranks the vendor: two cases share a vendor, but the known product gives 15 and the
  // unknown one falls to the vendor's 16. Unknown or empty texts give 20.
  for (const Case& c : {Case{"Cubase VST", "Steinberg", 0}, Case{"Cubasis", "", 0}, Case{"Nuendo 4", "", 0},
                        Case{"Live", "Ableton", 5}, Case{"LiveRig", "", 5},
                        Case{"SingerSongWriter 8", "", 10}, Case{"SingerSongWriter11", "", 10},
                        Case{"Anything", "Muse Research", 16}, Case{"REAPER", "Muse Research", 15},
                        Case{"Samplitude", "", 12}, Case{"cubase", "", 20}, Case{"vhost", "Veltrane", 20},
                        Case{"", "", 20}, Case{"Kore 2", "", 19}, Case{"FX Teleport Server", "", 18}}) {
    ASSERT_TRUE(load(c.product, c.vendor));
    EXPECT_EQ(probe(kHostKind), c.kind) << c.product << " / " << c.vendor;
    // Detection happens at construction, so each case needs a fresh instance.
    host.unload();
  }
}

TEST_F(ShellHost, SamplitudeWritesWaitForTheFirstBlock) {
  ASSERT_TRUE(load("Samplitude"));
  host.start(48000.0f, 64);
  // Started but not yet rendered: the write must leave the value at 1000. The same write after one
  // block takes effect and gives 20000.
  host.setParameter(kEntryInteger, 1.0f);
  EXPECT_EQ(probe(kTinyValue), 1000);
  host.render({}, 64);
  host.setParameter(kEntryInteger, 1.0f);
  EXPECT_EQ(probe(kTinyValue), 20000);
}

}  // namespace processing_test
