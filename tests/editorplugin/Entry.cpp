// The product with the test page (see TestPageEditor.h), for the editor tests through the
// real binary interface.
#include <memory>

#include "TestPageEditor.h"
#include "instrument/Veltrane_c.h"
#include "platform/vst/PluginEntry.h"

namespace {

std::unique_ptr<Synth> makeWithTestPage(audioMasterCallback audioMaster) {
  std::unique_ptr<Veltrane_c> synth = makeOwned<Veltrane_c>(audioMaster);
  if (synth) synth->installEditor(std::make_unique<testpage::TestPageEditor>(synth.get(), false, true));
  return synth;
}

}  // namespace

extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback audioMaster) {
  return pluginEntry(audioMaster, &makeWithTestPage);
}
