// Feeds arbitrary bytes to the TUN text reader, then checks that a refused text left the
// table exactly as it was (and was said), that the table holds only usable frequencies, that
// note 128 was left alone and that the lookups stay defined.
#include "voice/NoteFreqTable_c.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(tuning::kMaxTunFileBytes)) return 0;
  std::vector<uint8_t> copy(data, data + size);  // exact size, so over-reads are caught
  int32_t table[tuning::kTableSize];
  tuning::buildDefault(table, false);
  int32_t before[tuning::kTableSize];
  std::memcpy(before, table, sizeof before);
  const int32_t note128 = table[128];
  std::string problem;
  if (!tuning::applyTunText(copy.data(), copy.size(), table, &problem)) {
    check(std::memcmp(before, table, sizeof before) == 0);
    check(!problem.empty());
  }

  for (int n = 0; n < 128; ++n) {
    const float f = tuning::entry(table, n);
    check(std::isfinite(f) && f > 0.0f);
  }
  check(table[128] == note128);

  const tuning::ScaleShape shape = tuning::analyseScale(table);
  check(std::isfinite(shape.semitoneFactor));
  check(shape.notesPerPeriod >= 1 && shape.notesPerPeriod <= 66);

  // A few lookups steered by the input, including negative and out-of-table notes.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    float x;
    std::memcpy(&x, data + i, sizeof x);
    (void)tuning::frequencyOfNote(table, x);
  }
  check(std::isfinite(tuning::frequencyOfNote(table, -200.5f)));
  return 0;
}
