#pragma once
// The host callback of a synth made in a test: it tells its version and answers nothing else.
#include "platform/vst/AEffect.h"

inline VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}
