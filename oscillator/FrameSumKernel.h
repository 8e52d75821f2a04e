#pragma once
// The additive sum of the pitch frames of one wave, F frames at a time, included by the SSE2
// build of FrameBuilder.cpp and by the AVX2 and AVX-512 builds of FrameSumWide.cpp (vectors
// of W floats).
//
// Frame f's BandLevel 0 is the running sum over n = 0..2047 of amp[f][k] x sine table k-1 at
// (n + shift[k]) mod 2048, harmonics in rising order, and BandLevel b >= 1 is every
// decimation(b)-th sample of that sum taken after harmonic harmonics(b). The period is cut
// into tiles of R x W samples (R vectors) whose sums of all F frames stay in registers while
// every harmonic is added, so each sine sample is read once per group instead of once per
// frame, and the sums never go through memory until a BandLevel takes them. Before the groups
// take a tile, each harmonic's samples of it are copied side by side: the groups then read
// 256 x R x W floats in a row instead of a piece of each of 256 tables (lines that straddle,
// pages apart, crowding the cache's sets), which let them wait on memory for a third of their
// time.
//
// Every sample gets the same multiply and add, in the same order, as one harmonic added to
// one frame at a time. A harmonic that is silent in one frame of the group but not in
// another adds 0 x sine to that frame: the sum starts at +0 and can never become -0, so
// adding a zero of either sign leaves it exactly as it was, and the result equals the sum
// that skips the harmonic, bit for bit.
#include <cstring>
#include <utility>

#include "oscillator/FrameStore.h"

#if defined(__GNUC__)
#define VELTRANE_FRAMESUM_UNROLL _Pragma("GCC unroll 8")
#else
#define VELTRANE_FRAMESUM_UNROLL
#endif

namespace framesum {

// Frames summed together (G) and vectors per tile (R): as many as keep the group's sums, a
// tile row and an amplitude in the vector registers. Eight lanes (AVX2, on x86-64 only): six
// frames over two vectors. Sixteen (AVX-512, 32 registers): eight frames over two (more frames
// did not help). Four (SSE2): two frames over four vectors on x86-64, two over two on x86
// with its eight registers. SSE2 has no broadcast load: each amplitude costs a load and a
// shuffle, so the more vectors one amplitude multiplies the better (six frames over two
// vectors, the form of the wider sets, took 11 % longer; on x86, one frame over four vectors
// ran no faster than two over two).
constexpr int kGroup = 6;
constexpr int kGroup512 = 8;
constexpr int kGroup4 = 2;
#if defined(__x86_64__) || defined(_M_X64)
constexpr int kRows4 = 4;
#else
constexpr int kRows4 = 2;
#endif

// Amplitudes of a group of G frames: the group's i-th harmonic (in the order of its active
// list, below), frame f, at [i x G + f] (one read stream per group, read in order); groups
// ampStride(G) floats apart.
constexpr int ampStride(int g) { return frames::kHarmonics * g; }

// Harmonics that sound in at least one frame of the group, per BandLevel group (the harmonics
// that BandLevel b adds to the one above it), in rising order.
struct ActiveHarmonics {
  short list[frames::kHarmonics];
  short end[frames::kBandLevels];  // list[end[b + 1] .. end[b]) are those of BandLevel b
};

// Vectors of W floats (named per width: a vector size that depends on a template parameter
// is not carried through by every compiler).
template <int W>
struct Lanes;
template <>
struct Lanes<4> {
  typedef float V __attribute__((vector_size(16)));
};
template <>
struct Lanes<8> {
  typedef float V __attribute__((vector_size(32)));
};
template <>
struct Lanes<16> {
  typedef float V __attribute__((vector_size(64)));
};

// Every D-th sample of a pair of vectors (lo, then hi) to dst: its samples 0, D, 2D.. picked in
// registers, 2W / D of them stored at once (each one the sample itself, copied).
template <int W, int D, int... J>
inline void storeEvery(typename Lanes<W>::V lo, typename Lanes<W>::V hi, float* dst, std::integer_sequence<int, J...>) {
  using V = typename Lanes<W>::V;
  const V picked = __builtin_shufflevector(lo, hi, ((J * D) % (2 * W))...);
  std::memcpy(dst, &picked, sizeof(float) * (2 * W / D));
}
template <int W, int D>
inline void storeEvery(typename Lanes<W>::V lo, typename Lanes<W>::V hi, float* dst) {
  storeEvery<W, D>(lo, hi, dst, std::make_integer_sequence<int, W>{});
}
// dec: a power of two below the pair (the band levels' decimations are powers of two, asserted
// where they are defined).
template <int W>
inline void storeDecimated(typename Lanes<W>::V lo, typename Lanes<W>::V hi, int dec, float* dst) {
  switch (dec) {
    case 2: storeEvery<W, 2>(lo, hi, dst); return;
    case 4: storeEvery<W, 4>(lo, hi, dst); return;
    default:
      if constexpr (W >= 8) {
        if (dec == 8) {
          storeEvery<W, 8>(lo, hi, dst);
          return;
        }
      }
      if constexpr (W >= 16) {
        if (dec == 16) storeEvery<W, 16>(lo, hi, dst);
      }
  }
}

// Floats of the tile's sine samples (harmonic k's R x W samples at (k - 1) x R x W).
template <int W, int R = 2>
constexpr int tileFloats() { return frames::kHarmonics * R * W; }

// Harmonic k's samples n0 .. n0 + R x W - 1 of the sum (table k - 1 from n0 + shift[k], around
// the period's end) to tile, for every harmonic.
template <int W, int R>
inline void copyTile(int n0, const int* shift, const float* const* sines, float* tile) {
  constexpr int T = R * W;
  for (int k = 1; k <= frames::kHarmonics; ++k) {
    const float* s = sines[k - 1];
    float* to = tile + (k - 1) * T;
    const int p = (n0 + shift[k]) & (frames::kPeriod - 1);
    if (p <= frames::kPeriod - T) {
      std::memcpy(to, s + p, sizeof(float) * T);
    } else {
      const int head = frames::kPeriod - p;
      std::memcpy(to, s + p, sizeof(float) * head);
      std::memcpy(to + head, s, sizeof(float) * (T - head));
    }
  }
}

// One tile (R x W samples from n0; their sine samples in tile) of a group of F frames (of at
// most G).
template <int W, int F, int G, int R>
inline void sumTile(int n0, const float* amp, const float* tile, const ActiveHarmonics& active, float* const* out) {
  using V = typename Lanes<W>::V;
  constexpr int T = R * W;
  constexpr int P = 2 * W;  // samples of a pair of vectors
  static_assert(R % 2 == 0, "a tile is whole pairs of vectors");
  const BandLevel* bl = frames::bandLevels();
  V acc[F][R];
  VELTRANE_FRAMESUM_UNROLL
  for (int f = 0; f < F; ++f) {
    VELTRANE_FRAMESUM_UNROLL
    for (int r = 0; r < R; ++r) acc[f][r] = V{};
  }
  int from = 0;
  for (int b = frames::kBandLevels - 1; b >= 0; --b) {
    for (int i = from; i < active.end[b]; ++i) {
      // Rows are T floats apart on a 64-byte aligned tile.
      constexpr int kRowAlign = T * 4 < 64 ? T * 4 : 64;
      const float* s = static_cast<const float*>(__builtin_assume_aligned(tile + (active.list[i] - 1) * T, kRowAlign));
      V sv[R];
      VELTRANE_FRAMESUM_UNROLL
      for (int r = 0; r < R; ++r) std::memcpy(&sv[r], s + r * W, sizeof(V));
      const float* a = amp + i * G;
      VELTRANE_FRAMESUM_UNROLL
      for (int f = 0; f < F; ++f) {
        VELTRANE_FRAMESUM_UNROLL
        for (int r = 0; r < R; ++r) acc[f][r] = acc[f][r] + sv[r] * a[f];
      }
    }
    from = active.end[b];
    const int dec = bl[b].decimation;  // (BandLevel 0: every sample, at the frame's start)
    // Decimations are powers of two: a mask and a shift instead of divisions.
    if (dec >= T && (n0 & (dec - 1)) != 0) continue;  // no sample of this level in the tile
    VELTRANE_FRAMESUM_UNROLL
    for (int f = 0; f < F; ++f) {
      float* dst = out[f] + bl[b].offset;
      VELTRANE_FRAMESUM_UNROLL
      for (int p = 0; p < R / 2; ++p) {
        // Copies of the sums, so that the sums themselves never need an address (they stay
        // in registers).
        V lo = acc[f][2 * p], hi = acc[f][2 * p + 1];
        const int n = n0 + p * P;  // the pair's first sample
        if (dec == 1) {
          std::memcpy(dst + n, &lo, sizeof(V));
          std::memcpy(dst + n + W, &hi, sizeof(V));
        } else if (dec < P) {
          storeDecimated<W>(lo, hi, dec, dst + (n >> __builtin_ctz(static_cast<unsigned>(dec))));
        } else if ((n & (dec - 1)) == 0) {
          dst[n >> __builtin_ctz(static_cast<unsigned>(dec))] = lo[0];
        }
      }
    }
  }
}

// One tile of a group of 1..F frames (a group is as large as the frames left to sum).
template <int W, int F, int G, int R>
inline void sumGroupTile(int count, int n0, const float* amp, const float* tile, const ActiveHarmonics& active,
                         float* const* out) {
  if constexpr (F > 1) {
    if (count < F) {
      sumGroupTile<W, F - 1, G, R>(count, n0, amp, tile, active, out);
      return;
    }
  }
  sumTile<W, F, G, R>(n0, amp, tile, active, out);
}

// `count` frames in groups of G (group g: frames g x G.., amplitudes from amp + g x
// ampStride(G), harmonics active[g]); tile: tileFloats<W, R>() floats to work in, 64-byte
// aligned.
// Tile by tile, every group in turn: the sine samples of one tile stay in the first-level
// cache while all the groups read them.
template <int W, int G, int R = 2>
inline void sumFrames(int count, const float* amp, const int* shift, const float* const* sines,
                      const ActiveHarmonics* active, float* const* out, float* tile) {
  constexpr int T = R * W;
  for (int n0 = 0; n0 < frames::kPeriod; n0 += T) {
    copyTile<W, R>(n0, shift, sines, tile);
    for (int g = 0; g * G < count; ++g) {
      const int first = g * G;
      sumGroupTile<W, G, G, R>(count - first, n0, amp + static_cast<size_t>(g) * ampStride(G), tile, active[g],
                               out + first);
    }
  }
}

}  // namespace framesum
