// The exported entry of the Veltrane plug-in library.
#include "instrument/Veltrane_c.h"
#include "platform/vst/PluginEntry.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  return pluginEntry(audioMaster, &makeVeltrane);
}
