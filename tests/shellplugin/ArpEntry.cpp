// The exported entry of the arpeggio tests' product.
#include "platform/vst/PluginEntry.h"
#include "ArpFixture.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  return pluginEntry(audioMaster, &makeArpSynth);
}
