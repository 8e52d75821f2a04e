/*
 * Runs two peaking bands in series with modulated frequency, gain, Q and wet amount, using the
 * filter design and band routine of EQ4_c. update() stores each parameter in a normalised range,
 * controlTick() adds modulation and converts back to Hz, dB and Q, and controlUpdate() redesigns
 * the bands that changed, so it relies on controlTick() having run before it. Wet does not blend
 * two signals: it scales the gains in dB.
 */
#include "effects/EQ6_c.h"

#include <algorithm>
#include <cmath>

EQ6_c::EQ6_c() {
  setModInputCount(kInputCount);
  resetModInputs();
}

void EQ6_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParamCount);
  if (paraSet == nullptr) return;
  if (!paraSet->isInitialised()) {
    Parameter_c* p = paraSet->getCopy(0);
    if (p == nullptr) return;
    p[kVersion].declareVersion();
    // Gain and Q must directly follow their frequency in the Param order, here and in update().
    for (int band = 0; band < 2; ++band) {
      const int i = band == 0 ? kFreq1 : kFreq2;
      p[i].declareNumber(ParamType::Integer, "Freq", "Hz", 20, 20480, band == 0 ? 400 : 4000, 0, 4.0f);
      p[i + 1].declareNumber(ParamType::Integer, "Gain", "dB", -180, 180, 0, 1);
      p[i + 2].declareNumber(ParamType::Integer, "Q", "Q", 8, 1250, 100, 2, 4.0f);
    }
    p[kFreqLo].declareNumber(ParamType::Integer, "Freq Lo", "Hz", 20, 1000, 100, 0, 4.0f);
    p[kGainLo].declareNumber(ParamType::Level, "Gain Lo", "dB", -96, 90, 0, 0, 0.0f, ParaDesc_c::FlagMinusInfinity);
    p[kFreqHi].declareNumber(ParamType::Integer, "Freq Hi", "Hz", 440, 11000, 2000, 0, 4.0f);
    // The gain beside "Freq Hi" carries the low shelf's name too; programs know it by it.
    p[kGainHi].declareNumber(ParamType::Level, "Gain Lo", "dB", -96, 90, 0, 0, 0.0f, ParaDesc_c::FlagMinusInfinity);
    p[kWet].declareNumber(ParamType::Integer, "Wet", "%", 0, 100, 100, 0);
    paraSet->initCopies();
  }
  activate(UpdateReset);
}

void EQ6_c::updateActive(int) { active = paraSet != nullptr && sampleRate > 22000.0f; }

// The designs follow the rate at the next control tick; the states of the old rate go.
void EQ6_c::setSampleRate(float rate) {
  VariatorInst_c::setSampleRate(rate);
  resetState();
}

void EQ6_c::update(int reason, int, int) {
  const Parameter_c* v = copyParams;
  if (reason == UpdateRefresh || !active.load() || v == nullptr) return;
  for (int band = 0; band < 2; ++band) {
    const int i = band == 0 ? kFreq1 : kFreq2;
    params[band].position = static_cast<float>(octavePosition(v[i].scaled));
    // Divides by 18, so -18..18 dB becomes -1..1; modulate() multiplies by 18 again.
    params[band].gain = v[i + 1].scaled * 0.055555556f;
    // Brings Q 0.08..12.5 to about -1..1, with Q 1 at 0. modulate() reverses it: 16^0.9112 is
    // about 12.5.
    params[band].q = std::log(v[i + 2].scaled) * 0.396f;
  }
  wetTarget = v[kWet].scaled * 0.01f;
}

void EQ6_c::resetState() {
  resetPending = true;
  for (int band = 0; band < 2; ++band) {
    for (double& s : stateL[band]) s = 0.0;
    for (double& s : stateR[band]) s = 0.0;
    bands[band] = BandSetting{};
  }
  // With no wet the gains are 0 dB, so the bands stay flat until the next controlTick().
  wetNow = 0.0f;
  wetBlock = wetTarget.load();
}

// Reads three neighbouring modulation inputs from firstInput on: frequency, gain, Q.
void EQ6_c::modulate(int band, const BandParams& p, int firstInput) {
  BandSetting& s = bands[band];
  const double pos =
      std::clamp(static_cast<double>(p.position.load(std::memory_order_relaxed) + nextModValue(firstInput)), 0.0, 1.0);
  s.hz = static_cast<float>(frequencyOfPosition(pos));
  // The clamp acts on the sum: 9 dB is stored as 0.5, and modulation of 0.75 makes 1.25, or 22.5
  // dB, which is held at 18.
  s.gainDb = std::clamp((p.gain.load(std::memory_order_relaxed) + nextModValue(firstInput + 1)) * 18.0f, -18.0f, 18.0f);
  const float q = std::clamp(p.q.load(std::memory_order_relaxed) + nextModValue(firstInput + 2), -1.0f, 1.0f);
  s.q = static_cast<float>(pow16Approx(q * 0.9112));
}

void EQ6_c::controlTick() {
  // Modulation counts half: an input of 1 raises the wet amount by 0.5.
  wetNow = std::clamp(nextModValue(kInWet) * 0.5f + wetBlock, 0.0f, 1.0f);
  modulate(0, params[0], kInFreq1);
  modulate(1, params[1], kInFreq2);
}

void EQ6_c::controlUpdate(int) {
  // The centre can reach 20480 Hz, which is above half the rate at 32000 Hz, so it is capped in
  // proportion to the rate.
  const float maxHz = kMaxCentreRatio * sampleRate;
  for (int band = 0; band < 2; ++band) {
    // A gain of 12 dB at wet 0.5 is designed as 6 dB; at wet 0 the band is flat.
    const BandSetting want{std::min(bands[band].hz, maxHz), bands[band].gainDb * wetNow, bands[band].q};
    // An unchanged setting keeps its design: the same numbers would come out.
    const BandSetting& had = designed[band];
    // resetState() leaves the designed settings alone, so the rate comparison is what forces new
    // coefficients after a rate change.
    if (want.hz == had.hz && want.gainDb == had.gainDb && want.q == had.q && designedRate == sampleRate) continue;
    coef[band] = EQ4_c::designPeak(want.hz, want.gainDb, want.q, inverseRate);
    designed[band] = want;
  }
  // Updated after the loop: set inside it, the second band would see the new rate and could keep
  // its old design.
  designedRate = sampleRate;
}

void EQ6_c::processRun(const float*& inL, const float*& inR, float*& outL, float*& outR, int count) {
  for (int i = 0; i < count; ++i) {
    // Band 0 feeds band 1, and each band has a separate history per channel.
    const float l = EQ4_c::runBand(coef[1], stateL[1], EQ4_c::runBand(coef[0], stateL[0], *inL++));
    const float r = EQ4_c::runBand(coef[1], stateR[1], EQ4_c::runBand(coef[0], stateR[0], *inR++));
    addSample(outL, l);
    addSample(outR, r);
  }
}
