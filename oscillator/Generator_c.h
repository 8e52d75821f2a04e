#pragma once
#include <cstdint>

#include "framework/Part_c.h"

class Synth;

// Base of the sound generators: a module a voice owns and asks once per block to render.
// Adds the owner binding, a choice of three render variants and an optional layered
// render (up to five layers at slightly different pitch factors, each marking the samples
// it touched in its own activity-bit buffer).
class Generator_c : public Part_c {
public:
  static constexpr int kLayers = 6;

  Generator_c() = default;

  // Owner and per-layer activity-bit buffers (a table of kLayers pointers, or null).
  virtual void bindOwner(Synth* owner, uint8_t* const* activityBits);
  virtual void setRenderVariant(int variant);
  // n host-rate samples; true when the render reported sound and the sounding flag is set.
  virtual bool render(int n);
  virtual bool renderLayers(int n, float driftDepth);
  virtual float layerPitchFactor(int layerType, float driftDepth);
  virtual bool renderLayer(int n, int layer);
  virtual bool renderBlock(int n, int layer);        // variant 0
  virtual bool renderBlockWithAm(int n, int layer);  // variant 2
  virtual bool renderBlockWithFm(int n, int layer);  // variant 1

  void startNote(int copy, Note_c note, bool retrigger) override;

  Synth* getOwner() const { return owner_; }
  float getPitchFactor() const { return pitchFactor_; }
  int getRenderVariant() const { return renderVariant_; }
  void setDriftDepth(float d) { driftDepth_ = d; }
  float getDriftDepth() const { return driftDepth_; }
  void setLayered(bool on) { layered_ = on; }
  void setLayerMode(int m) { layerMode_ = m; }
  void setSounding(bool on) { sounding_ = on; }
  bool isSounding() const { return sounding_; }

protected:
  Synth* owner_ = nullptr;
  uint8_t* const* activityBits_ = nullptr;
  bool layered_ = false;
  int layerMode_ = 5;
  float pitchFactor_ = 1.0f;  // read by the render variants to scale their increments
  int renderVariant_ = 0;
  float driftDepth_ = 0.0f;
  bool sounding_ = false;
};
