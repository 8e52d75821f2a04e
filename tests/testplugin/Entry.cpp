// The exported entry of the test plug-in.
#include <new>

#include "platform/vst/PluginEntry.h"
#include "TestSynth.h"

// The version is asked before a synth exists, hence the null effect; an answer of 0 refuses the
// host.
extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  if (!audioMaster || !audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
  auto* synth = new (std::nothrow) TestSynth(audioMaster);
  return synth ? synth->getAeffect() : nullptr;
}
