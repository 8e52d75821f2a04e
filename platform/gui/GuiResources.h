#pragma once
// The images and the font built into the binary: PNG resources by id (a generated table on
// Linux, resources of type "PNG" on Windows) and the bundled sans font.
#include <cstddef>
#include <cstdint>

namespace GuiResources {

struct Blob {
  const uint8_t* data = nullptr;
  size_t size = 0;
  explicit operator bool() const { return data != nullptr && size > 0; }
};

// Empty when the id is not built in.
Blob png(int id);
Blob font();

}  // namespace GuiResources

// The table a generated art source defines (Linux): entries sorted by id; id 0 is the font.
struct GuiResourceEntry {
  int id;
  const uint8_t* data;
  size_t size;
};
