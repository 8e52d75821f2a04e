// The cross-modulated render of the oscillator bank. Every oscillator takes its targets
// from the outputs of the sample before, so the oscillators run one sample at a time, turn
// about: side by side, one oscillator to a lane (FourOscillatorKernels.h), so that one pass
// of every per-sample step serves all four. The chains the targets do not touch run ahead
// for the whole step, and the bus writes wait for its end. Every value is computed with the
// same operations in the same order as the plain per-sample path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "oscillator/render/SampleFormulas.h"
#include "oscillator/render/FourOscillators.h"
#include "oscillator/render/RawLanePass.h"
#include "oscillator/render/TableKernels.h"
#include "oscillator/render/GenVeltrane_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

#include "oscillator/render/FourOscillatorKernels.h"

using namespace genveltrane;

namespace genveltrane {

alignas(16) const float kQuadSilence[4] = {0.0f, 0.0f, 0.0f, 0.0f};

namespace quad {
void samples(Quad& q, int count) { quadSamplesT<SseQuadOps>(q, count); }
void filters(Quad& q, const QuadFilterIn& in, int count) { quadFiltersT<SseQuadOps>(q, in, count); }
void filtersWithRaw(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount) {
  quadFiltersT<SseQuadOps>(q, in, count, raw, rawCount);
}
}  // namespace quad

}  // namespace genveltrane

// The filter section's modes, constants and states of the lanes, the four side by side.
void GenVeltrane_c::loadQuadFilter(Quad& q, unsigned lanes) const {
  static_assert(kQuadStep == kControlStep && kQuadUnison == kMaxUnison && kQuadTargets == kTargets);
  const Osc &o0 = osc_[0], &o1 = osc_[1], &o2 = osc_[2], &o3 = osc_[3];
  q.carryLanes = carryLowPassLanes_;
  auto flags = [&](auto is) VELTRANE_GV_INLINE {
    return _mm_setr_epi32(is(o0) ? -1 : 0, is(o1) ? -1 : 0, is(o2) ? -1 : 0, is(o3) ? -1 : 0);
  };
  auto floats = [&](float Osc::*m) VELTRANE_GV_INLINE { return _mm_setr_ps(o0.*m, o1.*m, o2.*m, o3.*m); };
  auto ints = [&](int Osc::*m) VELTRANE_GV_INLINE { return _mm_setr_epi32(o0.*m, o1.*m, o2.*m, o3.*m); };
  auto store = [](int32_t* to, __m128i v) VELTRANE_GV_INLINE { _mm_store_si128(reinterpret_cast<__m128i*>(to), v); };
  const __m128i bits = _mm_setr_epi32(1, 2, 4, 8);
  const __m128i run = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(lanes)), bits), bits);
  const __m128i lowPass = _mm_and_si128(run, flags([](const Osc& o) { return o.filterOn && o.lowPassActive; }));
  const __m128 resonance = floats(&Osc::resonance);
  const __m128i resOn = _mm_and_si128(run, _mm_castps_si128(_mm_cmpgt_ps(resonance, _mm_set1_ps(0.01f))));
  store(q.run, run);
  store(q.multi, _mm_and_si128(run, _mm_cmpgt_epi32(ints(&Osc::voices), _mm_set1_epi32(1))));
  store(q.resOn, resOn);
  store(q.lowPassOn, lowPass);
  // Stage st belongs to a lane's chain from its first stage, 4 - stages, on.
  const __m128i firstStage = _mm_sub_epi32(_mm_set1_epi32(4), ints(&Osc::stages));
  for (int st = 0; st < 4; ++st)
    store(q.stage[st], _mm_andnot_si128(_mm_cmpgt_epi32(firstStage, _mm_set1_epi32(st)), lowPass));
  q.anyLowPass = _mm_movemask_epi8(lowPass) != 0;
  q.anyResonance = _mm_movemask_epi8(resOn) != 0;
  alignas(16) int32_t first[4];
  store(first, _mm_or_si128(_mm_and_si128(lowPass, firstStage), _mm_andnot_si128(lowPass, _mm_set1_epi32(4))));
  q.firstStage = std::min(std::min(first[0], first[1]), std::min(first[2], first[3]));
  _mm_store_ps(q.cutoff, floats(&Osc::cutoff));
  _mm_store_ps(q.lpOffset, floats(&Osc::lpOffset));
  _mm_store_ps(q.dampingBase, floats(&Osc::dampingBase));
  _mm_store_ps(q.resonance, resonance);
  _mm_store_ps(q.paramLevel, floats(&Osc::paramLevel));
  // A band state's two chains of each lane: chain c of the four lanes into to[4c..4c + 3].
  auto band = [&](float (Osc::*m)[2], float* to) VELTRANE_GV_INLINE {
    auto pair = [&](const Osc& o) VELTRANE_GV_INLINE {
      return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(o.*m)));
    };
    const __m128 a = _mm_movelh_ps(pair(o0), pair(o1)), b = _mm_movelh_ps(pair(o2), pair(o3));
    _mm_store_ps(to, _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    _mm_store_ps(to + 4, _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  };
  band(&Osc::bandHigh, q.bandH);
  band(&Osc::bandBand, q.bandB);
  band(&Osc::bandLow, q.bandL);
  // The low-pass states, each chain's four stages of the four lanes transposed into each
  // stage's four lanes.
  for (int c = 0; c < 2; ++c) {
    __m128 s0 = _mm_loadu_ps(osc_[0].lp[c]), s1 = _mm_loadu_ps(osc_[1].lp[c]);
    __m128 s2 = _mm_loadu_ps(osc_[2].lp[c]), s3 = _mm_loadu_ps(osc_[3].lp[c]);
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    const __m128 stages[4] = {s0, s1, s2, s3};
    for (int st = 0; st < 4; ++st) {
      _mm_storeu_pd(q.lp[st] + 4 * c, _mm_cvtps_pd(stages[st]));
      _mm_storeu_pd(q.lp[st] + 4 * c + 2, _mm_cvtps_pd(_mm_movehl_ps(stages[st], stages[st])));
    }
  }
  q.stageCurve = curves_->stage;
  q.bandCurve = curves_->band;
}

// (Four lanes at a time, transposed back as loadQuadFilter transposed them: the same
// conversions to float, each lane's states in a few stores.)
void GenVeltrane_c::storeQuadFilter(const Quad& q, unsigned lanes) {
  const bool in0 = (lanes & 1u) != 0, in1 = (lanes & 2u) != 0, in2 = (lanes & 4u) != 0, in3 = (lanes & 8u) != 0;
  auto chain = [&](int c) VELTRANE_GV_INLINE {
    auto stage = [&](int st) VELTRANE_GV_INLINE {
      return _mm_movelh_ps(_mm_cvtpd_ps(_mm_load_pd(q.lp[st] + 4 * c)),
                           _mm_cvtpd_ps(_mm_load_pd(q.lp[st] + 4 * c + 2)));
    };
    __m128 s0 = stage(0), s1 = stage(1), s2 = stage(2), s3 = stage(3);
    _MM_TRANSPOSE4_PS(s0, s1, s2, s3);
    if (in0) _mm_storeu_ps(osc_[0].lp[c], s0);
    if (in1) _mm_storeu_ps(osc_[1].lp[c], s1);
    if (in2) _mm_storeu_ps(osc_[2].lp[c], s2);
    if (in3) _mm_storeu_ps(osc_[3].lp[c], s3);
  };
  chain(0);
  chain(1);
  // A band state's two chains of each lane side by side: lanes 0 and 1 in `low`, 2 and 3 in `high`.
  auto band = [&](const float* from, float (Osc::*to)[2]) VELTRANE_GV_INLINE {
    const __m128 c0 = _mm_load_ps(from), c1 = _mm_load_ps(from + 4);
    const __m128 low = _mm_unpacklo_ps(c0, c1), high = _mm_unpackhi_ps(c0, c1);
    auto at = [&](int k) VELTRANE_GV_INLINE { return reinterpret_cast<__m64*>(osc_[k].*to); };
    if (in0) _mm_storel_pi(at(0), low);
    if (in1) _mm_storeh_pi(at(1), low);
    if (in2) _mm_storel_pi(at(2), high);
    if (in3) _mm_storeh_pi(at(3), high);
  };
  band(q.bandH, &Osc::bandHigh);
  band(q.bandB, &Osc::bandBand);
  band(q.bandL, &Osc::bandLow);
}

void GenVeltrane_c::loadQuad(Quad& q, unsigned lanes) const {
  loadQuadFilter(q, lanes);
  q.maxVoices = 1;
  auto bit = [](bool b) { return b ? int32_t{-1} : int32_t{0}; };
  for (int k = 0; k < kOscillators; ++k) {
    const Osc& o = osc_[k];
    const bool run = (lanes >> k & 1) != 0;
    q.filterOn[k] = bit(run && o.filterOn);
    for (int u = 0; u < kMaxUnison; ++u) q.voiceOn[u][k] = bit(run && u < o.voices);
    if (run) q.maxVoices = std::max(q.maxVoices, o.voices);
    q.mixA[k] = run ? o.waveMix : 0.0f;
    q.mixB[k] = run ? 1.0f - o.waveMix : 0.0f;
    q.sideLevel[k] = o.sideLevel;
    q.centreLevel[k] = 1.0f - 1.12766f * o.sideLevel;
    for (int u = 0; u < kMaxUnison; ++u) {
      q.panList[u][k] = o.panList[u];
      q.detune[u][k] = run ? static_cast<double>(o.detune[u]) : 0.0;
    }
    q.step[k] = run ? o.stepIncrement : 0.0;
    q.breakPoint[k] = o.breakPoint;
    q.slope1[k] = o.slope1;
    q.slope2[k] = o.slope2;
    q.stepFactor[k] = static_cast<double>(o.stepFactor);
    q.mask[k] = run ? o.indexMask : 0;
    q.fmPhase[k] = o.fmPhase;
    q.fmHighPass[k] = o.fmHighPass;
    q.lastBandPosition[k] = o.lastBandPosition;
    q.lastFrame[k] = o.lastFrame;
    q.frameFraction[k] = o.frameFraction;
    for (int m = 0; m < 6; ++m) q.tables[m][k] = run && o.tables[m] != nullptr ? o.tables[m] : kQuadSilence;
    for (int m = 0; m < 6; ++m) {
      const float* r = m < 2 || (run && o.filterOn) ? q.tables[m][k] : q.tables[(m - 2) >> 1][k];
      q.reads[m][k] = r;
      q.firsts[m][k] = FrameStore::read(r);
    }
    q.stores[k] = stores_[k];
  }
}

void GenVeltrane_c::storeQuad(const Quad& q, unsigned lanes) {
  storeQuadFilter(q, lanes);
  for (int k = 0; k < kOscillators; ++k) {
    if ((lanes >> k & 1) == 0) continue;
    Osc& o = osc_[k];
    o.fmPhase = q.fmPhase[k];
    o.fmHighPass = q.fmHighPass[k];
    o.lastBandPosition = q.lastBandPosition[k];
    o.lastFrame = q.lastFrame[k];
    o.frameFraction = q.frameFraction[k];
    for (int m = 0; m < 6; ++m) o.tables[m] = q.tables[m][k];
  }
}

// The chains no target touches, for the whole step, as the per-sample formulas step them:
// phase, unison phase, phase modulation, band state and the ramped values.
void GenVeltrane_c::quadChains(Quad& q, unsigned lanes, int count, const StepShared& sh, float (*balance)[kControlStep]) {
  for (int k = 0; k < kOscillators; ++k) {
    if ((lanes >> k & 1) == 0) {
      for (int j = 0; j < count; ++j) {
        q.phase[j][k] = q.unison[j][k] = q.pmState[j][k] = q.bandState[j][k] = 0.0;
        q.amplitude[j][k] = q.level[j][k] = q.gain[j][k] = q.pan[j][k] = q.panWidth[j][k] = 0.0f;
      }
      continue;
    }
    Osc& o = osc_[k];
    double phase = o.phase, unison = o.unisonPhase, pm = o.pmState, band = o.bandState;
    float amplitude = o.amplitude, level = o.level, outAmp = o.outAmp, pan = o.pan, bal = o.routeBalance;
    const double step = o.stepIncrement, unisonStep = o.detuneStep * o.stepIncrement;
    for (int j = 0; j < count; ++j) {
      if (phase > 2048.0) phase -= 2048.0;
      q.phase[j][k] = phase;
      phase += step;
      q.unison[j][k] = unison;
      unison += unisonStep;
      q.pmState[j][k] = pm += o.pmRamp;
      q.bandState[j][k] = band += o.bandRamp;
      q.amplitude[j][k] = amplitude += o.amplitudeStep;
      q.level[j][k] = level += o.levelStep;
      outAmp += o.outAmpStep;
      q.gain[j][k] = o.filterVolume * sh.globalAmp[j] * outAmp;
      q.pan[j][k] = pan += o.panStep;
      q.panWidth[j][k] = (1.0f - std::fabs(pan)) * o.width;
      balance[k][j] = bal += o.routeBalanceRamp;
    }
    o.phase = phase;
    o.unisonPhase = unison;
    o.pmState = pm;
    o.bandState = band;
    o.amplitude = amplitude;
    o.level = level;
    o.outAmp = outAmp;
    o.pan = pan;
    o.routeBalance = bal;
  }
}

bool GenVeltrane_c::decodeRoute(const Route& r, int& k, int& type, int& slot, int& source) const {
  for (k = 0; k < kOscillators; ++k) {
    const Osc& o = osc_[k];
    if (r.target < o.targets || r.target >= o.targets + kTargets) continue;
    type = static_cast<int>(r.target - o.targets);
    slot = static_cast<int>(r.amount - o.xmodAmount);
    source = static_cast<int>(r.source - xmodOut_);
    return slot >= 0 && slot < kQuadSlots && source >= 0 && source < kSources;
  }
  return false;
}

// The routing of the lanes as slots: per slot, each lane's source and its amount for the
// slot's target type. A route with an amount of 0 adds nothing and multiplies by 1 (sources
// are finite), and a lane without a route in a slot takes amount 0: neither changes a target.
void GenVeltrane_c::quadRoutes(Quad& q, unsigned lanes) const {
  Quad::Slot slots[kQuadSlots] = {};
  bool used[kQuadSlots] = {};
  for (int i = 0; i < plan_.useCount; ++i) {
    const Plan::Use& u = plan_.uses[i];
    if ((lanes >> u.k & 1) == 0) continue;
    slots[u.slot].source[u.k] = u.source;
    slots[u.slot].amount[u.type][u.k] = *routes_[u.route].amount;
    slots[u.slot].uses[u.type] = true;
    used[u.slot] = true;
  }
  q.slotCount = 0;
  for (int t = 0; t < kQuadSlots; ++t)
    if (used[t]) q.slots[q.slotCount++] = slots[t];
}

// Each oscillator's routes for the step, in list order: the plan's layout of them with this
// step's amounts.
void GenVeltrane_c::stepRouting(StepRouting& routing) const {
  static_assert(StepRouting::kSlots == kQuadSlots);
  static_assert(sizeof routing.uses == sizeof plan_.routingUses && sizeof routing.n == sizeof plan_.routingN);
  std::memcpy(routing.uses, plan_.routingUses, sizeof routing.uses);
  std::memcpy(routing.n, plan_.routingN, sizeof routing.n);
  for (int k = 0; k < kOscillators; ++k)
    for (int n = 0; n < routing.n[k]; ++n) routing.uses[k][n].amount = *plan_.routingAmount[k][n];
  routing.have = 0;
}

// The targets of oscillator k at each sample of the step, from the outputs of the sample
// before (row j of sources), the routes in list order as the routing applies them.
void GenVeltrane_c::stepTargets(int k, int count, const float (*sources)[8], StepRouting& routing,
                                StepTargets& tg) const {
  for (int t = 0; t < kTargets; ++t) tg.steady[t] = true;
  const float rest[kTargets] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const StepRouting::Use* uses = routing.uses[k];
  const int n = routing.n[k];
  for (int u = 0; u < n; ++u) tg.steady[uses[u].type] = false;
  // Every sample of a whole step (four groups of four); past the step's end the last
  // sample's sources stand in, which give the last sample's targets again.
  static_assert(kRunPad == 16);
  for (int u = 0; u < n; ++u) {
    const int s = uses[u].source;
    if ((routing.have >> s & 1) != 0) continue;
    float* c = routing.column[s];
    if (count == kRunPad) {
      for (int j = 0; j < kRunPad; j += 4)
        _mm_store_ps(c + j, _mm_setr_ps(sources[j][s], sources[j + 1][s], sources[j + 2][s], sources[j + 3][s]));
    } else {
      for (int j = 0; j < kRunPad; ++j) c[j] = sources[std::min(j, count - 1)][s];
    }
    routing.have |= 1u << s;
  }
  for (int t = 0; t < kTargets; ++t) {
    float* v = tg.values[t];
    if (tg.steady[t]) {
      v[0] = rest[t];
      continue;
    }
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 x0 = _mm_set1_ps(rest[t]), x1 = x0, x2 = x0, x3 = x0;
    for (int u = 0; u < n; ++u) {
      if (uses[u].type != t) continue;
      const __m128 a = _mm_set1_ps(uses[u].amount);
      const float* c = routing.column[uses[u].source];
      if (t == TargetAM) {
        auto am = [&](__m128 x, const float* src) VELTRANE_GV_INLINE {
          return _mm_mul_ps(x, _mm_add_ps(one, _mm_mul_ps(a, _mm_sub_ps(_mm_load_ps(src), one))));
        };
        x0 = am(x0, c);
        x1 = am(x1, c + 4);
        x2 = am(x2, c + 8);
        x3 = am(x3, c + 12);
      } else {
        auto add = [&](__m128 x, const float* src) VELTRANE_GV_INLINE {
          return _mm_add_ps(x, _mm_mul_ps(a, _mm_load_ps(src)));
        };
        x0 = add(x0, c);
        x1 = add(x1, c + 4);
        x2 = add(x2, c + 8);
        x3 = add(x3, c + 12);
      }
    }
    _mm_store_ps(v, x0);
    _mm_store_ps(v + 4, x1);
    _mm_store_ps(v + 8, x2);
    _mm_store_ps(v + 12, x3);
  }
}

// Which oscillators must run sample by sample, turn about, and in what order everything runs.
// Outputs that feed back into themselves through the routes (OSC k: the unfiltered sample,
// which follows the AM, FM and PM targets of k; FIL k: the filter stage's signal, which
// follows all five) need the sample before at every sample; everything else can run batched
// once its sources are known, its targets given per sample. Per oscillator: batched; its
// unfiltered sample sample by sample ahead of a batched run (raw); or whole, sample by sample,
// side by side with the others (full). Of the plans whose tasks can be ordered, the one that
// runs least sample by sample is kept.
void GenVeltrane_c::planCrossModulation(unsigned lanes, uint32_t activeRoutes) {
  struct Edge {
    int source, k, type;
  } edges[kMaxRoutes];
  int edgeCount = 0;
  Plan::Use uses[kMaxRoutes];
  unsigned oscRead = 0;
  for (int i = 0; i < routeCount_; ++i) {
    if ((activeRoutes >> i & 1) == 0) continue;
    int k, type, t, source;
    if (!decodeRoute(routes_[i], k, type, t, source) || (lanes >> k & 1) == 0) continue;
    uses[edgeCount] = Plan::Use{static_cast<int8_t>(k), static_cast<int8_t>(type), static_cast<int8_t>(t),
                                static_cast<int8_t>(source), static_cast<uint8_t>(i)};
    edges[edgeCount++] = Edge{source, k, type};
    if (source < kOscillators) oscRead |= 1u << source;
  }
  int oscs[kOscillators], n = 0;
  for (int k = 0; k < kOscillators; ++k)
    if ((lanes >> k & 1) != 0) oscs[n++] = k;
  int combos = 1;
  for (int i = 0; i < n; ++i) combos *= 3;
  int bestCost = 1 << 30;
  Plan best;
  best.full = lanes;
  for (int c = 0; c < combos; ++c) {
    unsigned full = 0, raw = 0;
    for (int i = 0, x = c; i < n; ++i, x /= 3) {
      if (x % 3 == 1) raw |= 1u << oscs[i];
      if (x % 3 == 2) full |= 1u << oscs[i];
    }
    if (full != 0 && raw != 0) continue;  // with a full pass running, a raw lane may as well be full
    // Tasks 0..3: oscillator k batched; 4: the per-sample pass. Edges producer -> consumer.
    const int perSample = kPerSample;
    bool valid = true;
    unsigned after[kOscillators + 1] = {};  // after[a]: tasks that must follow task a
    bool present[kOscillators + 1] = {};
    for (int i = 0; i < n; ++i) present[oscs[i]] = (full >> oscs[i] & 1) == 0;
    present[perSample] = (full | raw) != 0;
    for (int i = 0; i < edgeCount && valid; ++i) {
      const Edge& e = edges[i];
      const int m = e.source & 3;
      int producer = -1;  // an oscillator that is off gives a constant
      if ((lanes >> m & 1) != 0) {
        const bool early = e.source < kOscillators ? ((full | raw) >> m & 1) != 0 : (full >> m & 1) != 0;
        producer = early ? perSample : m;
      }
      int consumers[2], nc = 0;
      if ((full >> e.k & 1) != 0) {
        consumers[nc++] = perSample;
      } else {
        consumers[nc++] = e.k;
        if ((raw >> e.k & 1) != 0 && e.type <= TargetPM) consumers[nc++] = perSample;
      }
      for (int j = 0; j < nc && producer >= 0; ++j) {
        if (producer == consumers[j]) {
          if (producer != perSample) valid = false;  // a batched run cannot feed itself
          continue;
        }
        after[producer] |= 1u << consumers[j];
      }
    }
    if (!valid) continue;
    // A raw lane's batched run follows the per-sample pass (which reads its states first).
    for (int k = 0; k < kOscillators; ++k)
      if ((raw >> k & 1) != 0) after[perSample] |= 1u << k;
    // Order: repeatedly the first present task that nothing still pending must precede.
    Plan p;
    p.full = full;
    p.raw = raw;
    unsigned pending = 0;
    for (int a = 0; a <= kOscillators; ++a)
      if (present[a]) pending |= 1u << a;
    while (pending != 0) {
      int next = -1;
      for (int a = 0; a <= kOscillators && next < 0; ++a) {
        if ((pending >> a & 1) == 0) continue;
        bool ready = true;
        for (int b = 0; b <= kOscillators; ++b)
          if ((pending >> b & 1) != 0 && (after[b] >> a & 1) != 0) ready = false;
        if (ready) next = a;
      }
      if (next < 0) break;
      p.order[p.tasks++] = static_cast<int8_t>(next);
      pending &= ~(1u << next);
    }
    if (pending != 0) continue;  // a loop among the tasks
    int cost = 0;
    if (full != 0) cost = 64 + __builtin_popcount(full);
    for (int k = 0; k < kOscillators; ++k)
      if ((raw >> k & 1) != 0) cost += 4;
    if (cost < bestCost) {
      bestCost = cost;
      best = p;
    }
  }
  if (bestCost == (1 << 30)) {  // every oscillator whole, sample by sample, always orders
    best = Plan{};
    best.full = lanes;
    best.tasks = 1;
    best.order[0] = kPerSample;
  }
  for (int i = 0; i < edgeCount; ++i) best.uses[i] = uses[i];
  best.useCount = edgeCount;
  // The steps' routing layout: each oscillator's first kSlots uses in list order.
  // (The amounts' places stay while the route list does: a new list makes a new plan.)
  for (int k = 0; k < kOscillators; ++k) best.routingN[k] = 0;
  for (int i = 0; i < edgeCount; ++i) {
    const Plan::Use& u = uses[i];
    int& n = best.routingN[u.k];
    if (n >= kQuadSlots) continue;
    best.routingUses[u.k][n] = StepRouting::Use{u.type, u.source, 0.0f};
    best.routingAmount[u.k][n++] = routes_[u.route].amount;
  }
  best.oscRead = oscRead;
  // When every route reads the OSC output of a raw lane, nothing of a step waits for the
  // filter pass (its FIL outputs and the batched lanes' OSC outputs are read by no route).
  best.deferrable = best.full == 0 && best.raw != 0 && best.tasks > 0 && best.order[0] == kPerSample;
  // A raw lane that only AM and the filter targets move can run the first part of its batched
  // run (up to the table positions, which no target of it moves) ahead of the per-sample pass.
  // Filter FM moves the band positions and frames: those then wait for the second part (the
  // unfiltered sample reads only the frame-0 tables, which the band level alone sets).
  best.ahead = best.raw;
  for (int i = 0; i < edgeCount; ++i) {
    const Plan::Use& u = uses[i];
    const int m = u.source & 3;
    if (u.source >= kOscillators || (best.raw >> u.source & 1) == 0) best.deferrable = false;
    if (u.type == TargetFilterFM) best.bandLater |= 1u << u.k;
    else if (u.type != TargetAM && u.type != TargetFilterRM) best.ahead &= ~(1u << u.k);
    // (The unfiltered samples of raw lanes are there from the per-sample pass.)
    if (!(u.source < kOscillators && (best.raw >> m & 1) != 0)) best.readsFrom[u.k] |= 1u << m;
  }
  plan_ = best;
}

namespace {
// Voice 0's table mix of a raw lane from its table positions (`padded` samples, the pad ones
// repeating the last; the next points (i0 + 1) & mask), each sample's reads and sum as
// lerpRead and the mix compute them.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void rawTableMix(RawLane& l, const int* i0, int mask, const float* f, int padded) {
  // Four samples at a time.
  auto gather = [](const float* t, const int* idx) VELTRANE_GV_INLINE {
    return _mm_movelh_ps(_mm_unpacklo_ps(frameLoad(t + idx[0]), frameLoad(t + idx[1])),
                         _mm_unpacklo_ps(frameLoad(t + idx[2]), frameLoad(t + idx[3])));
  };
  const __m128 mixA = _mm_set1_ps(l.mixA), mixB = _mm_set1_ps(l.mixB), one = _mm_set1_ps(1.0f);
  const __m128i masks = _mm_set1_epi32(mask);
  // Where the two waves are one table (sharedTables), it is read once: the same loads give the
  // same values, and both sums take them.
  const bool oneTable = l.t0 == l.t1;
  for (int j = 0; j < padded; j += 4) {
    alignas(16) int i1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(i1),
                    _mm_and_si128(_mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(i0 + j)),
                                                _mm_set1_epi32(1)),
                                  masks));
    const __m128 fj = _mm_load_ps(f + j), gj = _mm_sub_ps(one, fj);
    const __m128 a = _mm_add_ps(_mm_mul_ps(gj, gather(l.t0, i0 + j)), _mm_mul_ps(fj, gather(l.t0, i1)));
    const __m128 b = oneTable ? a : _mm_add_ps(_mm_mul_ps(gj, gather(l.t1, i0 + j)), _mm_mul_ps(fj, gather(l.t1, i1)));
    _mm_storeu_ps(l.mix + j, _mm_add_ps(_mm_mul_ps(a, mixA), _mm_mul_ps(b, mixB)));
  }
}
}  // namespace

// The unfiltered samples of the raw lanes, one sample at a time: the targets that move them
// (AM, FM, PM) from the sample before, voice 0's table position, the two frame-0 tables.
// Each value as the batched run that follows computes it again; nothing of the oscillators'
// states moves here.
void GenVeltrane_c::rawSamples(unsigned lanes, int count, const StepShared& sh, const StepRouting& routing,
                               float (*sources)[8], Run* runs, unsigned ahead, DeferredFilter* deferred) {
  static_assert(kRawTargetAM == TargetAM && kRawTargetFM == TargetFM && kRawTargetPM == TargetPM);
  using Lane = RawLane;
  Lane lane[kOscillators];
  int lanesCount = 0;
  for (int k = 0; k < kOscillators; ++k) {
    if ((lanes >> k & 1) == 0) continue;
    const Osc& o = osc_[k];
    Lane& l = lane[lanesCount++];
    l.k = k;
    l.amFactorOut = (ahead >> k & 1) != 0 ? runs[k].amFactor : nullptr;
    double phase = o.phase, unison = o.unisonPhase, pm = o.pmState;
    float amplitude = o.amplitude;
    const double unisonStep = o.detuneStep * o.stepIncrement;
    for (int j = 0; j < count && (ahead >> k & 1) == 0; ++j) {
      if (phase > 2048.0) phase -= 2048.0;
      l.phase[j] = phase;
      phase += o.stepIncrement;
      l.unison[j] = unison;
      unison += unisonStep;
      l.pmState[j] = pm += o.pmRamp;
      l.amplitude[j] = amplitude += o.amplitudeStep;
    }
    l.fmPhase = o.fmPhase;
    l.fmHighPass = o.fmHighPass;
    l.step = o.stepIncrement;
    l.detune = static_cast<double>(o.detune[0]);
    // The frame-0 tables depend only on the band level; after a new level the stored ones are
    // those of the old one.
    const float* t[6] = {o.tables[0], o.tables[1]};
    if (o.lastFrame == -999999 || t[0] == nullptr || t[1] == nullptr) stores_[k]->getFramePointers(o.bandState, t);
    l.t0 = t[0] != nullptr ? t[0] : kQuadSilence;
    l.t1 = t[1] != nullptr ? t[1] : kQuadSilence;
    l.mixA = o.waveMix;
    l.mixB = 1.0f - o.waveMix;
    l.warp = Warp{o.breakPoint, o.slope1, o.slope2, static_cast<double>(o.stepFactor), t[0] != nullptr ? o.indexMask : 0};
    // (The step's routing holds every route of the oscillator: it has no more than slots.)
    l.n = 0;
    for (int u = 0; u < routing.n[k]; ++u) {
      const StepRouting::Use& use = routing.uses[k][u];
      if (use.type <= TargetPM) l.uses[l.n++] = Lane::Use{use.type, use.source, use.amount};
    }
  }
  // A lane that only AM moves has its table mix ahead of the samples: per sample only the AM
  // gain then follows the sample before.
  for (int i = 0; i < lanesCount; ++i) {
    Lane& l = lane[i];
    l.amOnly = true;
    for (int u = 0; u < l.n; ++u)
      if (l.uses[u].type != TargetAM) l.amOnly = false;
    if (!l.amOnly) continue;
    if ((ahead >> l.k & 1) != 0) {
      // The first part of its batched run has voice 0's table positions already.
      // (It has moved the oscillator's states on: the amplitude is the one it left per sample.)
      Run& r = runs[l.k];
      r.amGiven = true;
      static_assert(sizeof l.mix == sizeof r.lf[0] * kRunPad && sizeof l.amplitude == sizeof r.sAmGain);
      rawTableMix(l, r.li0, osc_[l.k].indexMask, r.lf, (count + 3) & ~3);
      std::memcpy(l.amplitude, r.sAmGain, sizeof l.amplitude);  // (whole: a copy of fixed size is a few moves)
      continue;
    }
    alignas(16) double fm[kRunPad], offset[kRunPad];
    alignas(16) int i0[kRunPad];
    alignas(16) float f[kRunPad];
    int j0 = 0;
    for (; j0 + 2 <= count; j0 += 2)
      _mm_storeu_pd(offset + j0, _mm_mul_pd(_mm_add_pd(_mm_loadu_pd(l.pmState + j0), _mm_set1_pd(8.0 * 0.0)),
                                            _mm_set1_pd(2048.0)));
    for (int j = j0; j < count; ++j) offset[j] = (l.pmState[j] + 8.0 * 0.0) * 2048.0;
    // With no FM and a settled high-pass the FM phase stands (as in the batched run): its
    // chain from sample to sample is then not stepped.
    double fmPhase = l.fmPhase, fmHighPass = l.fmHighPass;
    if (fmHighPass != 0.0) {
      for (int j = 0; j < count; ++j) {
        fm[j] = fmPhase;
        fmPhase += (0.0 - fmHighPass) * l.step;
        fmHighPass += static_cast<double>(sh.hpCoef[j]) * (0.0 - fmHighPass);
      }
    } else {
      for (int j = 0; j < count; ++j) fm[j] = fmPhase;
    }
    const int padded = (count + 3) & ~3;
    for (int j = count; j < padded; ++j) {
      l.phase[j] = l.phase[count - 1];
      l.unison[j] = l.unison[count - 1];
      fm[j] = fm[count - 1];
      offset[j] = offset[count - 1];
    }
    voicePositions(forms_.wide, l.unison, l.phase, fm, offset, l.detune, l.warp, padded, i0, f);
    rawTableMix(l, i0, l.warp.mask, f, padded);
  }
  const RawPass pass{lane, lanesCount, sources, sh.hpCoef};
  if (deferred != nullptr && deferred->pending) {
    runDeferred(*deferred, &pass, count);
  } else {
    for (int j = 0; j < count; ++j) pass.sample(j);
  }
}

void GenVeltrane_c::renderCrossModulated(int first, int count, const StepShared& sh, DeferredFilter* deferred) {
  unsigned lanes = 0;
  for (int k = 0; k < kOscillators; ++k)
    if (osc_[k].on) lanes |= 1u << k;
  uint32_t active = 0;
  for (int i = 0; i < routeCount_; ++i)
    if (*routes_[i].amount != 0.0f) active |= 1u << i;
  const uint32_t key = active | lanes << kMaxRoutes;
  if (plan_.key != key || plan_.generation != routeGeneration_) {
    planCrossModulation(lanes, active);
    plan_.key = key;
    plan_.generation = routeGeneration_;
  }
  const Plan& plan = plan_;
  // A step whose filter pass nothing of it waits for can keep it for the next step: it runs in
  // the loop of that step's raw pass. It must run before anything reads the outputs it
  // leaves, and before a step that does not defer its own.
  const bool defer = deferred != nullptr && plan.deferrable;
  if (!defer && deferred != nullptr && deferred->pending) runDeferred(*deferred, nullptr, 0);

  float sources[kControlStep + 1][8];
  for (auto& row : sources) std::memcpy(row, xmodOut_, sizeof row);
  Run runs[kOscillators];
  StepTargets targets[kOscillators];
  StepRouting routing;
  stepRouting(routing);
  // Outputs some route reads: their batched runs give the unfiltered sample of every sample.
  const unsigned oscRead = plan.oscRead;
  // Raw lanes whose batched run goes ahead up to the table positions: the per-sample pass
  // takes voice 0's table positions from it.
  const unsigned ahead = plan.ahead;
  for (int k = 0; k < kOscillators; ++k) {
    if ((ahead >> k & 1) == 0) continue;
    float* t = osc_[k].targets;
    t[TargetAM] = 1.0f;
    t[TargetFM] = t[TargetPM] = t[TargetFilterFM] = t[TargetFilterRM] = 0.0f;
    runs[k].bandLater = (plan.bandLater >> k & 1) != 0;
    runOscillator(k, count, sh, runs[k], nullptr, true, kRunFirst);
  }
  // Batched runs go in groups whose filter sections run together; a run whose sources a
  // pending group produces waits for it.
  unsigned group = 0;
  bool kept = false;  // the filter pass is kept for the next step, with the bus writes
  auto flush = [&](bool last) {
    if (group == 0) return;
    kept = finishRuns(group, count, runs, targets, sources, -1, plan.raw,
                      defer && last && group == lanes ? deferred : nullptr, first);
    group = 0;
    routing.have = 0;
  };
  // Whether batched oscillator k reads an output that a run of `from` still has to give.
  auto reads = [&](int k, unsigned from) { return (plan.readsFrom[k] & from) != 0; };
  for (int i = 0; i < plan.tasks; ++i) {
    const int task = plan.order[i];
    if (task == kPerSample) {
      flush(false);
      if (plan.full != 0) {
        Quad q;
        float balance[kOscillators][kControlStep];
        loadQuad(q, plan.full);
        quadRoutes(q, plan.full);
        quadChains(q, plan.full, count, sh, balance);
        q.hpCoef = sh.hpCoef;
        q.sources = sources;
        forms_.samples(q, count);
        storeQuad(q, plan.full);
        for (int k = 0; k < kOscillators; ++k) {
          if ((plan.full >> k & 1) == 0) continue;
          for (int j = 0; j < count; ++j) {
            runs[k].outL[j] = q.out[j][k];
            runs[k].outR[j] = q.out[j][4 + k];
            runs[k].sBalance[j] = balance[k][j];
          }
        }
      } else {
        rawSamples(plan.raw, count, sh, routing, sources, runs, ahead, defer ? deferred : nullptr);
      }
      routing.have = 0;
      continue;
    }
    if (reads(task, group)) flush(false);
    stepTargets(task, count, sources, routing, targets[task]);
    const Osc& o = osc_[task];
    // (A raw lane's unfiltered samples are in the sources already.)
    runOscillator(task, count, sh, runs[task], &targets[task],
                  !o.filterOn || o.resonance > 0.01f || ((oscRead & ~plan.raw) >> task & 1) != 0,
                  (ahead >> task & 1) != 0 ? kRunSecond : kRunWhole);
    group |= 1u << task;
  }
  flush(true);
  std::memcpy(xmodOut_, sources[count], sizeof xmodOut_);
  if (!kept) writeBuses(lanes, first, count, runs);
}
