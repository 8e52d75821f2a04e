// Settings values and remembered paths come from outside: the hex decoder and the path
// cleaner must take any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/PathName_c.h"
#include "framework/RegistryStore.h"
#include "framework/TextUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto blob = hexToBlob(text);
  if (blob.size() != size / 2) __builtin_trap();
  const std::string back = blobToHex(blob.data(), blob.size());
  if (back.size() != 2 * blob.size()) __builtin_trap();

  const PathName_c path(text);
  (void)path.folder();
  (void)path.fileName();
  (void)path.withoutFirstComponent();
  (void)path.withoutExtension();
  (void)path.isWithin(text);
  (void)getExtension(text);
  std::vector<std::string> parts;
  splitString(text, parts, ' ');
  (void)toWide(text);
  return 0;
}
