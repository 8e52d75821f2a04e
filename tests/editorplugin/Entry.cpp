// The product with the test page (see TestPageEditor.h), for the editor tests through the
// real binary interface.
#include <new>

#include "TestPageEditor.h"
#include "instrument/Veltrane_c.h"
#include "platform/vst/PluginEntry.h"

namespace {

Synth* makeWithTestPage(audioMasterCallback audioMaster) {
  auto* synth = new (std::nothrow) Veltrane_c(audioMaster);
  if (synth) synth->installEditor(new testpage::TestPageEditor(synth, false, true));
  return synth;
}

}  // namespace

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  return pluginEntry(audioMaster, &makeWithTestPage);
}
