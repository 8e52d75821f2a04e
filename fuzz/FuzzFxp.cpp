// Preset files of any content: the FXP reader must refuse what doesn't fit and never read
// past the file, whatever its header claims.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "platform/os/Files.h"
#include "shell/Synth.h"

namespace {

VstIntPtr VSTCALLBACK fuzzHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

class FuzzSynth : public Synth {
 public:
  FuzzSynth() : Synth(&fuzzHost) {}
  ~FuzzSynth() override { stopIdleTimer(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzSynth* synth = [] {
    auto* s = new FuzzSynth;
    s->open();
    return s;
  }();
  static const std::string path = plat::files::fromNative("/tmp/veltrane-fuzz-fxp-" + std::to_string(::getpid()) + ".fxp");
  if (!plat::files::writeFileAtomic(path, data, size)) return 0;
  synth->loadFxp(0, PathName_c(path));
  return 0;
}
