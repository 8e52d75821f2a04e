#pragma once
// The forms of the render engine's kernels a bank runs, chosen once when it is made (tests may
// ask for narrower ones): the widest this build and processor have. Every form gives the same
// samples to the bit; README.md in this folder maps the kernels and their forms.

namespace genveltrane {

struct Quad;
struct QuadFilterIn;
struct RawPass;

struct RenderForms {
  // The AVX2 forms: table positions, band positions, table-read groups, bus writes, lanes to
  // rows, the held-still step; and the four-oscillator kernels unless wide512.
  bool wide = false;
  // The AVX-512 forms of the four-oscillator kernels, the voices' table positions and the
  // table-read groups (only with wide).
  bool wide512 = false;
  // The four-oscillator kernels of the chosen form (FourOscillators.h).
  void (*samples)(Quad& q, int count) = nullptr;
  void (*filters)(Quad& q, const QuadFilterIn& in, int count) = nullptr;
  void (*filtersWithRaw)(Quad& q, const QuadFilterIn& in, int count, const RawPass& raw, int rawCount) = nullptr;
};

// The widest forms, up to AVX2 where `wide` and AVX-512 where also `wide512`, that this build
// and processor run.
RenderForms chooseRenderForms(bool wide, bool wide512);

}  // namespace genveltrane
