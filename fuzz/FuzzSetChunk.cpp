// Hands arbitrary bytes to the synth's chunk calls as a program and as a bank, packed and
// plain, and checks that a clean program still round-trips afterwards.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FixtureSynth.h"
#include "FuzzInputs.h"
#include "platform/os/Dialogs.h"

namespace {

VstIntPtr VSTCALLBACK versionHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? kVstVersion : 0;
}

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  static bool quiet = [] {
    plat::setMessageBoxResponder([](const plat::MessageBoxRequest&) { return plat::kAnswerOk; });
    return true;
  }();
  (void)quiet;
  static std::unique_ptr<FixtureSynth> synth = [] {
    auto s = std::make_unique<FixtureSynth>(&versionHost);
    s->open();
    return s;
  }();
  const uint8_t mode = data[0];
  std::vector<uint8_t> copy(data + 1, data + size);  // exact size, so over-reads are caught
  synth->packChunks = (mode & fuzzinput::kSetChunkPacked) != 0;
  synth->setChunk(copy.empty() ? nullptr : copy.data(), static_cast<VstInt32>(copy.size()),
                  (mode & fuzzinput::kSetChunkProgram) != 0);
  synth->runIdle();

  synth->packChunks = false;
  void* p = nullptr;
  const int32_t n = synth->getProgramChunk(0, &p);
  check(n > 0);
  std::vector<uint8_t> program(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + n);
  check(synth->setProgramChunk(0, program.data(), n) == n);
  return 0;
}
