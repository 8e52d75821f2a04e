#include "editor/SharedBitmapCache.h"

#include <array>
#include <atomic>

#include "editor/ArtCatalog.h"
#include "framework/Lock_c.h"

namespace {

struct Cache {
  Lock_c lock;
  std::array<CBitmapRef, SharedBitmapCache::kSlots> slots;
  std::atomic<int> editors{0};
  std::array<int, SharedBitmapCache::kSizes> sizeUsers{};  // under the lock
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

bool validSize(int size) { return size >= 0 && size < SharedBitmapCache::kSizes; }

// The slots of a size: its resource ids 1..299 after the size's offset.
template <typename F>
void forSlotsOf(Cache& c, int size, F&& f) {
  const int first = kGuiSizeIdOffset * size + 1, last = kGuiSizeIdOffset * size + kGuiSizeIdOffset - 1;
  for (int id = first; id <= last && id < SharedBitmapCache::kSlots; ++id)
    if (c.slots[static_cast<size_t>(id)]) f(*c.slots[static_cast<size_t>(id)]);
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

void SharedBitmapCache::addSizeUser(int size) {
  Cache& c = cache();
  if (!validSize(size) || !lockCache(c)) return;
  ++c.sizeUsers[static_cast<size_t>(size)];
  c.lock.unlock();
}

void SharedBitmapCache::removeSizeUser(int size) {
  Cache& c = cache();
  if (!validSize(size) || !lockCache(c)) return;
  int& users = c.sizeUsers[static_cast<size_t>(size)];
  if (users > 0 && --users == 0) forSlotsOf(c, size, [](CBitmap& b) { b.unload(); });
  c.lock.unlock();
}

int SharedBitmapCache::sizeUsers(int size) {
  Cache& c = cache();
  if (!validSize(size) || !lockCache(c)) return 0;
  const int n = c.sizeUsers[static_cast<size_t>(size)];
  c.lock.unlock();
  return n;
}

int SharedBitmapCache::filledSlots() {
  Cache& c = cache();
  if (!lockCache(c)) return 0;
  int n = 0;
  for (const CBitmapRef& slot : c.slots) n += slot != nullptr;
  c.lock.unlock();
  return n;
}

int SharedBitmapCache::decodedSlots(int size) {
  Cache& c = cache();
  if (!validSize(size) || !lockCache(c)) return 0;
  int n = 0;
  forSlotsOf(c, size, [&](CBitmap& b) { n += b.isDecoded(); });
  c.lock.unlock();
  return n;
}
