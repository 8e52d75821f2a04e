#include "tools/programs/ProgramBuilder.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "framework/Parameter_c.h"
#include "instrument/Veltrane_c.h"
#include "oscillator/LevelArray_c.h"
#include "oscillator/WaveROMVeltrane_c.h"

namespace vprog {
namespace {

VstIntPtr VSTCALLBACK noHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

}  // namespace

// The instance and the dispatcher scope a host's call would hold (the idle timer's ticks wait).
struct ProgramBuilder::Opened {
  Veltrane_c synth{&noHost};
  std::optional<Synth::DispatchScope> scope;
};

ProgramBuilder::ProgramBuilder() : opened_(std::make_unique<Opened>()) {
  synth_ = &opened_->synth;
  synth_->open();
  opened_->scope.emplace(*synth_);
}

ProgramBuilder::~ProgramBuilder() {
  if (opened_) opened_->scope.reset();
}

bool ProgramBuilder::ok() const { return synth_ != nullptr && synth_->isOpened(); }

bool ProgramBuilder::set(int entry, int32_t value) {
  Part_c* part = nullptr;
  int parameter = -1, copy = 0;
  synth_->resolveMapEntry(entry, part, parameter, copy);
  const Parameter_c* p = part != nullptr && parameter >= 0 ? part->getParameter(0, parameter) : nullptr;
  if (p == nullptr || p->desc == nullptr) return false;
  // The normalised form of the value, as the parameter computes it.
  Parameter_c probe;
  probe.copyFrom(*p);
  probe.setValue(value);
  synth_->setMappedParameter(entry, probe.normalized, false);
  if (part->getValue(0, parameter) == value) return true;
  // A curved parameter may not come back to the same step from its normalised form: the
  // value itself then, with the reactions a change through the map runs.
  part->setValue(0, parameter, value);
  synth_->onGlobalParameterChanged(0, part, parameter);
  return part->getValue(0, parameter) == value;
}

int ProgramBuilder::destinationValue(const std::string& text) {
  const CodedEnuData_c& list = synth_->matrix().currentDestinations();
  const char* codes = list.getCodes();
  const size_t width = VeltraneMatrix_c::kDestinationWidth;
  if (codes == nullptr || text.size() != width) return -2;
  for (int row = 0; row < list.getCount(); ++row)
    if (std::strncmp(codes + row * width, text.c_str(), width) == 0) return row - 1;
  return -2;
}

bool ProgramBuilder::setRow(int row, int source, double amount, const std::string& destination) {
  const int d = destinationValue(destination);
  if (d < -1) return false;
  return set(matrixSourceTag(row), source) && set(matrixDestinationTag(row), d) &&
         set(matrixAmountEntry(row), static_cast<int32_t>(amount * 10000.0));
}

std::vector<uint8_t> ProgramBuilder::chunk() {
  void* data = nullptr;
  const int32_t n = synth_->getProgramChunk(0, &data);
  if (n <= 0 || data == nullptr) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + n);
}

void setDenseCurves(ProgramBuilder& b, int variant) {
  for (int osc = 0; osc < 4; ++osc) {
    WaveROMVeltrane_c* s = b.synth().waveStore(osc);
    if (s == nullptr) continue;
    const int v = 4 * variant + osc;
    LevelArray_c w(257, true), f(241, false);
    for (int wave = 0; wave < 2; ++wave) {
      for (int k = 1; k <= 256; ++k) {
        w.setLevelDb(k, -0.12f * k - (k % 4 == wave ? 9.0f : 0.0f));
        w.setPhase(k, 0.011f * k * (v + 2 * wave + 1));
      }
      s->setCurveText(wave == 0 ? CurveWaveA : CurveWaveB, w.textString());
    }
    for (int i = 0; i < 241; ++i) f.setLevelDb(i, -0.2f * std::abs(i - 90 - 7 * (v % 9)));
    s->setCurveText(CurveFilter, f.textString());
    s->rebuildAll();
  }
}

std::vector<uint8_t> denseProgram(int variant, std::string* error, bool allOn) {
  ProgramBuilder b;
  if (!b.ok()) {
    if (error != nullptr) *error = "the program builder did not open";
    return {};
  }
  for (int k = 1; k < 4 && allOn; ++k)
    if (!b.set(oscEntry(k, OscOn), 1)) {
      if (error != nullptr) *error = "an oscillator did not switch on";
      return {};
    }
  setDenseCurves(b, variant);
  std::vector<uint8_t> chunk = b.chunk();
  if (chunk.empty() && error != nullptr) *error = "no program chunk";
  return chunk;
}

std::vector<uint8_t> heaviestProgram(std::string* error, int denseVariant) {
  ProgramBuilder b;
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = what;
    return std::vector<uint8_t>{};
  };
  if (!b.ok()) return fail("the program builder did not open");
  bool ok = b.set(kVoicesEntry, 13);  // 32 voices
  for (int k = 0; k < 4; ++k) {
    ok = ok && b.set(oscEntry(k, OscOn), 1) && b.set(oscEntry(k, OscSpreadVoices), 7) &&  // " 6 " layers
         b.set(oscEntry(k, OscSpreadDetune), 1500) && b.set(oscEntry(k, OscSemi), 7 * k) &&
         b.set(oscEntry(k, OscXMod1), 300) && b.set(filterEntry(k, FilOn), 1) &&
         b.set(filterEntry(k, FilLpType), 3) &&  // "LP+24": four low-pass stages
         b.set(filterEntry(k, FilLpOffset), 12) &&  // an octave above the band cutoff ("oo" runs none)
         b.set(filterEntry(k, FilResonance), 60) && b.set(filterEntry(k, FilFrequency), 1500 + 500 * k) &&
         b.set(filterEntry(k, FilEnvDepth), 40) && b.set(filterEntry(k, FilXMod1), 200);
  }
  if (!ok) return fail("an oscillator or filter setting did not take");
  for (int l = 0; l < 5; ++l) ok = ok && b.set(lfoEntry(l, LfoFrequency), 150 + 70 * l) && b.set(lfoEntry(l, LfoWave), l % 4);
  if (!ok) return fail("an LFO setting did not take");

  // Every slot busy, with the most demanding effect types: reverb, chorus 1, modulated
  // delay, flanger, phaser, stereo delay.
  const int types[6] = {12, 0, 4, 9, 11, 6};
  for (int s = 0; s < 6; ++s) ok = ok && b.set(fxEntry(s, FxType), types[s]) && b.set(fxEntry(s, FxOn), 1);
  if (!ok) return fail("an FX slot setting did not take");

  // The modulators drive rows: the five LFOs, the three mod envelopes and the main envelope
  // (the amp and cut envelopes shape the oscillators and filters already); and every FX slot
  // takes a row on an effect input.
  struct Row {
    int source;
    double amount;
    const char* destination;
  };
  const Row rows[] = {
      {12, 0.02, "Osc 1    $Pitch     "},   {13, 0.3, "Filter 1 $Frequency "}, {14, 0.4, "Osc 2    $Wave Mix  "},
      {15, 0.3, "Filter 3 $Frequency "},    {16, 0.5, "Main     $Pan       "}, {25, 0.01, "Osc 3    $Pitch     "},
      {26, 0.3, "Filter 2 $Resonance "},    {27, 0.3, "Osc 4    $Symmetry  "}, {28, 0.2, "Osc 1    $XMod Amt 1"},
      {12, 0.2, "Filter 4 $XMod Amt 1"},    {13, 0.2, "Osc 2    $XMod Amt 1"}, {14, 0.2, "Osc 3    $XMod Amt 1"},
      {15, 0.2, "Osc 4    $XMod Amt 1"},    {16, 0.2, "Filter 2 $XMod Amt 1"}, {25, 0.2, "Filter 3 $XMod Amt 1"},
      {26, 0.2, "Filter 1 $XMod Amt 1"},    {27, 0.2, "LFO Speed$LFO 1     "}, {28, 0.1, "Main     $Route Bal "},
  };
  int row = 0;
  for (const Row& r : rows) {
    if (!b.setRow(row, r.source, r.amount, r.destination)) return fail(std::string("matrix row ") + r.destination);
    ++row;
  }
  // The first name of every effect type is "Wet": one row per slot on it.
  const CodedEnuData_c& list = b.synth().matrix().currentDestinations();
  for (int s = 0; s < 6 && row < 24; ++s) {
    std::string wet;
    const char* codes = list.getCodes();
    for (int i = VeltraneMatrix_c::kFixedDestinations; codes != nullptr && i < list.getCount(); ++i) {
      const std::string code(codes + i * VeltraneMatrix_c::kDestinationWidth, VeltraneMatrix_c::kDestinationWidth);
      if (code.compare(0, 3, "Fx" + std::to_string(s + 1)) == 0 && code.find("$Wet") != std::string::npos) {
        wet = code;
        break;
      }
    }
    if (wet.empty() || !b.setRow(row, 12 + s % 5, 0.3, wet)) return fail("the effect row of slot " + std::to_string(s + 1));
    ++row;
  }
  if (denseVariant >= 0) setDenseCurves(b, denseVariant);
  std::vector<uint8_t> chunk = b.chunk();
  if (chunk.empty()) return fail("no program chunk");
  return chunk;
}

}  // namespace vprog
