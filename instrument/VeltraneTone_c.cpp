#include "instrument/VeltraneTone_c.h"

#include "shell/Synth.h"

VeltraneTone_c::VeltraneTone_c() {
  int child = 0;
  for (EnvLFOA_c& f : fadeIn) addChild(child++, &f);
  for (LFO5_c& l : lfo) addChild(child++, &l);
  for (EnvAHDSFR_c& e : envelope) addChild(child++, &e);
  addChild(child++, &glide);
  addChild(child, &generator);
}

void VeltraneTone_c::attachVoice(const Wiring& w) {
  if (w.synth == nullptr || w.globals == nullptr) return;
  bind(w.synth, w.globals, w.index, workingA_, workingB_, static_cast<int32_t>(sizeof workingA_), kStreams);
  const float* streamBase = streams_[0];
  const int stride = streams_[0] != nullptr && streams_[1] != nullptr ? static_cast<int>(streams_[1] - streams_[0]) : 0;
  if (w.waveStores != nullptr && w.downsampleBuses != nullptr && streamBase != nullptr)
    generator.bindVoice(w.synth, w.waveStores, streamBase, stride, w.downsampleBuses, w.usageFlags,
                        velocityValueSource());
  for (int n = 0; n < kLfos; ++n) lfo[n].bindShared(n, w.lfoStarts);
}

// No sound yet: the voice ends as soon as it is rendered.
bool VeltraneTone_c::renderBlock(int32_t) { return true; }
