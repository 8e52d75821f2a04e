// The exported entry of the note tests' product.
#include "platform/vst/PluginEntry.h"
#include "NotesFixture.h"

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  return pluginEntry(audioMaster, &makeNotesSynth);
}
