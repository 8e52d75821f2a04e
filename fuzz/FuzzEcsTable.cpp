// Feeds arbitrary bytes as a stored controller assignment table (the settings value or a
// module file's chunk), then runs every mapping, sort and deletion over what was read, and
// checks that the results stay in their ranges.
#include <cstddef>
#include <cstdint>

#include "voice/ECS3_c.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ECS3_c* table = [] {
    auto* t = new ECS3_c("Fuzz");
    ParaSet_c* set = nullptr;
    t->declareGlobalParameters(&set);
    return t;
  }();
  table->clearAll();
  table->loadChunk(data, size);
  for (int i = 0; i < ECS3_c::kEntries; ++i) {
    ControllerAssignment a;
    table->readEntry(i, a);
    check(a.channel >= 0 && a.channel <= 15);
    check(a.slot >= 0 && a.slot <= 1024);
    check(a.curve >= -9 && a.curve <= 9);
    check(a.minCC >= 0 && a.minCC <= 127 && a.maxCC >= 0 && a.maxCC <= 127);
    for (int v : {0, 1, 63, 64, 65, 127}) {
      const float y = ECS3_c::controllerToNormalized(a, v);
      check(y >= 0.0f && y <= 1.0f);
    }
    for (float p : {0.0f, 0.25f, 0.5f, 1.0f}) {
      const int cc = ECS3_c::normalizedToController(a, p);
      check(cc >= 0 && cc <= 127);
    }
  }
  const int used = table->usedEntries();
  table->sortEntries(size % 3);
  check(table->usedEntries() == used);
  return 0;
}
