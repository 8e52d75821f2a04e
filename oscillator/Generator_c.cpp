/*
 * Renders a block in one pass at pitch factor 1 or, once drift depth exceeds 0.001, in three or
 * five slightly detuned passes. Each pass sets pitchFactor_ before the selected variant runs,
 * because the variants read it from there. The variants here return false without rendering, so
 * sound comes from overrides.
 */
#include "oscillator/Generator_c.h"

#include <algorithm>
#include <cstring>

void Generator_c::bindOwner(Synth* owner, uint8_t* const* activityBits) {
  // A null owner keeps the earlier binding, while the activity-bit table is replaced either way.
  if (owner != nullptr) {
    owner_ = owner;
    updateIdText();
    tuning = nullptr;  // set again when the part is attached
  }
  activityBits_ = activityBits;
}

void Generator_c::setRenderVariant(int variant) { renderVariant_ = variant; }

bool Generator_c::render(int n) {
  bool r;
  if (driftDepth_ > 0.001f) {
    r = renderLayers(n, driftDepth_);
  } else {
    pitchFactor_ = 1.0f;
    r = renderLayer(n, 0);
  }
  return r && sounding_;
}

bool Generator_c::renderLayers(int n, float x) {
  bool result = false;
  const int types = layerMode_ == 5 ? 5 : 3;
  for (int type = 0; type < types; ++type) {
    pitchFactor_ = layerPitchFactor(type, x);
    bool r = renderLayer(n, type);
    if (type == 1) result = r;
  }
  pitchFactor_ = 1.0f;
  return result;
}

float Generator_c::layerPitchFactor(int type, float x) {
  switch (type) {
    // At x = 1 this gives 1.0011, about 1.9 cents sharp; layer 2 gives 0.99883, about 2 cents
    // flat.
    case 1: return 1.0f + 0.0011f * x;
    case 2: return 1.0f - 0.00117f * x;
    case 3: return 1.0f - 0.00056f * x;
    case 4: return 1.0f + 0.0006f * x;
    default: return 1.0f;
  }
}

bool Generator_c::renderLayer(int n, int layer) {
  if (layered_) {
    if (activityBits_ == nullptr) return false;
    layer = std::clamp(layer, 0, kLayers - 1);
    uint8_t* bits = activityBits_[layer];
    if (bits == nullptr) return false;
    // One bit per sample, rounded up to whole bytes: n = 8 clears 1 byte, n = 9 clears 2.
    if (n > 0) std::memset(bits, 0, static_cast<size_t>(((n - 1) >> 3) + 1));
  }
  switch (renderVariant_) {
    case 0: return renderBlock(n, layer);
    case 1: return renderBlockWithFm(n, layer);
    case 2: return renderBlockWithAm(n, layer);
    default: return false;
  }
}

bool Generator_c::renderBlock(int, int) { return false; }
bool Generator_c::renderBlockWithAm(int, int) { return false; }
bool Generator_c::renderBlockWithFm(int, int) { return false; }

void Generator_c::startNote(int copy, Note_c note, bool retrigger) {
  Part_c::startNote(copy, note, retrigger);
  update(UpdateNoteStart, copy, -1);
}
