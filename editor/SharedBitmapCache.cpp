#include "editor/SharedBitmapCache.h"

#include <array>
#include <atomic>

#include "framework/Lock_c.h"

namespace {

struct Cache {
  Lock_c lock;
  std::array<CBitmapRef, SharedBitmapCache::kSlots> slots;
  std::atomic<int> editors{0};
};

Cache& cache() {
  // A static object, not a leaked one: a host that unloads and loads the library again must
  // get its memory back. Every editor is gone before then (the plug-in deletes its editor
  // when the host closes it).
  static Cache c;
  return c;
}

// Each operation waits for the lock up to four times before it gives up untouched.
bool lockCache(Cache& c) {
  for (int i = 0; i < 4; ++i)
    if (c.lock.lock()) return true;
  return false;
}

}  // namespace

CBitmapRef SharedBitmapCache::get(int id) {
  if (id < 0 || id >= kSlots) return nullptr;
  Cache& c = cache();
  if (!lockCache(c)) return nullptr;
  CBitmapRef& slot = c.slots[static_cast<size_t>(id)];
  if (!slot) slot = CBitmap::fromResource(id);
  CBitmapRef b = slot;
  c.lock.unlock();
  return b;
}

void SharedBitmapCache::releaseAll() {
  Cache& c = cache();
  if (!lockCache(c)) return;
  for (CBitmapRef& slot : c.slots) slot.reset();
  c.lock.unlock();
}

bool SharedBitmapCache::addEditor() { return cache().editors.fetch_add(1) == 0; }
bool SharedBitmapCache::removeEditor() { return cache().editors.fetch_sub(1) == 1; }
int SharedBitmapCache::editorCount() { return cache().editors.load(); }

int SharedBitmapCache::filledSlots() {
  Cache& c = cache();
  if (!lockCache(c)) return 0;
  int n = 0;
  for (const CBitmapRef& slot : c.slots) n += slot != nullptr;
  c.lock.unlock();
  return n;
}
