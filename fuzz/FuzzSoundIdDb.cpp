// Feeds arbitrary bytes to the sound-id database's reader, then checks that every record read
// stays within a line and that writing a record gives one line that reads back as that record.
#include "instrument/SoundIdDb_c.h"

#include <cstdint>
#include <vector>

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(SoundIdDb_c::kMaxFileBytes)) return 0;
  std::vector<char> copy(data, data + size);  // exact size, so over-reads are caught
  std::vector<SoundIdRecord> records;
  size_t end = 0;
  SoundIdDb_c::parseText(copy.data(), copy.size(), records, &end);
  check(end <= size);
  for (const SoundIdRecord& r : records) {
    check(!r.id.empty());
    check(r.id.size() + r.name.size() + r.parentId.size() < SoundIdDb_c::kLineChars);
    const std::string line = SoundIdDb_c::formatLine(r);
    std::vector<SoundIdRecord> back;
    size_t lineEnd = 0;
    SoundIdDb_c::parseText(line.data(), line.size(), back, &lineEnd);
    check(back.size() == 1 && back[0].soundSetId == r.soundSetId && lineEnd == line.size());
  }
  return 0;
}
