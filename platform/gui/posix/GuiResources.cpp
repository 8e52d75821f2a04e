#include "platform/gui/GuiResources.h"

#include <algorithm>

// Defined by the generated art source that a binary with artwork links in; absent (null)
// elsewhere, which leaves the toolkit without images and with the fallback font.
extern "C" const GuiResourceEntry* veltraneArtTable(size_t* count) __attribute__((weak));

namespace {

GuiResources::Blob lookup(int id) {
  if (!veltraneArtTable) return {};
  size_t n = 0;
  const GuiResourceEntry* table = veltraneArtTable(&n);
  if (!table) return {};
  const GuiResourceEntry* end = table + n;
  const GuiResourceEntry* it = std::lower_bound(table, end, id, [](const GuiResourceEntry& e, int v) { return e.id < v; });
  if (it == end || it->id != id) return {};
  return {it->data, it->size};
}

}  // namespace

namespace GuiResources {

Blob png(int id) { return id > 0 ? lookup(id) : Blob{}; }
Blob font() { return lookup(0); }

}  // namespace GuiResources
