// The exported entry of the shell's test product with two effect slots.
#include "platform/vst/PluginEntry.h"
#include "FixtureSynth.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  return pluginEntry(audioMaster, &makeFxFixtureSynth);
}
