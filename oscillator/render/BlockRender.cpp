// Block render of the oscillator bank: control steps every 16 rendered samples, the
// oscillator and filter chain batched per control step (SSE2 across samples and unison
// voices), and the writes into the route buses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "framework/Parameter_c.h"
#include "framework/Pow2Cubic.h"
#include "oscillator/FrameStore.h"
#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/UnisonSums.h"
#include "oscillator/render/FourOscillators.h"
#include "oscillator/render/TableKernels.h"
#include "oscillator/render/VoicePositions.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "platform/os/FloatEnv.h"
#include "voice/InBuffer2_c.h"

using namespace genveltrane;
using genveltrane::Quad;
using genveltrane::QuadFilterIn;

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline float GenVeltrane_c::stream(int index, int step) const {
  return limitSym(streams_[index][step], kStreamLimit);
}

// ------------------------------------------------------------------ control step

namespace {
// d[first..last) = v; last - first and the start are any, the stores go whole where they can.
inline void fillF(float* d, int first, int last, float v) {
  int i = first;
  const __m128 v4 = _mm_set1_ps(v);
  for (; i < last && (i & 3) != 0; ++i) d[i] = v;
  for (; i + 4 <= last; i += 4) _mm_storeu_ps(d + i, v4);
  for (; i < last; ++i) d[i] = v;
}
inline void fillD(double* d, int first, int last, double v) {
  int i = first;
  const __m128d v2 = _mm_set1_pd(v);
  for (; i + 2 <= last; i += 2) _mm_storeu_pd(d + i, v2);
  for (; i < last; ++i) d[i] = v;
}
}  // namespace

namespace {
inline uint32_t bitsOf(float x) {
  uint32_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}
inline uint64_t bitsOf(double x) {
  uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

// What a control step takes from the rows alone, before any working value enters: lane k is
// oscillator k. The four are computed side by side, each lane with the operations the
// oscillator's own step would do on it.
struct RowTerms {
  alignas(16) float amplitude[4];   // limitSym(amplitude row, 32)
  alignas(16) float pan[4];         // limitSym(pan row, 1)
  alignas(16) float side[4];        // 0.047 spread volume row
  alignas(16) float width[4];       // 0.1 stereo row
  alignas(16) float unmix[4];       // 1 - limitSym(wave mix row, 1)
  alignas(16) float mix[4];         // 0.1 unmix
  alignas(16) float balance[4];     // balance row + 1
  alignas(16) float damping[4];     // 1.08 h - 0.08, h = (1 - limit(resonance row, 0, 1))^2
  alignas(16) float undamped[4];    // 1 - h
  alignas(16) float lp[4];          // 0.05 limitSym(low-pass offset row, 1)
  alignas(16) double band[4];       // 48 oct, oct = limitD(pitch row, -1, 1)
  alignas(16) double power[4];      // r^4 of the pitch polynomial r(oct)
  alignas(16) double detune[4];     // 0.0293 spread row
  alignas(16) double slope1[4], slope2[4], breakPoint[4];  // symmetry warp
};

// Lane k of the terms from that oscillator's own rows (limited as stream() does), as the four
// side by side give it.
inline void rowTermsLane(const float* rows, int k, RowTerms& t) {
  using G = GenVeltrane_c;
  auto row = [&](int r) { return rows[r]; };
  t.amplitude[k] = limitSym(row(G::RowAmplitude), 32.0f);
  t.pan[k] = limitSym(row(G::RowPan), 1.0f);
  t.side[k] = 0.047f * row(G::RowSpreadVol);
  t.width[k] = 0.1f * row(G::RowStereo);
  t.unmix[k] = 1.0f - limitSym(row(G::RowWaveMix), 1.0f);
  t.mix[k] = 0.1f * t.unmix[k];
  t.balance[k] = row(G::RowBalance) + 1.0f;
  const float h0 = 1.0f - limit(row(G::RowResonance), 0.0f, 1.0f);
  const float h = h0 * h0;
  t.damping[k] = 1.08f * h - 0.08f;
  t.undamped[k] = 1.0f - h;
  t.lp[k] = 0.05f * limitSym(row(G::RowLpOffset), 1.0f);
  const double oct = limitD(row(G::RowPitch), -1.0, 1.0);
  const double r = pow2Cubic(oct);
  t.power[k] = r * r * r * r;
  t.band[k] = 48.0 * oct;
  t.detune[k] = 0.0293 * static_cast<double>(row(G::RowSpread));
  // (m = 1 needs no case of its own: these give exactly 1, 1 and 1024 there.)
  const float m = limit(row(G::RowSymmetry), 0.05f, 1.95f);
  t.slope1[k] = 1.0 / m;
  t.slope2[k] = 1.0 / (2.0 - m);
  t.breakPoint[k] = 1024.0 * m;
}

// All four lanes at once; rows[r][k]: row r of oscillator k, already limited.
inline void rowTerms(const float (*rows)[4], RowTerms& t) {
  using G = GenVeltrane_c;
  auto row = [&](int r) { return _mm_load_ps(rows[r]); };
  auto limit4 = [](__m128 x, float lo, float hi) {
    return _mm_min_ps(_mm_max_ps(_mm_and_ps(x, _mm_cmpord_ps(x, x)), _mm_set1_ps(lo)), _mm_set1_ps(hi));
  };
  auto set = [](float x) { return _mm_set1_ps(x); };
  _mm_store_ps(t.amplitude, limitSym4(row(G::RowAmplitude), 32.0f));
  _mm_store_ps(t.pan, limitSym4(row(G::RowPan), 1.0f));
  _mm_store_ps(t.side, _mm_mul_ps(set(0.047f), row(G::RowSpreadVol)));
  _mm_store_ps(t.width, _mm_mul_ps(set(0.1f), row(G::RowStereo)));
  const __m128 unmix = _mm_sub_ps(set(1.0f), limitSym4(row(G::RowWaveMix), 1.0f));
  _mm_store_ps(t.unmix, unmix);
  _mm_store_ps(t.mix, _mm_mul_ps(set(0.1f), unmix));
  _mm_store_ps(t.balance, _mm_add_ps(row(G::RowBalance), set(1.0f)));
  const __m128 h0 = _mm_sub_ps(set(1.0f), limit4(row(G::RowResonance), 0.0f, 1.0f));
  const __m128 h = _mm_mul_ps(h0, h0);
  _mm_store_ps(t.damping, _mm_sub_ps(_mm_mul_ps(set(1.08f), h), set(0.08f)));
  _mm_store_ps(t.undamped, _mm_sub_ps(set(1.0f), h));
  _mm_store_ps(t.lp, _mm_mul_ps(set(0.05f), limitSym4(row(G::RowLpOffset), 1.0f)));
  const __m128 m = limit4(row(G::RowSymmetry), 0.05f, 1.95f);
  for (int half = 0; half < 2; ++half) {
    auto wide = [&](__m128 x) { return _mm_cvtps_pd(half == 0 ? x : _mm_movehl_ps(x, x)); };
    auto setD = [](double x) { return _mm_set1_pd(x); };
    const int at = 2 * half;
    __m128d oct = wide(row(G::RowPitch));
    oct = _mm_min_pd(_mm_max_pd(_mm_and_pd(oct, _mm_cmpord_pd(oct, oct)), setD(-1.0)), setD(1.0));
    const __m128d r = pow2Cubic2(oct);
    _mm_store_pd(t.power + at, _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(r, r), r), r));
    _mm_store_pd(t.band + at, _mm_mul_pd(setD(48.0), oct));
    _mm_store_pd(t.detune + at, _mm_mul_pd(setD(0.0293), wide(row(G::RowSpread))));
    const __m128d md = wide(m);
    _mm_store_pd(t.slope1 + at, _mm_div_pd(setD(1.0), md));
    _mm_store_pd(t.slope2 + at, _mm_div_pd(setD(1.0), _mm_sub_pd(setD(2.0), md)));
    _mm_store_pd(t.breakPoint + at, _mm_mul_pd(setD(1024.0), md));
  }
}
}  // namespace

// The 19 rows of oscillator k at control step s, each limited as stream() does; rows[19] = 0.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void GenVeltrane_c::loadRows(int k, int s, float* rows) const {
  const float* const* st = streams_ + 19 * k;
  // Built in registers: four single stores read back as one vector would wait for memory.
  for (int r = 0; r < kRows + 1; r += 4) {
    const __m128 v = _mm_setr_ps(st[r][s], st[r + 1][s], st[r + 2][s], r + 3 < kRows ? st[r + 3][s] : 0.0f);
    _mm_store_ps(rows + r, limitSym4(v, kStreamLimit));
  }
}

void GenVeltrane_c::controlStep(int s) {
  globalRamp_ = (stream(kGlobalStream, s) - globalAmp_) / 16.0f;
  stepsHeld_ = 0;
  // First which oscillators compute at all (each one's own rows and values decide), then
  // what their rows give, side by side, then the rest one by one.
  alignas(16) float rowsOf[kOscillators][kRows + 1];
  unsigned computing = 0;
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    if (!o.on) continue;
    float* rows = rowsOf[k];
    loadRows(k, s, rows);
    // Everything the step reads: its rows and the working values it starts from. When they
    // are those of the last step that computed, to the bit, this one would compute the same
    // values again (none of them is written anywhere else, and the working values it steps
    // stood still): they are there already. A held note's steps mostly go this way.
    // (Compared one by one: a vector load of values just stored one by one would wait.)
    Osc::StepInputs& held = o.stepInputs;
    auto inputs = [&](auto&& visit) {
      return visit(held.f[0], o.amplitude) && visit(held.f[1], o.level) && visit(held.f[2], o.outAmp) &&
             visit(held.f[3], o.pan) && visit(held.f[4], o.sideLevel) && visit(held.f[5], o.width) &&
             visit(held.f[6], o.cutoff) && visit(held.f[7], o.filterOffset) && visit(held.f[8], o.lpOffset) &&
             visit(held.f[9], o.waveMix) && visit(held.f[10], o.routeBalance) &&
             visit(held.f[11], o.filterOn ? 1.0f : 0.0f) && visit(held.d[0], o.increment) &&
             visit(held.d[1], o.pitchPosition) && visit(held.d[2], o.bandState) && visit(held.d[3], o.pmState) &&
             visit(held.d[4], o.upperBound) && visit(held.d[5], o.lowerBound) && visit(held.d[6], o.fmPhase);
    };
    if (!noteStart_) {
      // Compared and kept in one pass (rows the same as the kept ones are kept again unchanged).
      __m128i rx = _mm_setzero_si128();
      for (int r = 0; r < kRows + 1; r += 4) {
        const __m128i now = _mm_load_si128(reinterpret_cast<const __m128i*>(rows + r));
        __m128i* kept = reinterpret_cast<__m128i*>(held.rows + r);
        rx = _mm_or_si128(rx, _mm_xor_si128(now, _mm_load_si128(kept)));
        _mm_store_si128(kept, now);
      }
      const bool rowsSame = held.rowsKept && _mm_movemask_epi8(_mm_cmpeq_epi32(rx, _mm_setzero_si128())) == 0xFFFF;
      held.rowsKept = true;
      if (rowsSame && held.valid && inputs([](auto h, auto x) { return h == bitsOf(x); })) {
        stepsHeld_ |= 1u << k;
        continue;
      }
      if (rowsSame) {
        // Rows that stood for a step: keep the working values too, for the next one.
        inputs([](auto& h, auto x) {
          h = bitsOf(x);
          return true;
        });
        held.valid = true;
      } else {
        // Rows that move (a modulated sound) keep only themselves: the next step compares them.
        held.valid = false;
      }
    } else {
      held.valid = false;  // a note's first step computes what later ones do not
    }
    computing |= 1u << k;
  }
  if (computing == 0) return;
  RowTerms t;
  // Side by side when more than one computes (a lone one would pay for four lanes).
  if ((computing & (computing - 1)) != 0) {
    // (An oscillator that is off gives zeros: its lane of the terms computes on plain numbers.)
    for (int k = 0; k < kOscillators; ++k)
      if (!osc_[k].on) std::memset(rowsOf[k], 0, sizeof rowsOf[k]);
    alignas(16) float rows[kRows + 1][4];  // rows[r][k]: row r of oscillator k
    for (int r = 0; r < kRows + 1; r += 4) {
      transpose4(rowsOf[0] + r, rowsOf[1] + r, rowsOf[2] + r, rowsOf[3] + r, rows[r], rows[r + 1], rows[r + 2],
                 rows[r + 3]);
    }
    rowTerms(rows, t);
    // The working values of the four side by side too: each oscillator's step is one long chain
    // of dependent operations (rows, cutoff, band target, band ramp), and one after another the
    // four chains would wait for each other.
    {
      auto getF = [&](float Osc::*m) { return _mm_setr_ps(osc_[0].*m, osc_[1].*m, osc_[2].*m, osc_[3].*m); };
      auto getD = [&](double Osc::*m, int h) { return _mm_setr_pd(osc_[2 * h].*m, osc_[2 * h + 1].*m); };
      auto set = [](float x) { return _mm_set1_ps(x); };
      auto setD = [](double x) { return _mm_set1_pd(x); };
      auto limit4 = [](__m128 x, float lo, float hi) {
        return _mm_min_ps(_mm_max_ps(_mm_and_ps(x, _mm_cmpord_ps(x, x)), _mm_set1_ps(lo)), _mm_set1_ps(hi));
      };
      auto limit2 = [](__m128d x, double lo, double hi) {
        return _mm_min_pd(_mm_max_pd(_mm_and_pd(x, _mm_cmpord_pd(x, x)), _mm_set1_pd(lo)), _mm_set1_pd(hi));
      };
      auto row = [&](int r) { return _mm_load_ps(rows[r]); };
      // (x / 16 and x * 0.0625 are the same number: a power of two.)
      auto ramp = [&](__m128 target, __m128 now, float l) {
        return limitSym4(_mm_mul_ps(_mm_sub_ps(target, now), set(0.0625f)), l);
      };
      const __m128 filterOn = _mm_castsi128_ps(_mm_setr_epi32(osc_[0].filterOn ? -1 : 0, osc_[1].filterOn ? -1 : 0,
                                                              osc_[2].filterOn ? -1 : 0, osc_[3].filterOn ? -1 : 0));
      auto pick = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };
      struct Out {
        alignas(16) float amplitudeStep[4], levelStep[4], outAmpStep[4], panStep[4], sideLevel[4], width[4];
        alignas(16) float routeBalance[4], cutoff[4], resonance[4], lpOffset[4], routeBalanceRamp[4], waveMix[4];
        alignas(16) double stepIncrement[4], bandTarget[4], bandState[4], bandRamp[4], pmState[4], pmRamp[4];
      } v;
      _mm_store_ps(v.amplitudeStep, ramp(_mm_load_ps(t.amplitude), getF(&Osc::amplitude), 0.02f));
      _mm_store_ps(v.levelStep, ramp(row(RowLevel), getF(&Osc::level), 0.02f));
      _mm_store_ps(v.outAmpStep, ramp(row(RowFilterAmp), getF(&Osc::outAmp), 0.02f));
      _mm_store_ps(v.panStep, ramp(_mm_load_ps(t.pan), getF(&Osc::pan), 0.002f));
      _mm_store_ps(v.sideLevel,
                   limit4(_mm_add_ps(_mm_mul_ps(set(0.9f), getF(&Osc::sideLevel)), _mm_load_ps(t.side)), 0.0f, 0.47f));
      _mm_store_ps(v.width, limit4(_mm_add_ps(_mm_mul_ps(set(0.9f), getF(&Osc::width)), _mm_load_ps(t.width)), 0.0f, 1.0f));
      const __m128 balance = noteStart_ ? _mm_load_ps(t.balance) : getF(&Osc::routeBalance);
      _mm_store_ps(v.routeBalance, balance);
      const __m128 cutoff = _mm_add_ps(
          _mm_mul_ps(set(0.9f), getF(&Osc::cutoff)),
          _mm_mul_ps(set(0.1f), limit4(_mm_add_ps(getF(&Osc::filterOffset), row(RowCutoff)), 0.0f, 1.0f)));
      _mm_store_ps(v.cutoff, cutoff);
      const __m128 resonance =
          _mm_mul_ps(_mm_add_ps(_mm_sub_ps(set(4.0f), _mm_mul_ps(set(4.4f), cutoff)),
                                _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(set(0.6f), cutoff), cutoff), cutoff)),
                     _mm_load_ps(t.undamped));
      _mm_store_ps(v.resonance, _mm_and_ps(filterOn, resonance));
      const __m128 lpOffset = getF(&Osc::lpOffset);
      _mm_store_ps(v.lpOffset,
                   pick(filterOn, _mm_add_ps(_mm_mul_ps(set(0.9f), lpOffset), _mm_load_ps(t.lp)), lpOffset));
      _mm_store_ps(v.routeBalanceRamp, ramp(_mm_load_ps(t.balance), balance, 0.005f));
      const __m128 waveMix = noteStart_ ? _mm_mul_ps(_mm_load_ps(t.unmix), set(0.5f)) : getF(&Osc::waveMix);
      _mm_store_ps(v.waveMix, limit4(_mm_add_ps(_mm_load_ps(t.mix), _mm_mul_ps(set(0.8f), waveMix)), 0.0f, 1.0f));
      for (int h = 0; h < 2; ++h) {
        const int at = 2 * h;
        auto wide = [&](__m128 x) { return _mm_cvtps_pd(h == 0 ? x : _mm_movehl_ps(x, x)); };
        // max(0, x) keeps x when x is not a number, as std::max(x, 0.0) does.
        _mm_store_pd(v.stepIncrement + at,
                     _mm_max_pd(setD(0.0), _mm_mul_pd(_mm_load_pd(t.power + at), getD(&Osc::increment, h))));
        __m128d bandTarget = _mm_add_pd(getD(&Osc::pitchPosition, h), _mm_load_pd(t.band + at));
        bandTarget = _mm_add_pd(bandTarget, _mm_sub_pd(setD(60.0), _mm_mul_pd(setD(120.0), wide(cutoff))));
        _mm_store_pd(v.bandTarget + at, bandTarget);
        const __m128d bandState = noteStart_ ? bandTarget : getD(&Osc::bandState, h);
        _mm_store_pd(v.bandState + at, bandState);
        _mm_store_pd(v.bandRamp + at, limit2(_mm_mul_pd(_mm_sub_pd(bandTarget, bandState), setD(0.0625)), -0.25, 0.25));
        const __m128d phase = wide(row(RowPhase));
        const __m128d pmState = noteStart_ ? phase : getD(&Osc::pmState, h);
        _mm_store_pd(v.pmState + at, pmState);
        _mm_store_pd(v.pmRamp + at, _mm_mul_pd(_mm_sub_pd(phase, pmState), setD(0.0625)));
      }
      for (int k = 0; k < kOscillators; ++k) {
        if ((computing >> k & 1u) == 0) continue;
        Osc& o = osc_[k];
        o.amplitudeStep = v.amplitudeStep[k];
        o.levelStep = v.levelStep[k];
        o.outAmpStep = v.outAmpStep[k];
        o.panStep = v.panStep[k];
        o.stepIncrement = v.stepIncrement[k];
        o.bandTarget = v.bandTarget[k];
        o.detuneStep = t.detune[k];
        o.sideLevel = v.sideLevel[k];
        o.width = v.width[k];
        o.routeBalance = v.routeBalance[k];
        o.cutoff = v.cutoff[k];
        o.dampingBase = t.damping[k];
        o.resonance = v.resonance[k];
        o.lpOffset = v.lpOffset[k];
        o.routeBalanceRamp = v.routeBalanceRamp[k];
        o.bandState = v.bandState[k];
        o.pmState = v.pmState[k];
        o.bandRamp = v.bandRamp[k];
        o.waveMix = v.waveMix[k];
        o.pmRamp = v.pmRamp[k];
      }
    }
  } else
  {
    for (int k = 0; k < kOscillators; ++k) {
      if ((computing >> k & 1u) == 0) continue;
      Osc& o = osc_[k];
      rowTermsLane(rowsOf[k], k, t);
      auto row = [&](int r) { return rowsOf[k][r]; };
      // Ramps towards the new targets, limited in slope.
      o.amplitudeStep = limitSym((t.amplitude[k] - o.amplitude) / 16.0f, 0.02f);
      o.levelStep = limitSym((row(RowLevel) - o.level) / 16.0f, 0.02f);
      o.outAmpStep = limitSym((row(RowFilterAmp) - o.outAmp) / 16.0f, 0.02f);
      o.panStep = limitSym((t.pan[k] - o.pan) / 16.0f, 0.002f);
      // Pitch.
      o.stepIncrement = std::max(t.power[k] * o.increment, 0.0);
      o.bandTarget = o.pitchPosition + t.band[k];
      o.detuneStep = t.detune[k];
      o.sideLevel = limit(0.9f * o.sideLevel + t.side[k], 0.0f, 0.47f);
      o.width = limit(0.9f * o.width + t.width[k], 0.0f, 1.0f);
      if (noteStart_) o.routeBalance = t.balance[k];
      // Filter.
      o.cutoff = 0.9f * o.cutoff + 0.1f * limit(o.filterOffset + row(RowCutoff), 0.0f, 1.0f);
      o.bandTarget += 60.0 - 120.0 * static_cast<double>(o.cutoff);
      o.dampingBase = t.damping[k];
      if (o.filterOn) {
        const float c = o.cutoff;
        o.resonance = (4.0f - 4.4f * c + 0.6f * c * c * c) * t.undamped[k];
        o.lpOffset = 0.9f * o.lpOffset + t.lp[k];
      } else {
        o.resonance = 0.0f;
      }
      o.routeBalanceRamp = limitSym((t.balance[k] - o.routeBalance) / 16.0f, 0.005f);
      if (noteStart_) {
        o.bandState = o.bandTarget;
        o.waveMix = t.unmix[k] / 2.0f;
        o.pmState = row(RowPhase);
      }
      o.bandRamp = limitD((o.bandTarget - o.bandState) / 16.0, -0.25, 0.25);
      o.waveMix = limit(t.mix[k] + 0.8f * o.waveMix, 0.0f, 1.0f);
      o.pmRamp = (static_cast<double>(row(RowPhase)) - o.pmState) / 16.0;
    }
  }
  for (int k = 0; k < kOscillators; ++k) {
    if ((computing >> k & 1u) == 0) continue;
    Osc& o = osc_[k];
    Osc::StepInputs& held = o.stepInputs;
    // A new band level only when the increment leaves the current one.
    if (o.stepIncrement > o.upperBound || o.stepIncrement < o.lowerBound) {
      const double increment = o.stepIncrement;
      stores_[k]->selectBandLevel(o.stepIncrement, o.upperBound, o.lowerBound, o.stepFactor, o.indexMask);
      o.lastFrame = -999999;
      o.oneSet[0] = o.oneSet[1] = nullptr;
      o.lastBandPosition = -999999.9;
      // The level holds the increment (unless the selection had to change it): a step with the
      // same inputs within this level would select none. It counts as read with this level.
      if (bitsOf(increment) != bitsOf(o.stepIncrement)) held.valid = false;
      held.d[4] = bitsOf(o.upperBound);
      held.d[5] = bitsOf(o.lowerBound);
    }
    // Symmetry warp.
    o.slope1 = t.slope1[k];
    o.slope2 = t.slope2[k];
    o.breakPoint = t.breakPoint[k];
    o.xmodAmount[0] = rowsOf[k][RowXMod1];
    o.xmodAmount[1] = rowsOf[k][RowXMod2];
    o.xmodAmount[2] = rowsOf[k][RowFilXMod1];
    o.xmodAmount[3] = rowsOf[k][RowFilXMod2];
    if (o.fmPhase > 2048.0) o.fmPhase -= 2048.0;
    if (o.fmPhase < -2048.0) o.fmPhase += 2048.0;
    // Only a runaway modulation gets here; fold it back so the phase keeps its precision.
    if (!(std::fabs(o.fmPhase) <= 1.0e7)) o.fmPhase = std::isfinite(o.fmPhase) ? std::fmod(o.fmPhase, 2048.0) : 0.0;
  }
}

// ------------------------------------------------------------------ oscillator samples

namespace {

// Full unrolling of the per-sample chains of a whole control step (their count is fixed).
#if defined(__GNUC__)
#define VELTRANE_GV_UNROLL _Pragma("GCC unroll 16")
#else
#define VELTRANE_GV_UNROLL
#endif

#if defined(__GNUC__)
#define VELTRANE_GV_NOINLINE __attribute__((noinline))
#else
#define VELTRANE_GV_NOINLINE
#endif

// Samples of one run (one control step at most); GenVeltrane_c::kRunPad pads it to whole
// groups of four.
constexpr int kRun = GenVeltrane_c::kControlStep;

// Four table values: lane q reads t[q][idx[q]].
VELTRANE_GV_INLINE inline __m128 gather4(const float* const t[4], const int* idx) {
  const __m128 a = _mm_unpacklo_ps(frameLoad(t[0] + idx[0]), frameLoad(t[1] + idx[1]));
  const __m128 b = _mm_unpacklo_ps(frameLoad(t[2] + idx[2]), frameLoad(t[3] + idx[3]));
  return _mm_movelh_ps(a, b);
}
VELTRANE_GV_INLINE inline __m128d load2(const double* p) { return _mm_loadh_pd(_mm_load_sd(p), p + 1); }
// The pair at p then the pair at q, each in one untorn load (pairLoad): the second loaded
// straight into the upper half, with no shuffle of its own.
VELTRANE_GV_INLINE inline __m128 pairsLoad(const float* p, const float* q) {
  __m128 r = _mm_castsi128_ps(pairLoad(p));
#if defined(__GNUC__)
  struct Two {
    float v[2];
  };
  __asm__("movhps %1, %0" : "+x"(r) : "m"(*reinterpret_cast<const Two*>(q)));
#else
  r = _mm_loadh_pi(r, reinterpret_cast<const __m64*>(q));
#endif
  return r;
}
// Lane q: a = t[idx[q]], b = t[idx[q] + 1] (the caller fixes lanes whose next point wraps).
VELTRANE_GV_INLINE inline void pairRead4(const float* t, const int* idx, __m128& a, __m128& b) {
  const __m128 e = pairsLoad(t + idx[0], t + idx[1]);
  const __m128 f = pairsLoad(t + idx[2], t + idx[3]);
  a = _mm_shuffle_ps(e, f, _MM_SHUFFLE(2, 0, 2, 0));
  b = _mm_shuffle_ps(e, f, _MM_SHUFFLE(3, 1, 3, 1));
}
// (1 - f) T[i0] + f T[i1] for four lanes.
VELTRANE_GV_INLINE inline __m128 lerp4(__m128 a, __m128 b, __m128 f) {
  return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), f), a), _mm_mul_ps(f, b));
}
// One oscillator's outputs added onto its two routes' buses at samples j..j+3 (route 1
// weighted 2 - balance, route 2 balance; route 1 first, as the samples add them).
struct Buses {
  float *l1, *r1, *l2, *r2;
  // Samples j.. of the four buses, as many as Load reads and Store writes.
  template <__m128 (*Load)(const float*), void (*Store)(float*, __m128)>
  VELTRANE_GV_INLINE void addLanes(int j, __m128 outL, __m128 outR, __m128 balance) const {
    const __m128 w1 = _mm_sub_ps(_mm_set1_ps(2.0f), balance);
    Store(l1 + j, _mm_add_ps(Load(l1 + j), _mm_mul_ps(w1, outL)));
    Store(r1 + j, _mm_add_ps(Load(r1 + j), _mm_mul_ps(w1, outR)));
    Store(l2 + j, _mm_add_ps(Load(l2 + j), _mm_mul_ps(balance, outL)));
    Store(r2 + j, _mm_add_ps(Load(r2 + j), _mm_mul_ps(balance, outR)));
  }
  static VELTRANE_GV_INLINE __m128 load4(const float* p) { return _mm_loadu_ps(p); }
  static VELTRANE_GV_INLINE void store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }
  VELTRANE_GV_INLINE void add4(int j, __m128 outL, __m128 outR, __m128 balance) const {
    addLanes<load4, store4>(j, outL, outR, balance);
  }
  VELTRANE_GV_INLINE void add1(int j, float outL, float outR, float balance) const {
    busShares(outL, outR, balance, l1[j], r1[j], l2[j], r2[j]);
  }
  // Two samples (the low halves), as add4 does them. Written out, the tails of a step that is
  // not a whole group of four would be vectorized by the compiler behind run-time checks that
  // the four buses do not overlap, which cost more than the few samples themselves.
  static VELTRANE_GV_INLINE __m128 load2(const float* p) {
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static VELTRANE_GV_INLINE void store2(float* p, __m128 v) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
  }
  VELTRANE_GV_INLINE void add2(int j, __m128 outL, __m128 outR, __m128 balance) const {
    addLanes<load2, store2>(j, outL, outR, balance);
  }
  // Samples j.. count - 1 of a step (fewer than four).
  VELTRANE_GV_INLINE void addTail(int j, int count, const float* outL, const float* outR, const float* balance) const {
    if (j + 2 <= count) {
      add2(j, load2(outL + j), load2(outR + j), load2(balance + j));
      j += 2;
    }
    if (j < count) add1(j, outL[j], outR[j], balance[j]);
  }
};

// Lane k's bus outputs of a filter pass (rows of eight: left 0..3, right 4..7) as columns,
// samples 0..count-1: four samples of four lanes at a time (whole loads and stores, which the
// bus writes' loads then take straight from the stores).
VELTRANE_GV_INLINE inline void laneColumns(const float (*out)[8], int count, float* const left[4], float* const right[4]) {
  int j = 0;
  for (; j + 4 <= count; j += 4)
    for (int h = 0; h < 2; ++h) {
      float* const* d = h == 0 ? left : right;
      transpose4(out[j] + 4 * h, out[j + 1] + 4 * h, out[j + 2] + 4 * h, out[j + 3] + 4 * h, d[0] + j, d[1] + j,
                 d[2] + j, d[3] + j);
    }
  for (; j < count; ++j)
    for (int k = 0; k < 4; ++k) {
      left[k][j] = out[j][k];
      right[k][j] = out[j][4 + k];
    }
}

struct Lanes4 {
  using F = __m128;
  static F set1(float x) { return _mm_set1_ps(x); }
  static F load(const float* p) { return _mm_load_ps(p); }
  static void store(float* p, F v) { _mm_store_ps(p, v); }
  static F add(F a, F b) { return _mm_add_ps(a, b); }
  static F sub(F a, F b) { return _mm_sub_ps(a, b); }
  static F mul(F a, F b) { return _mm_mul_ps(a, b); }
};

}  // namespace

// Table positions of one unison voice for n samples (n a multiple of 4): p = unison x detune
// + phase + fm + offset + bias, then lanePosition, two or four samples at a time.
void genveltrane::voicePositions(bool wide, const double* sUnison, const double* sPhase, const double* sFm,
                                 const double* sOffset, double detune, const Warp& warp, int n, int* i0, float* f) {
  const bool unison = unisonTerm(detune, sUnison, n);
  if (wide) {
    wide::positions(sUnison, sPhase, sFm, sOffset, detune, unison, warp, n, i0, f);
    return;
  }
  const PairWarp warpSse(warp);
  const __m128d det = _mm_set1_pd(detune);
  const __m128d bias = _mm_set1_pd(kPhaseBias);
  for (int i = 0; i < n; i += 2) {
    // The running states were stored one sample at a time: read them the same way, so
    // that each load is served by one store.
    __m128d p = load2(sPhase + i);
    if (unison) p = _mm_add_pd(_mm_mul_pd(load2(sUnison + i), det), p);
    p = _mm_add_pd(p, load2(sFm + i));
    p = _mm_add_pd(p, load2(sOffset + i));
    p = _mm_add_pd(p, bias);
    pairPosition(p, warpSse, warp, i0 + i, f + i);
  }
}

namespace {

// The two-lane table positions of every unison voice: the shortcuts of the eight-lane form
// (wide::positionsVoices) with SSE2's operations (pairFromSum, SampleFormulas.h).
// Two samples' positions (lanes 0 and 1 of i0 and f). Template arguments as
// positionGroup's in PositionGroups.h; Read: reads the running states two at a time (once a read of them has
// waited for their stores; aligned, so that the arithmetic takes them from memory), else one at a time, as
// they were stored.
template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Read = false, bool Still = false,
          bool Positive = false>
VELTRANE_GV_INLINE inline void position2(const double* unison, const double* phase, const double* fm,
                                         const double* offset, __m128d det, const PairWarp& v, const Warp& warp,
                                         __m128i& i0, __m128& f) {
  auto in = [](const double* x) VELTRANE_GV_INLINE { return Read ? _mm_load_pd(x) : load2(x); };
  __m128d p = in(phase);
  if (WithUnison) p = _mm_add_pd(_mm_mul_pd(in(unison), det), p);
  if constexpr (!Still) {
    p = _mm_add_pd(p, in(fm));
    p = _mm_add_pd(p, in(offset));
  }
  p = _mm_add_pd(p, _mm_set1_pd(kPhaseBias));
  pairFromSum<Plain, Checked, Scaled, Positive>(p, v, warp, i0, f);
}

// n samples of one voice (n a multiple of 4), four to a store.
template <bool WithUnison, bool Plain = false, bool Checked = true, bool Scaled = false, bool Read = false,
          bool Still = false, bool Positive = false>
VELTRANE_GV_INLINE inline void positionsRun2(const double* unison, const double* phase, const double* fm,
                                             const double* offset, double detune, const PairWarp& v,
                                             const Warp& warp, int n, int* i0, float* f) {
  const __m128d det = _mm_set1_pd(detune);
  for (int i = 0; i < n; i += 4) {
    __m128i a0, b0;
    __m128 af, bf;
    position2<WithUnison, Plain, Checked, Scaled, Read, Still, Positive>(unison + i, phase + i, fm + i, offset + i, det,
                                                                         v, warp, a0, af);
    position2<WithUnison, Plain, Checked, Scaled, Read, Still, Positive>(unison + i + 2, phase + i + 2, fm + i + 2,
                                                                         offset + i + 2, det, v, warp, b0, bf);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(i0 + i), _mm_unpacklo_epi64(a0, b0));
    _mm_storeu_ps(f + i, _mm_movelh_ps(af, bf));
  }
}

// The two-lane operation set of the voices' table positions (VoicePositions.h).
struct SsePositionOps {
  using W = PairWarp;
  static W warp(const Warp& warp) { return W(warp); }
  using D = __m128d;
  static constexpr int kLanes = 2;
  static constexpr bool kTruncates = true;
  static D set1(double x) { return _mm_set1_pd(x); }
  static D load(const double* p) { return _mm_loadu_pd(p); }
  static D add(D x, D y) { return _mm_add_pd(x, y); }
  static D absd(D x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
  static D orBits(D x, D y) { return _mm_or_pd(x, y); }
  static bool signsOnly(D bits) {
    const __m128i rest = _mm_castpd_si128(absd(bits));
    return _mm_movemask_epi8(_mm_cmpeq_epi32(rest, _mm_setzero_si128())) == 0xFFFF;
  }
  static Bounds sums(D su, D sr) {
    const __m128d s = _mm_add_pd(_mm_unpacklo_pd(su, sr), _mm_unpackhi_pd(su, sr));
    return {_mm_cvtsd_f64(s), _mm_cvtsd_f64(_mm_unpackhi_pd(s, s))};
  }
  template <bool WithUnison, bool Plain, bool Checked, bool Scaled, bool Read, bool Still, bool Positive>
  VELTRANE_GV_INLINE static void run(const double* unison, const double* phase, const double* fm,
                                     const double* offset, double detune, const W& v, const Warp& warp, int n,
                                     int* i0, float* f) {
    positionsRun2<WithUnison, Plain, Checked, Scaled, Read, Still, Positive>(unison, phase, fm, offset, detune, v, warp,
                                                                             n, i0, f);
  }
};

}  // namespace

void genveltrane::positionsVoices(const double* unison, const double* phase, const double* fm, const double* offset,
                                  const double* detune, const bool* withUnison, int voices, int stride,
                                  const Warp& warp, int n, int* i0, float* f) {
  positionsVoicesT<SsePositionOps>(unison, phase, fm, offset, detune, withUnison, voices, stride, warp, n, i0, f);
}

// Pass 2 of a run: the table positions of every unison voice of every sample.
void GenVeltrane_c::tablePositions(const Osc& o, Run& run, int padded, const Warp& warp, int voices) {
  // Every voice's detune in doubles and unisonTerm, four and two at a time, the test of the
  // unison phases made once (a float is 0 where its double is; a NaN is no 0 either way).
  static_assert(kMaxUnison == 6);
  alignas(16) double detunes[kMaxUnison];
  bool withUnison[kMaxUnison];
  const __m128 d03 = _mm_loadu_ps(o.detune);
  // Detunes 4 and 5 in the low half: a 64-bit load that asks no alignment of the floats.
  const __m128 d45 = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o.detune + 4)));
  _mm_store_pd(detunes, _mm_cvtps_pd(d03));
  _mm_store_pd(detunes + 2, _mm_cvtps_pd(_mm_movehl_ps(d03, d03)));
  _mm_store_pd(detunes + 4, _mm_cvtps_pd(d45));
  const int nonzero = _mm_movemask_ps(_mm_cmpneq_ps(d03, _mm_setzero_ps())) |
                      (_mm_movemask_ps(_mm_cmpneq_ps(d45, _mm_setzero_ps())) & 3) << 4;
  const int with = unisonTerm(0.0, run.sUnison, padded) ? 0x3F : nonzero;
  for (int u = 0; u < kMaxUnison; ++u) withUnison[u] = (with >> u & 1) != 0;
  if (forms_.wide512)
    wide512::positionsVoices(run.sUnison, run.sPhase, run.sFm, run.sOffset, detunes, withUnison, voices, kRunPad,
                             warp, padded, run.li0, run.lf);
  else if (forms_.wide)
    wide::positionsVoices(run.sUnison, run.sPhase, run.sFm, run.sOffset, detunes, withUnison, voices, kRunPad, warp,
                          padded, run.li0, run.lf);
  else
    positionsVoices(run.sUnison, run.sPhase, run.sFm, run.sOffset, detunes, withUnison, voices, kRunPad, warp, padded,
                    run.li0, run.lf);
}

// Pass 1's band positions and frames: each sample's band position, frame fraction and frame
// set (sTables, tableSets), the sets fetched in one call. band: the eight-lane form has done
// the band positions already (Full under filter FM at audio rate).
template <bool Full>
void GenVeltrane_c::bandFrames(Osc& o, WaveROMVeltrane_c* store, Run& run, const StepTargets* tg, int count,
                               bool bandMoves, double bandFm, double* fetchAt, const wide::BandRun* band) {
  const int padded = (count + 3) & ~3;
  const double bandRamp = o.bandRamp;
  const bool bandDone = band != nullptr;
  auto& sFr = run.sFr;
  auto& sTables = run.sTables;
  auto& tableSets = run.tableSets;
  int sets = 0;
  // Band position and frames: the band state moves only with a band ramp.
  double bandState = o.bandState, lastBandPosition = o.lastBandPosition;
  int lastFrame = o.lastFrame;
  float frameFraction = o.frameFraction;
  for (int i = 0; i < 6; ++i) tableSets[0][i] = o.tables[i];
  const int moving = bandRamp != 0.0 || bandMoves ? count : 1;
  // Per sample: a band position that moved takes its frame fraction, and a new frame a
  // new frame set (the first sample's replaces the one the run began with). Without
  // branches: under filter FM at audio rate the frame changes at random samples. The frame
  // sets are fetched afterwards.
  uint32_t fetches = 0;
  int done = 0;  // samples the side-by-side form below has done
  // (A part of a step has an even count too: the voices render two samples per host sample.)
  if (bandMoves && (Full || (count & 1) == 0)) {
    // Under filter FM at audio rate every sample's band position differs from the one
    // before, and then each selection above takes the sample's own values: two samples at a
    // time, with the same operations. A repeated position (a moment without one) takes the
    // per-sample loop.
    // Everything stays in registers: a load that spans two stores would wait for both.
    const float* ffm = tg->values[TargetFilterFM];
    const __m128d ramp = _mm_set_sd(bandRamp), lo = _mm_set1_pd(-1.0e6), hi = _mm_set1_pd(1.0e6);
    __m128d state = _mm_set_sd(bandState);
    __m128d before = _mm_set1_pd(lastBandPosition);  // the lane above: the position before
    __m128i beforeWhole = _mm_set1_epi32(lastFrame);  // the top lane: the frame before
    int moved = 0;
    if (bandDone) {
      state = _mm_set_sd(band->state);
      before = _mm_set1_pd(band->before);
      beforeWhole = _mm_set1_epi32(band->frame);
      moved = static_cast<int>(band->moved);
      fetches = band->fetches;
    }
    // Ramps false: state holds the one state of every sample in both lanes.
    auto pair = [&]<bool Ramps>(int i, __m128d& bp) VELTRANE_GV_INLINE {
      __m128d states = state;
      if constexpr (Ramps) {
        const __m128d s0 = _mm_add_sd(state, ramp);
        state = _mm_add_sd(s0, ramp);
        states = _mm_unpacklo_pd(s0, state);
      }
      const __m128 f = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ffm + i)));
      const __m128d p = _mm_sub_pd(states, _mm_mul_pd(_mm_set1_pd(48.0), _mm_cvtps_pd(f)));
      moved |= _mm_movemask_pd(_mm_cmpneq_pd(p, _mm_shuffle_pd(before, p, 1))) << i;
      before = p;
      bp = _mm_min_pd(_mm_max_pd(_mm_and_pd(p, _mm_cmpord_pd(p, p)), lo), hi);
      _mm_store_pd(fetchAt + i, bp);
      const __m128i whole = _mm_cvttpd_epi32(bp);
      _mm_storel_pi(reinterpret_cast<__m64*>(sFr + i), _mm_cvtpd_ps(_mm_sub_pd(bp, _mm_cvtepi32_pd(whole))));
      return whole;
    };
    if constexpr (Full) {
      auto full = [&]<bool Ramps>() VELTRANE_GV_INLINE {
        for (int i = 0; i < kRun; i += 4) {
          __m128d bp0, bp1;
          const __m128i w0 = pair.template operator()<Ramps>(i, bp0);
          const __m128i w1 = pair.template operator()<Ramps>(i + 2, bp1);
          const __m128i wholes = _mm_unpacklo_epi64(w0, w1);
          const __m128i earlier = _mm_or_si128(_mm_slli_si128(wholes, 4), _mm_srli_si128(beforeWhole, 12));
          fetches |= static_cast<uint32_t>(15 ^ _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(wholes, earlier))))
                     << i;
          beforeWhole = wholes;
        }
      };
      // Without a ramp (a zero of either sign) every state is the first, the state before plus
      // the ramp once: a ramp of zero leaves that sum alone (it is no -0 where the ramp is +0).
      // The states then wait on no chain of additions.
      if (bandDone) {
      } else if (bandRamp != 0.0) {
        full.template operator()<true>();
      } else {
        state = _mm_add_sd(state, ramp);
        state = _mm_unpacklo_pd(state, state);
        full.template operator()<false>();
      }
    } else {
      // A part of a step: a pair at a time, the top lane holding the frame before.
      for (int i = 0; i < count; i += 2) {
        __m128d bp;
        const __m128i wholes = pair.template operator()<true>(i, bp);
        const __m128i earlier = _mm_or_si128(_mm_slli_si128(wholes, 4), _mm_srli_si128(beforeWhole, 12));
        fetches |= static_cast<uint32_t>(3 & (15 ^ _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(wholes, earlier)))))
                   << i;
        beforeWhole = _mm_shuffle_epi32(wholes, _MM_SHUFFLE(1, 1, 1, 1));
      }
    }
    if (moved == (1 << count) - 1) {
      bandState = _mm_cvtsd_f64(state);
      lastBandPosition = _mm_cvtsd_f64(_mm_unpackhi_pd(before, before));
      lastFrame = _mm_cvtsi128_si32(_mm_srli_si128(beforeWhole, 12));
      frameFraction = sFr[count - 1];
      done = count;
    } else {
      fetches = 0;
    }
  }
  for (int i = done; i < moving; ++i) {
    bandState += bandRamp;
    const double bandPosition = bandState - (bandMoves ? 48.0 * static_cast<double>(tg->values[TargetFilterFM][i]) : bandFm);
    const bool moved = bandPosition != lastBandPosition;
    const double bp = limitD(bandPosition, -1.0e6, 1.0e6);
    const int whole = static_cast<int>(bp);
    const int n = moved ? whole : lastFrame;
    fetches |= static_cast<uint32_t>(n != lastFrame) << i;
    fetchAt[i] = bp;
    lastFrame = n;
    const float fraction = static_cast<float>(bp - whole);
    frameFraction = moved ? fraction : frameFraction;
    lastBandPosition = moved ? bandPosition : lastBandPosition;
    sFr[i] = frameFraction;
  }
  // The frame sets in one call: under filter FM at audio rate most runs fetch several. The
  // store keeps only the fetches that give other tables than the set before (frames that come
  // out the same, as through a flat filter, share their slots), so the table reads see one set
  // where the tables are one; where every frame gives the run's set, none.
  uint32_t counted = 0;
  if (fetches != 0 && !store->readsOneSet(o.oneSet))
    counted = store->framePointersAt(fetchAt, fetches, tableSets, o.oneSet) & 0xFFFEu;
  static_assert(kRun == 16 && sizeof run.sTables == 16);
  if (counted == 0) {
    std::memset(sTables, 0, sizeof run.sTables);
  } else {
    // Each sample's set: the fetches kept up to it (the first sample's replaces the set the
    // run began with), counted side by side rather than one after another: a byte per
    // sample, then running sums.
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    const __m128i spread = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(counted & 0xFF)),
                                              _mm_set1_epi8(static_cast<char>(counted >> 8)));
    __m128i n = _mm_sub_epi8(_mm_setzero_si128(), _mm_cmpeq_epi8(_mm_and_si128(spread, bit), bit));
    n = _mm_add_epi8(n, _mm_slli_si128(n, 1));
    n = _mm_add_epi8(n, _mm_slli_si128(n, 2));
    n = _mm_add_epi8(n, _mm_slli_si128(n, 4));
    n = _mm_add_epi8(n, _mm_slli_si128(n, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sTables), n);
    sets = _mm_extract_epi16(n, 7) >> 8;
  }
  if (moving < padded) {
    std::memset(sTables + moving, sets, static_cast<size_t>(padded - moving));
    fillF(sFr, moving, padded, frameFraction);
  }
  o.bandState = bandState;
  o.lastBandPosition = lastBandPosition;
  o.lastFrame = lastFrame;
  o.frameFraction = frameFraction;
  for (int i = 0; i < 6; ++i) o.tables[i] = tableSets[sets][i];
}

// Pass 1's band positions and frames, in the part that does them. Under filter FM at audio
// rate the eight-lane build takes the band positions first of all, while little else is live
// across the call.
template <bool Full, bool PerSample>
VELTRANE_GV_INLINE inline void GenVeltrane_c::bandPass(Osc& o, Run& run, const StepTargets* tg, int count,
                                                       double bandFm) {
  alignas(16) double fetchAt[kRunPad];
  wide::BandRun band{};
  bool bandDone = false;
  if constexpr (Full && PerSample) {
    if (forms_.wide && !tg->steady[TargetFilterFM]) {
      band = {o.bandState, o.lastBandPosition, o.lastFrame, 0, 0};
      wide::bandPositions(tg->values[TargetFilterFM], o.bandRamp, band, fetchAt, run.sFr);
      bandDone = true;
    }
  }
  const bool bandMoves = PerSample && !tg->steady[TargetFilterFM];
  bandFrames<Full>(o, stores_[&o - osc_], run, tg, count, bandMoves, bandFm, fetchAt, bandDone ? &band : nullptr);
}

// Pass 1's FM phase and its high-pass (sFm): with no FM and a settled high-pass both stand
// still. fm: the per-sample FM targets where they move, else null and q (12 x the target)
// holds for the whole run.
VELTRANE_GV_INLINE inline void GenVeltrane_c::fmChain(Osc& o, Run& run, const StepShared& sh, const float* fm,
                                                      double q, int count) {
  const double step = o.stepIncrement;
  double fmPhase = o.fmPhase, fmHighPass = o.fmHighPass;
  if (fm != nullptr) {
    for (int i = 0; i < count; ++i) {
      const double qi = 12.0 * static_cast<double>(fm[i]);
      run.sFm[i] = fmPhase;
      fmPhase += (qi - fmHighPass) * step;
      fmHighPass += static_cast<double>(sh.hpCoef[i]) * (qi - fmHighPass);
    }
  } else if (q != 0.0 || fmHighPass != 0.0) {
    for (int i = 0; i < count; ++i) {
      run.sFm[i] = fmPhase;
      fmPhase += (q - fmHighPass) * step;
      fmHighPass += static_cast<double>(sh.hpCoef[i]) * (q - fmHighPass);
    }
  } else {
    fillD(run.sFm, 0, (count + 3) & ~3, fmPhase);
  }
  o.fmPhase = fmPhase;
  o.fmHighPass = fmHighPass;
}

// Pass 1's phase modulation (sOffset). pm: the per-sample PM targets where they move, else
// null and pm8 (8 x the target) holds for the whole run.
VELTRANE_GV_INLINE inline void GenVeltrane_c::pmChain(Osc& o, Run& run, const float* pm, double pm8, int count) {
  const double pmRamp = o.pmRamp;
  double pmState = o.pmState;
  if (pm != nullptr) {
    for (int i = 0; i < count; ++i) {
      pmState += pmRamp;
      run.sOffset[i] = (pmState + 8.0 * static_cast<double>(pm[i])) * 2048.0;
    }
  } else if (pmRamp != 0.0) {
    for (int i = 0; i < count; ++i) {
      pmState += pmRamp;
      run.sOffset[i] = (pmState + pm8) * 2048.0;
    }
  } else {
    const double offset = (pmState + pm8) * 2048.0;
    fillD(run.sOffset, 0, (count + 3) & ~3, offset);
  }
  o.pmState = pmState;
}

// What pass 1's ramped chains leave for the gains: amplitude, level, output amplitude and pan
// of each sample side by side (four floats a sample, pad samples repeating the last), their
// values after the last sample, and whether they all stood still (perSample then unwritten).
struct GenVeltrane_c::Ramps {
  alignas(16) float perSample[4 * kRunPad];
  __m128 end;
  bool standing;
};

// Pass 1's chains that always move, in one loop so that their additions overlap: phase
// (sPhase), unison phase (sUnison), route balance (sBalance) and the ramped floats.
VELTRANE_GV_INLINE inline void GenVeltrane_c::rampedChains(Osc& o, Run& run, int count, Ramps& ramps) {
  const int padded = (count + 3) & ~3;
  const double step = o.stepIncrement;
  const double unisonStep = o.detuneStep * step;
  const float balanceRamp = o.routeBalanceRamp;
  double phase = o.phase, unisonPhase = o.unisonPhase;
  float balance = o.routeBalance;
  const double unison1 = unisonPhase + unisonStep;
  // amplitude, level, output amplitude and pan side by side: one add steps all four.
  __m128 r = _mm_setr_ps(o.amplitude, o.level, o.outAmp, o.pan);
  const __m128 rs = _mm_setr_ps(o.amplitudeStep, o.levelStep, o.outAmpStep, o.panStep);
  // A chain whose next value is its value to the bit keeps it at every later step (the
  // same addition again): a settled ramp, or one too small to move its value. Once the
  // ramps, the balance and the unison phase (after its first step) all stand, only the
  // phase moves.
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const __m128 r1 = _mm_add_ps(r, rs);
  const bool rampsStand =
      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_castps_si128(r1), _mm_castps_si128(r)))) == 15;
  const float balance1 = balance + balanceRamp;
  const bool standing =
      rampsStand && std::memcmp(&balance1, &balance, sizeof balance) == 0 && same(unison1 + unisonStep, unison1);
  if (standing) {
    VELTRANE_GV_UNROLL
    for (int i = 0; i < count; ++i) {
      if (phase > 2048.0) phase -= 2048.0;
      run.sPhase[i] = phase;
      phase += step;
    }
    run.sUnison[0] = unisonPhase;
    fillD(run.sUnison, 1, count, unison1);
    unisonPhase = unison1;
    fillF(run.sBalance, 0, count, balance);
  } else {
    VELTRANE_GV_UNROLL
    for (int i = 0; i < count; ++i) {
      if (phase > 2048.0) phase -= 2048.0;
      run.sPhase[i] = phase;
      run.sUnison[i] = unisonPhase;
      unisonPhase += unisonStep;
      phase += step;
      balance += balanceRamp;
      run.sBalance[i] = balance;
      r = _mm_add_ps(r, rs);
      _mm_store_ps(ramps.perSample + 4 * i, r);
    }
  }
  o.phase = phase;
  o.unisonPhase = unisonPhase;
  o.routeBalance = balance;
  if (!standing)
    for (int i = count; i < padded; ++i) _mm_store_ps(ramps.perSample + 4 * i, r);
  alignas(16) float ends[4];
  _mm_store_ps(ends, r);
  o.amplitude = ends[0];
  o.level = ends[1];
  o.outAmp = ends[2];
  o.pan = ends[3];
  ramps.end = r;
  ramps.standing = standing;
}

// Pass 1's gains from the ramped values, four samples at a time: the AM gain (sAmGain, the
// amplitude times the AM factor), level (sLevel), pan (sPan), pan width (sPanWidth, Multi)
// and the gain into the filter section (sGain). am: the per-sample AM targets where they move,
// else null and amFactor holds for the whole run.
template <bool Multi, bool Full>
VELTRANE_GV_INLINE inline void GenVeltrane_c::rampGains(const Osc& o, Run& run, const StepShared& sh,
                                                        const Ramps& ramps, const float* am, float amFactor,
                                                        int count) {
  const int padded = (count + 3) & ~3;
  alignas(16) float amFactors[kRunPad];
  if (am != nullptr) {
    // Four at a time (the targets' pad samples repeat the last one).
    for (int i = 0; i < padded; i += 4) _mm_store_ps(amFactors + i, amFactorOf4(_mm_load_ps(am + i)));
  }
  alignas(16) float globalAmp[kRunPad];
  const float* ga = sh.globalAmp;
  if constexpr (!Full) {
    for (int i = 0; i < padded; ++i) globalAmp[i] = ga[std::min(i, count - 1)];
    ga = globalAmp;
  }
  const __m128 r = ramps.end;
  const __m128 amF = _mm_set1_ps(amFactor), fv = _mm_set1_ps(o.filterVolume), w4 = _mm_set1_ps(o.width);
  for (int i = 0; i < padded; i += 4) {
    __m128 amp, lev, oa, pn;
    if (ramps.standing) {
      amp = _mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0));
      lev = _mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1));
      oa = _mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2));
      pn = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3));
    } else {
      amp = _mm_load_ps(ramps.perSample + 4 * i);
      lev = _mm_load_ps(ramps.perSample + 4 * i + 4);
      oa = _mm_load_ps(ramps.perSample + 4 * i + 8);
      pn = _mm_load_ps(ramps.perSample + 4 * i + 12);
      _MM_TRANSPOSE4_PS(amp, lev, oa, pn);
    }
    _mm_store_ps(run.sAmGain + i, _mm_mul_ps(am != nullptr ? _mm_load_ps(amFactors + i) : amF, amp));
    _mm_store_ps(run.sLevel + i, lev);
    _mm_store_ps(run.sPan + i, pn);
    if constexpr (Multi) {
      const __m128 mag = _mm_andnot_ps(_mm_set1_ps(-0.0f), pn);
      _mm_store_ps(run.sPanWidth + i, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1.0f), mag), w4));
    }
    _mm_store_ps(run.sGain + i, _mm_mul_ps(_mm_mul_ps(fv, _mm_loadu_ps(ga + i)), oa));
  }
}

// Pass 1's pad samples up to a whole group repeat the last one; they are computed, never written.
VELTRANE_GV_INLINE inline void GenVeltrane_c::padRunningStates(Run& run, int count) {
  const int last = count - 1;
  for (int i = count; i < ((count + 3) & ~3); ++i) {
    run.sPhase[i] = run.sPhase[last];
    run.sUnison[i] = run.sUnison[last];
    run.sFm[i] = run.sFm[last];
    run.sOffset[i] = run.sOffset[last];
    run.sBalance[i] = run.sBalance[last];
  }
}

// The second part's AM gain of each sample, from the amplitude the first part left: the
// factors the per-sample pass gave (Run::amGiven), else those of the AM targets (am: the
// per-sample ones where they move, else null and amTarget holds for the whole run).
VELTRANE_GV_INLINE inline void GenVeltrane_c::secondPartAm(Run& run, const float* am, float amTarget, int count) {
  const int padded = (count + 3) & ~3, last = count - 1;
  if (run.amGiven) {
    int i = 0;
    for (; i + 4 <= count; i += 4)
      _mm_store_ps(run.sAmGain + i, _mm_mul_ps(_mm_load_ps(run.amFactor + i), _mm_load_ps(run.sAmGain + i)));
    for (; i < padded; ++i) run.sAmGain[i] = run.amFactor[std::min(i, last)] * run.sAmGain[i];
  } else {
    for (int i = 0; i < padded; ++i) {
      const float a = am != nullptr ? am[std::min(i, last)] : amTarget;
      run.sAmGain[i] = amFactorOf(a) * run.sAmGain[i];
    }
  }
}

// One run of up to 16 samples of one oscillator, up to its filter section, in three passes:
// the running states (phases, ramps, frame) sample by sample; the table positions of every
// unison voice of every sample (lanes voice by voice, four samples to a group); then the
// table reads and unison sums four lanes at a time. Every value is computed with the same
// operations in the same order as the per-sample formulas. The targets are those of the
// oscillator (the same for the whole run) or, with PerSample, one set per sample (tg).

template <bool Multi, bool FilterOn, bool RawEvery, bool Full, bool PerSample>
void GenVeltrane_c::runOscillatorT(Osc& o, int countIn, const StepShared& sh, Run& run, const StepTargets* tg,
                                   int part) {
  const int count = Full ? kRun : countIn;
  // A target's value for the whole run, and its per-sample values where they move (else null).
  auto target = [&](int t) { return PerSample ? tg->values[t][0] : o.targets[t]; };
  auto moving = [&](int t) -> const float* { return PerSample && !tg->steady[t] ? tg->values[t] : nullptr; };
  const Warp warp{o.breakPoint, o.slope1, o.slope2, static_cast<double>(o.stepFactor), o.indexMask};
  const int voices = Multi ? o.voices : 1;

  // ---- pass 1: running states. Each chain runs on its own; a chain whose ramp or drive is
  // zero stays where it is for the whole run, and is filled instead of stepped (adding zero
  // leaves a double or float exactly as it was). The band positions and frames: in the first
  // part, or (filter FM known only then) the second.
  if (run.bandLater ? part == kRunSecond : part != kRunSecond)
    bandPass<Full, PerSample>(o, run, tg, count, 48.0 * static_cast<double>(target(TargetFilterFM)));
  if (part != kRunSecond) {
    fmChain(o, run, sh, moving(TargetFM), 12.0 * static_cast<double>(target(TargetFM)), count);
    pmChain(o, run, moving(TargetPM), 8.0 * static_cast<double>(target(TargetPM)), count);
    Ramps ramps;
    rampedChains(o, run, count, ramps);
    // The first part leaves the amplitude alone (a factor of 1); the second applies the AM.
    const float amFactor = part == kRunFirst ? 1.0f : amFactorOf(target(TargetAM));
    rampGains<Multi, Full>(o, run, sh, ramps, part == kRunWhole ? moving(TargetAM) : nullptr, amFactor, count);
    padRunningStates(run, count);

    // ---- pass 2: table positions.
    tablePositions(o, run, (count + 3) & ~3, warp, voices);
  }
  if (part == kRunFirst) return;
  if (part == kRunSecond) secondPartAm(run, moving(TargetAM), target(TargetAM), count);

  // ---- pass 3a: table reads and unison sums.
  tableReads<Multi, FilterOn, RawEvery>(o, run, count, warp, voices);
}

// Pass 3a of a run: the table reads and the unison voices' shares, in groups of four samples
// (eight in the eight-lane forms), two side by side where a run reads one frame set.
template <bool Multi, bool FilterOn, bool RawEvery>
void GenVeltrane_c::tableReads(const Osc& o, Run& run, int count, const Warp& warp, int voices) {
  const int padded = (count + 3) & ~3;
  const float mixA = o.waveMix;
  const float mixB = 1.0f - o.waveMix;
  constexpr bool rawEverySample = RawEvery || !FilterOn;
  // ---- pass 3a: table reads and the unison voices' shares, four samples at a time.
  // Per sample: v and raw of voice 0; with unison, the left and right sums over the voices,
  // added from the last voice down to voice 0.
  const float centreLevel = 1.0f - 1.12766f * o.sideLevel;
  const LaneGroup lanes{run.sAmGain, run.sLevel, run.sFr, run.sPanWidth, run.sPan, run.lf, kRunPad, voices, mixA, mixB,
                        o.sideLevel, centreLevel, o.panList, run.v0, run.raw0, run.sumL, run.sumR};
  auto group8 = [this](const wide::Group& g) {
    if (forms_.wide512) wide512::group8<Multi, FilterOn, rawEverySample>(g);
    else wide::group8<Multi, FilterOn, rawEverySample>(g);
  };
  // A whole run that reads one frame set (the samples' set numbers never decrease): in the
  // eight-lane form two groups of eight in one call, ahead of what the other cases set up.
  if (forms_.wide && padded == kRun && run.sTables[0] == run.sTables[kRun - 1]) {
    group8({&lanes, run.tableSets[run.sTables[0]], nullptr, run.li0, warp.mask, 0, kRun / 8});
  } else {
    // (Not inlined, and taking little: what it sets up is paid only where it runs.)
    [this, &run, &lanes, &group8, &warp, voices, padded]() VELTRANE_GV_NOINLINE {
      const auto& sTables = run.sTables;
      const auto& tableSets = run.tableSets;
      const auto& li0 = run.li0;
      const __m128i mask4 = _mm_set1_epi32(warp.mask);
      // Whether some voice reads a pair whose next point wraps to the table's start (its index is
      // the mask; no index lies above it) in the groups of four samples first..end-1: rare where
      // the tables are long, and without one no read needs a fix.
      auto wrapsIn = [&](int first, int end) VELTRANE_GV_INLINE {
        __m128i top = _mm_setzero_si128();
        for (int u = 0; u < (Multi ? voices : 1); ++u)
          for (int i = first; i < end; i += 4)
            top = _mm_or_si128(
                top, _mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(li0 + u * kRunPad + i)), mask4));
        return _mm_movemask_epi8(top) != 0;
      };
      // The groups of four samples first..end-1, which read one frame set: told once for all
      // their reads whether any wraps (Wraps) and which of the set's tables are one (Shared,
      // sharedTables).
      auto sameGroups = [&](int first, int end) VELTRANE_GV_INLINE {
        const float* const* ts = tableSets[sTables[first]];
        auto groups = [&](auto wraps, auto shared) VELTRANE_GV_INLINE {
          constexpr bool kWraps = decltype(wraps)::value;
          __m128 first4[6];  // each table's first value, for the lanes whose next point wraps to it
          if constexpr (kWraps)
            for (int m = FilterOn && !rawEverySample ? 2 : 0; m < (FilterOn ? 6 : 2); ++m) {
              const __m128 t0 = frameLoad(ts[m]);
              first4[m] = _mm_shuffle_ps(t0, t0, 0);
            }
          auto side = [&](int i, auto cols) VELTRANE_GV_INLINE {
            const int* const i0s = li0 + i;
            unisonSums<Lanes4, Multi, FilterOn, rawEverySample, decltype(shared)::value, decltype(cols)::value>(
                lanes, i, [&](int m, std::ptrdiff_t at, __m128 f) VELTRANE_GV_INLINE {
                  const int* i0 = i0s + at;
                  __m128 a, b;
                  pairRead4(ts[m], i0, a, b);
                  if constexpr (kWraps) {
                    const __m128 wrap =
                        _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(i0)), mask4));
                    b = _mm_or_ps(_mm_and_ps(wrap, first4[m]), _mm_andnot_ps(wrap, b));
                  }
                  return lerp4(a, b, f);
                });
          };
          int i = first;
          for (; i + 8 <= end; i += 8) side(i, std::integral_constant<int, 2>{});
          if (i < end) side(i, std::integral_constant<int, 1>{});
        };
        auto withWraps = [&](auto shared) VELTRANE_GV_INLINE {
          if (wrapsIn(first, end)) groups(std::true_type{}, shared);
          else groups(std::false_type{}, shared);
        };
        switch (sharedTables(ts, FilterOn, rawEverySample)) {
          case 0: withWraps(std::integral_constant<int, 0>{}); break;
          case kSharedWaves: withWraps(std::integral_constant<int, kSharedWaves>{}); break;
          case kSharedFrames: withWraps(std::integral_constant<int, kSharedFrames>{}); break;
          default: withWraps(std::integral_constant<int, kSharedWaves | kSharedFrames>{}); break;
        }
      };
      // One group of four samples of every unison voice, each sample its own frame set: the pairs
      // lane by lane; a lane whose next point wraps reads it again.
      auto mixedGroup = [&](int i) VELTRANE_GV_INLINE {
        const float* t4[6][4];
        for (int m = 0; m < 6; ++m)
          for (int qq = 0; qq < 4; ++qq) t4[m][qq] = tableSets[sTables[i + qq]][m];
        auto group = [&](auto wraps) VELTRANE_GV_INLINE {
          const int* const i0s = li0 + i;
          unisonSums<Lanes4, Multi, FilterOn, rawEverySample>(
              lanes, i, [&](int m, std::ptrdiff_t at, __m128 f) VELTRANE_GV_INLINE {
                const int* i0 = i0s + at;
                const __m128 e = pairsLoad(t4[m][0] + i0[0], t4[m][1] + i0[1]);
                const __m128 g = pairsLoad(t4[m][2] + i0[2], t4[m][3] + i0[3]);
                const __m128 a = _mm_shuffle_ps(e, g, _MM_SHUFFLE(2, 0, 2, 0));
                __m128 b = _mm_shuffle_ps(e, g, _MM_SHUFFLE(3, 1, 3, 1));
                if constexpr (decltype(wraps)::value) {
                  const __m128 wrap =
                      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(i0)), mask4));
                  if (_mm_movemask_ps(wrap) != 0) {
                    // (A lane whose index is the mask has its next point at the table's start.)
                    const int start[4] = {0, 0, 0, 0};
                    b = _mm_or_ps(_mm_and_ps(wrap, gather4(t4[m], start)), _mm_andnot_ps(wrap, b));
                  }
                }
                return lerp4(a, b, f);
              });
        };
        if (wrapsIn(i, i + 4)) group(std::true_type{});
        else group(std::false_type{});
      };
      // A whole run that reads one frame set: its groups two side by side, what they have in
      // common told once.
      if (padded == kRun && sTables[0] == sTables[kRun - 1]) {
        sameGroups(0, kRun);
        return;
      }
      for (int i = 0; i < padded;) {
        if (forms_.wide && i + 8 <= padded) {
          if (sTables[i] == sTables[i + 7]) {
            group8({&lanes, tableSets[sTables[i]], nullptr, li0, warp.mask, i, 1});
          } else {
            const float* t8[6][8];
            if constexpr (sizeof(const float*) == 8) {
              // The frame sets' rows transposed two samples and two tables at a time.
              for (int qq = 0; qq < 8; qq += 2) {
                const float* const* r0 = tableSets[sTables[i + qq]];
                const float* const* r1 = tableSets[sTables[i + qq + 1]];
                for (int m = 0; m < 6; m += 2) {
                  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + m));
                  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + m));
                  _mm_storeu_si128(reinterpret_cast<__m128i*>(&t8[m][qq]), _mm_unpacklo_epi64(a, b));
                  _mm_storeu_si128(reinterpret_cast<__m128i*>(&t8[m + 1][qq]), _mm_unpackhi_epi64(a, b));
                }
              }
            } else {
              for (int m = 0; m < 6; ++m)
                for (int qq = 0; qq < 8; ++qq) t8[m][qq] = tableSets[sTables[i + qq]][m];
            }
            group8({&lanes, nullptr, t8, li0, warp.mask, i, 1});
          }
          i += 8;
          continue;
        }
        if (sTables[i] == sTables[i + 3]) sameGroups(i, i + 4);
        else mixedGroup(i);
        i += 4;
      }
    }();
  }
  if (!rawEverySample) {
    // Only the last sample's unfiltered sample is wanted (the OSC output).
    const float* const* t = run.tableSets[run.sTables[count - 1]];
    const int L = count - 1;
    const int* li0 = run.li0;
    const float* lf = run.lf;
    const int next = (li0[L] + 1) & warp.mask;
    run.raw0[L] = (lerpRead(t[0], li0[L], next, lf[L]) * mixA + lerpRead(t[1], li0[L], next, lf[L]) * mixB) *
                  run.sAmGain[L];
  }
}
void GenVeltrane_c::runOscillator(int k, int count, const StepShared& shared, Run& run, const StepTargets* targets,
                                  bool rawEvery, int part) {
  Osc& o = osc_[k];
  const bool full = count == kControlStep;
  if (!o.filterOn) rawEvery = true;  // the unfiltered sample is the voice's sample
  // A whole control step has a fixed length, which lets the compiler unroll its loops.
  const int variant = (targets != nullptr ? 16 : 0) | (full ? 8 : 0) | (o.voices > 1 ? 4 : 0) | (o.filterOn ? 2 : 0) |
                      (rawEvery ? 1 : 0);
  switch (variant) {
#define VELTRANE_OSC_CASE(v)                                                                                \
  case v:                                                                                                  \
    runOscillatorT<((v)&4) != 0, ((v)&2) != 0, ((v)&1) != 0, ((v)&8) != 0, ((v)&16) != 0>(o, count, shared, \
                                                                                          run, targets, part); \
    break;
    VELTRANE_OSC_CASE(0)
    VELTRANE_OSC_CASE(1)
    VELTRANE_OSC_CASE(2)
    VELTRANE_OSC_CASE(3)
    VELTRANE_OSC_CASE(4)
    VELTRANE_OSC_CASE(5)
    VELTRANE_OSC_CASE(6)
    VELTRANE_OSC_CASE(7)
    VELTRANE_OSC_CASE(8)
    VELTRANE_OSC_CASE(9)
    VELTRANE_OSC_CASE(10)
    VELTRANE_OSC_CASE(11)
    VELTRANE_OSC_CASE(12)
    VELTRANE_OSC_CASE(13)
    VELTRANE_OSC_CASE(14)
    VELTRANE_OSC_CASE(15)
    VELTRANE_OSC_CASE(16)
    VELTRANE_OSC_CASE(17)
    VELTRANE_OSC_CASE(18)
    VELTRANE_OSC_CASE(19)
    VELTRANE_OSC_CASE(20)
    VELTRANE_OSC_CASE(21)
    VELTRANE_OSC_CASE(22)
    VELTRANE_OSC_CASE(23)
    VELTRANE_OSC_CASE(24)
    VELTRANE_OSC_CASE(25)
    VELTRANE_OSC_CASE(26)
    VELTRANE_OSC_CASE(27)
    VELTRANE_OSC_CASE(28)
    VELTRANE_OSC_CASE(29)
    VELTRANE_OSC_CASE(30)
    VELTRANE_OSC_CASE(31)
#undef VELTRANE_OSC_CASE
    default:
      break;
  }
}

// The filter sections of the oscillators in `lanes` after their runs. One whose filter
// section runs nothing from sample to sample (no low-pass stage at any sample of the step,
// no band filter) computes its outputs four samples at a time; the others run side by side,
// left and right of each in the lanes of one filter pass (FourOscillatorKernels.h). Each
// sample's OSC and FIL outputs go into row j + 1 of sources; without sources only the last
// ones are kept.
bool GenVeltrane_c::finishRuns(unsigned lanes, int count, Run* runs, const StepTargets* targets,
                               float (*sources)[8], int busFirst, unsigned oscGiven, DeferredFilter* deferred,
                               int first) {
  const int padded = (count + 3) & ~3;
  // Lanes whose filter section runs from sample to sample go into one filter pass; the others
  // compute their outputs four samples at a time and, while no lane before them waits for
  // the filter pass, put them onto the buses at once (the samples add each bus's shares in
  // oscillator order).
  unsigned group = 0, written = 0;
  const __m128 one = _mm_set1_ps(1.0f);
  for (int k = 0; k < kOscillators; ++k) {
    if ((lanes >> k & 1) == 0) continue;
    const Osc& o = osc_[k];
    // (A lane with the band filter runs in the filter pass whatever its low-pass does.)
    const bool resonant = o.resonance > 0.01f;
    bool lowPass = false;
    if (!resonant && o.filterOn && o.lowPassActive) {
      if (targets == nullptr || targets[k].steady[TargetFilterFM]) {
        const float filterFm = targets == nullptr ? o.targets[TargetFilterFM] : targets[k].values[TargetFilterFM][0];
        lowPass = o.cutoff + 0.4f * filterFm + o.lpOffset < 1.0f;
      } else {
        for (int j = 0; j < count && !lowPass; ++j)
          lowPass = o.cutoff + 0.4f * targets[k].values[TargetFilterFM][j] + o.lpOffset < 1.0f;
      }
    }
    if (lowPass || resonant) {
      group |= 1u << k;
      continue;
    }
    Run& r = runs[k];
    const bool direct = busFirst >= 0 && group == 0;
    if (direct) written |= 1u << k;
    const bool multi = o.voices > 1;
    auto outputs = [&](int j, __m128& outL, __m128& outR) VELTRANE_GV_INLINE {
      const __m128 G = _mm_load_ps(r.sGain + j);
      if (multi) {
        outL = _mm_mul_ps(_mm_load_ps(r.sumL + j), G);
        outR = _mm_mul_ps(_mm_load_ps(r.sumR + j), G);
      } else {
        const __m128 m = _mm_load_ps(r.v0 + j), pan = _mm_load_ps(r.sPan + j);
        outL = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, pan), m), G);
        outR = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(one, pan), m), G);
      }
      outL = limitSym4(outL, kOutputLimit);
      outR = limitSym4(outR, kOutputLimit);
    };
    if (direct) {
      const Buses buses{o.out1L + busFirst, o.out1R + busFirst, o.out2L + busFirst, o.out2R + busFirst};
      int j = 0;
      for (; j + 4 <= count; j += 4) {
        __m128 outL, outR;
        outputs(j, outL, outR);
        buses.add4(j, outL, outR, _mm_load_ps(r.sBalance + j));
      }
      if (j < count) {
        __m128 outL, outR;
        outputs(j, outL, outR);
        _mm_store_ps(r.outL + j, outL);
        _mm_store_ps(r.outR + j, outR);
        buses.addTail(j, count, r.outL, r.outR, r.sBalance);
      }
    } else {
      for (int j = 0; j < padded; j += 4) {
        __m128 outL, outR;
        outputs(j, outL, outR);
        _mm_store_ps(r.outL + j, outL);
        _mm_store_ps(r.outR + j, outR);
      }
    }
    if (sources != nullptr) {
      const bool osc = (oscGiven >> k & 1) == 0;
      for (int j = 0; j < count; ++j) {
        if (osc) sources[j + 1][k] = limitSym(r.raw0[j], kSourceLimit);
        sources[j + 1][4 + k] = limitSym(r.v0[j], kSourceLimit);
      }
    } else {
      xmodOut_[k] = limitSym(r.raw0[count - 1], kSourceLimit);
      xmodOut_[4 + k] = limitSym(r.v0[count - 1], kSourceLimit);
    }
  }
  float local[kControlStep + 1][8];
  if (group != 0 && sources == nullptr) {
    // Only the last row is kept; the filter pass writes every row of the lanes it runs.
    for (int j = 1; j <= count; ++j) std::memcpy(local[j], xmodOut_, sizeof local[j]);
    sources = local;
  }
  const bool keep = deferred != nullptr && group == lanes;
  if (group != 0) {
    // The filter pass's modes, states and per-sample inputs (kept ones in `deferred`).
    auto fill = [&](Quad& q, QuadFilterIn& in) VELTRANE_GV_INLINE {
      loadQuadFilter(q, group);
      // The runs' per-sample values side by side: each group of four samples of four
      // oscillators transposed into four samples of four lanes.
      alignas(16) static const float kZeros[kRunPad] = {};
      const float* columns[8][kOscillators];
      // A lane whose target holds still while another's moves gives its one value at every
      // sample: a column of it (whole stores), transposed with the rest.
      alignas(16) float standing[2][kOscillators][kRunPad];
      in.steadyTargets = true;
      for (int k = 0; k < kOscillators; ++k) {
        in.oscGiven[k] = (oscGiven >> k & 1) != 0 ? -1 : 0;
        const bool in4 = (group >> k & 1) != 0;
        const Run& r = runs[k];
        const float* own[6] = {r.v0, r.raw0, r.sumL, r.sumR, r.sPan, r.sGain};
        for (int a = 0; a < 6; ++a) columns[a][k] = in4 ? own[a] : kZeros;
        for (int a = 0; a < 2; ++a) {
          const int t = a == 0 ? TargetFilterFM : TargetFilterRM;
          // Lanes outside the group have no targets written: read none of theirs.
          const bool steady = !in4 || targets == nullptr || targets[k].steady[t];
          const float value = !in4 ? 0.0f : targets == nullptr ? osc_[k].targets[t] : targets[k].values[t][0];
          (a == 0 ? in.steadyFilterFm : in.steadyFilterRm)[k] = value;
          columns[6 + a][k] = steady ? kZeros : targets[k].values[t];
          if (!steady) in.steadyTargets = false;
        }
      }
      float (*const rows[8])[4] = {in.v, in.raw, in.sumL, in.sumR, in.pan, in.gain, in.filterFm, in.filterRm};
      // Which of the target arrays the transposes fill (bit a - 6); a target that holds still
      // in every lane has the same row at every sample.
      unsigned moving = 0;
      if (!in.steadyTargets)
        for (int a = 0; a < 2; ++a) {
          const float* steady = a == 0 ? in.steadyFilterFm : in.steadyFilterRm;
          bool any = false;
          for (int k = 0; k < kOscillators; ++k) any = any || columns[6 + a][k] != kZeros;
          if (!any) {
            const __m128 v = _mm_load_ps(steady);
            for (int j = 0; j < padded; ++j) _mm_store_ps(rows[6 + a][j], v);
            continue;
          }
          moving |= 1u << a;
          for (int k = 0; k < kOscillators; ++k)
            if (columns[6 + a][k] == kZeros) {
              const __m128 v = _mm_set1_ps(steady[k]);
              for (int j = 0; j < padded; j += 4) _mm_store_ps(standing[a][k] + j, v);
              columns[6 + a][k] = standing[a][k];
            }
        }
      const unsigned which = 0x3Fu | moving << 6;
      if (forms_.wide) {
        wide::lanesToRows(columns, rows, which, padded);
        return;
      }
      for (int j = 0; j < padded; j += 4)
        for (int a = 0; a < 8; ++a) {
          if ((which >> a & 1) == 0) continue;
          transpose4(columns[a][0] + j, columns[a][1] + j, columns[a][2] + j, columns[a][3] + j, rows[a][j],
                     rows[a][j + 1], rows[a][j + 2], rows[a][j + 3]);
        }
    };
    if (keep) {
      fill(deferred->q, deferred->in);
      deferred->q.sources = deferred->rows;
      deferred->lanes = group;
      deferred->oscGiven = oscGiven;
      deferred->first = first;
      deferred->count = count;
      for (int k = 0; k < kOscillators; ++k)
        if ((group >> k & 1) != 0) std::memcpy(deferred->balance[k], runs[k].sBalance, sizeof deferred->balance[k]);
      deferred->pending = true;
      return true;
    }
    Quad q;
    QuadFilterIn in;
    fill(q, in);
    q.sources = sources;
    forms_.filters(q, in, count);
    storeQuadFilter(q, group);
    // (Lanes outside the group keep the outputs they have.)
    alignas(16) float spare[2][kRunPad];
    float* left[kOscillators];
    float* right[kOscillators];
    for (int k = 0; k < kOscillators; ++k) {
      const bool in4 = (group >> k & 1) != 0;
      left[k] = in4 ? runs[k].outL : spare[0];
      right[k] = in4 ? runs[k].outR : spare[1];
    }
    laneColumns(q.out, count, left, right);
  }
  if (sources == local)
    for (int k = 0; k < kOscillators; ++k)
      if ((group >> k & 1) != 0) {
        xmodOut_[k] = local[count][k];
        xmodOut_[4 + k] = local[count][4 + k];
      }
  if (busFirst >= 0 && (lanes & ~written) != 0) writeBuses(lanes & ~written, busFirst, count, runs);
  return false;
}

// A kept filter pass (see finishRuns), then what the step it belongs to did after it: the
// filter states, the bus writes in oscillator order and the last outputs it leaves.
void GenVeltrane_c::runDeferred(DeferredFilter& d, const RawPass* raw, int rawCount) {
  d.pending = false;
  if (raw != nullptr) {
    forms_.filtersWithRaw(d.q, d.in, d.count, *raw, rawCount);
  } else {
    forms_.filters(d.q, d.in, d.count);
  }
  storeQuadFilter(d.q, d.lanes);
  const int count = d.count;
  if (forms_.wide && count == kQuadStep) {
    wide::LaneBuses buses[kOscillators];
    for (int k = 0; k < kOscillators; ++k) {
      if ((d.lanes >> k & 1) == 0) continue;
      const Osc& o = osc_[k];
      buses[k] = wide::LaneBuses{o.out1L + d.first, o.out1R + d.first, o.out2L + d.first, o.out2R + d.first, d.balance[k]};
    }
    wide::busWrites(d.q.out, buses, d.lanes);
    for (int k = 0; k < kOscillators; ++k) {
      if ((d.lanes >> k & 1) == 0) continue;
      if ((d.oscGiven >> k & 1) == 0) xmodOut_[k] = d.rows[count][k];
      xmodOut_[4 + k] = d.rows[count][4 + k];
    }
    return;
  }
  alignas(16) float columns[2][kOscillators][kRunPad];
  float* const left[kOscillators] = {columns[0][0], columns[0][1], columns[0][2], columns[0][3]};
  float* const right[kOscillators] = {columns[1][0], columns[1][1], columns[1][2], columns[1][3]};
  laneColumns(d.q.out, count, left, right);
  for (int k = 0; k < kOscillators; ++k) {
    if ((d.lanes >> k & 1) == 0) continue;
    const Osc& o = osc_[k];
    const float* outL = left[k];
    const float* outR = right[k];
    const Buses buses{o.out1L + d.first, o.out1R + d.first, o.out2L + d.first, o.out2R + d.first};
    const float* balance = d.balance[k];
    int j = 0;
    for (; j + 4 <= count; j += 4)
      buses.add4(j, _mm_load_ps(outL + j), _mm_load_ps(outR + j), _mm_loadu_ps(balance + j));
    buses.addTail(j, count, outL, outR, balance);
    if ((d.oscGiven >> k & 1) == 0) xmodOut_[k] = d.rows[count][k];
    xmodOut_[4 + k] = d.rows[count][4 + k];
  }
}

// Bus writes of the oscillators in `lanes`, in oscillator order, as the samples add them.
void GenVeltrane_c::writeBuses(unsigned lanes, int first, int count, const Run* runs) {
  for (int k = 0; k < kOscillators; ++k) {
    if ((lanes >> k & 1) == 0) continue;
    const Osc& o = osc_[k];
    const Run& r = runs[k];
    const Buses buses{o.out1L + first, o.out1R + first, o.out2L + first, o.out2R + first};
    int j = 0;
    for (; j + 4 <= count; j += 4)
      buses.add4(j, _mm_load_ps(r.outL + j), _mm_load_ps(r.outR + j), _mm_load_ps(r.sBalance + j));
    buses.addTail(j, count, r.outL, r.outR, r.sBalance);
  }
}

// ------------------------------------------------------------------ block

bool GenVeltrane_c::renderBlock(int n, int) {
  plat::DenormalScope flushDenormals;
  beginBlock();
  const Parameter_c* p = copyParams;
  if (p == nullptr || paraSet == nullptr || !streamsBound_ || n <= 0) {
    endBlock();
    return false;
  }
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    o.on = p[POn + k].value != 0;
    o.stages = std::clamp(p[PLpType + k].value.load(), 0, 3) + 1;
    o.filterVolume += 0.02f * (o.filterVolumeTarget - o.filterVolume);
    if (o.on) updatePitch(k);  // an oscillator that is off gets its pitch when it comes on
  }
  if (routesDirty_) buildRouteList();
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    if (!o.on) continue;
    WaveROMVeltrane_c* store = stores_[k];
    const bool storeOk = store != nullptr && store->isActive() && store->storesOk();
    if (!storeOk || o.route1 == nullptr || !o.route1->stereoWritePointers(&o.out1L, &o.out1R) ||
        o.route2 == nullptr || !o.route2->stereoWritePointers(&o.out2L, &o.out2R)) {
      endBlock();
      return false;
    }
  }
  // Voices render two samples per host sample; the buses must hold the whole block.
  const int total = 2 * n;
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    if (!o.on) continue;
    if (o.route1->blockLength() < total || o.route2->blockLength() < total) {
      endBlock();
      return false;
    }
  }
  const float velocity = velocitySource_ != nullptr ? *velocitySource_ : 0.0f;
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    o.upperBound = -2.0;
    o.lowerBound = -1.0;
    // The wave store's band level is that of whichever voice it last served: the block's
    // first step selects this one's again.
    o.stepInputs.valid = false;
    o.lastFrame = -999999;
    o.oneSet[0] = o.oneSet[1] = nullptr;
    o.lastBandPosition = -999999.9;
    o.filterOffset = static_cast<float>(static_cast<double>(velocity) * o.velTrack * 0.5 -
                                        static_cast<double>(note.note - 60) * o.negPitchTrack * 0.0083333333);
  }
  if (noteStart_) {
    const float g = stream(kGlobalStream, 0);
    if (g > 0.5f) globalAmp_ = g;
    for (int k = 0; k < kOscillators; ++k) {
      Osc& o = osc_[k];
      auto row = [&](int r) { return stream(19 * k + r, 0); };
      if (o.on) {
        if (row(RowAmplitude) > 0.5f) o.amplitude = row(RowAmplitude);
        o.level = row(RowLevel);
        if (row(RowFilterAmp) > 0.5f) o.outAmp = row(RowFilterAmp);
        o.pan = row(RowPan);
        o.sideLevel = 0.47f * row(RowSpreadVol);
        o.width = limit(row(RowStereo), 0.0f, 1.0f);
        o.cutoff = limit(row(RowCutoff), 0.0f, 1.0f);
        o.lpOffset = limitSym(0.5f * row(RowLpOffset), 0.5f);
      } else {
        o.amplitude = o.level = o.outAmp = o.pan = 0.0f;
        o.sideLevel = o.width = o.cutoff = o.lpOffset = 0.0f;
      }
    }
  }

  StepShared& shared = shared_;  // kept between steps: a standing value need not be written again
  // A filter pass that waits for the next step's raw pass (renderCrossModulated); made at
  // the block's first cross-modulated step.
  // Its room on the stack, not a std::optional, and default-initialized, not value-initialized:
  // either of those fills the whole room with zeros (about 9 KB), and that at every block of
  // every voice. (Everything the pass reads is set when it is kept; only the rows it writes
  // are read before, and those start at zero.)
  static_assert(std::is_trivially_destructible_v<DeferredFilter>);
  alignas(DeferredFilter) unsigned char deferredRoom[sizeof(DeferredFilter)];
  DeferredFilter* deferred = nullptr;
  auto runKept = [&] {
    if (deferred != nullptr && deferred->pending) runDeferred(*deferred, nullptr, 0);
  };
  unsigned steadyBefore = 0;  // oscillators that held still at the step before in this block
  for (int c0 = 0; c0 < total; c0 += kControlStep) {
    const int count = std::min(kControlStep, total - c0);
    controlStep(c0 / kControlStep);
    noteStart_ = false;
    // A ramp of zero and a settled coefficient leave their values standing.
    float globalAmp = globalAmp_, hpCoef = fmHpCoef_;
    const float globalRamp = globalRamp_;
    if (globalRamp != 0.0f) {
      for (int j = 0; j < count; ++j) {
        globalAmp += globalRamp;
        shared.globalAmp[j] = globalAmp;
      }
      shared.globalAmpStanding = false;
    } else if (!shared.globalAmpStanding || shared.globalAmp[0] != globalAmp) {
      fillF(shared.globalAmp, 0, kControlStep, globalAmp);  // (a step ago it may already have been)
      shared.globalAmpStanding = true;
    }
    if (hpCoef > fmHpEnd_) {
      for (int j = 0; j < count; ++j) {
        shared.hpCoef[j] = hpCoef;
        if (hpCoef > fmHpEnd_) hpCoef *= fmHpDecay_;
      }
      shared.hpCoefStanding = false;
    } else if (!shared.hpCoefStanding || shared.hpCoef[0] != hpCoef) {
      fillF(shared.hpCoef, 0, kControlStep, hpCoef);
      shared.hpCoefStanding = true;
    }
    globalAmp_ = globalAmp;
    fmHpCoef_ = hpCoef;
    const bool idle = routesIdle();  // (a kept pass changes no amount)
    if (idle || referenceRender_) runKept();
    if (idle) {
      // No cross-modulation moves anything in this step: each oscillator runs on its own.
      // Every amount is zero, so the routing leaves the targets at their reset values.
      if (!targetsAtRest_) {
        applyRouting();
        targetsAtRest_ = true;
        steadyBefore = 0;
      }
      unsigned lanes = 0;
      for (int k = 0; k < kOscillators; ++k)
        if (osc_[k].on) lanes |= 1u << k;
      if (!referenceRender_) {
        // Oscillators that hold still run whole, one after another from the first, as long
        // as nothing before them waits for the filter pass (the buses add in oscillator order).
        steady_ = 0;
        if (forms_.wide && count == kControlStep)
          for (int k = 0; k < kOscillators; ++k) {
            if ((lanes >> k & 1) == 0) continue;
            if (!runSteady(k, c0, shared, (steadyBefore & stepsHeld_) >> k & 1)) break;
            steady_ |= 1u << k;
          }
        steadyBefore = steady_;
        lanes &= ~steady_;
        if (lanes == 0) continue;
        Run runs[kOscillators];
        for (int k = 0; k < kOscillators; ++k)
          if ((lanes >> k & 1) != 0) runOscillator(k, count, shared, runs[k], nullptr, !osc_[k].filterOn || osc_[k].resonance > 0.01f, kRunWhole);
        finishRuns(lanes, count, runs, nullptr, nullptr, c0, 0);
        continue;
      }
      for (int k = 0; k < kOscillators; ++k)
        if ((lanes >> k & 1) != 0) runOscillatorRef(k, c0, count, 0, shared);
    } else {
      targetsAtRest_ = false;
      steadyBefore = 0;
      if (referenceRender_) {
        for (int j = 0; j < count; ++j) {
          applyRouting();
          for (int k = 0; k < kOscillators; ++k)
            if (osc_[k].on) runOscillatorRef(k, c0 + j, 1, j, shared);
        }
      } else {
        if (deferred == nullptr) deferred = ::new (static_cast<void*>(deferredRoom)) DeferredFilter;
        renderCrossModulated(c0, count, shared, deferred);
      }
    }
  }
  runKept();
  for (int k = 0; k < kOscillators; ++k) {
    Osc& o = osc_[k];
    if (!o.on) continue;
    o.route1->commitStereo();
    o.route2->commitStereo();
  }
  endBlock();
  return false;
}
