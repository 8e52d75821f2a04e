// Names and texts from files, settings and the host pass through the UTF-8/UTF-16
// converters: any bytes must either be refused or round-trip exactly.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::u16string wide;
  if (plat::utf8ToUtf16(bytes, wide)) {
    std::string back;
    if (!plat::utf16ToUtf8(wide, back) || back != bytes) __builtin_trap();
  } else if (!wide.empty()) {
    __builtin_trap();
  }

  // The same bytes read as UTF-16 units.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  std::string narrow;
  if (plat::utf16ToUtf8(units, narrow)) {
    std::u16string again;
    if (!plat::utf8ToUtf16(narrow, again) || again != units) __builtin_trap();
  } else if (!narrow.empty()) {
    __builtin_trap();
  }
  return 0;
}
