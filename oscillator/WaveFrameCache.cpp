#include "oscillator/WaveFrameCache.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

namespace {

struct Listing {
  std::mutex lock;
  std::vector<SharedFrames*> blocks;
};

// Never destroyed: stores held in static objects of their own release their frames while
// the process exits, after function statics made later would be gone.
Listing& listing() {
  static Listing* const l = new Listing;
  return *l;
}

std::atomic<bool> sharing{true};
std::atomic<int> failingCreates{0};

uint64_t fnv1a(uint64_t h, const std::string& s) {
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

SharedFrames::Key SharedFrames::Key::of(const std::string& wave, const std::string& filter) {
  Key k;
  k.wave = wave;
  k.filter = filter;
  // The length between the two keeps (ab, c) and (a, bc) apart.
  k.hash = fnv1a(fnv1a(14695981039346656037ull, wave) ^ wave.size(), filter);
  return k;
}

SharedFrames* WaveFrameCache::create(SharedFrames::Key key, int slots, const uint8_t* slotOf) {
  for (int n = failingCreates.load(); n > 0;)
    if (failingCreates.compare_exchange_weak(n, n - 1)) return nullptr;
  SharedFrames* b = new (std::nothrow) SharedFrames(std::move(key), slots);
  if (b == nullptr) return nullptr;
  if (!b->frames_.ok()) {
    delete b;
    return nullptr;
  }
  if (slotOf != nullptr)
    for (int i = 0; i < frames::kFrames; ++i) b->frames_.setSlot(i, slotOf[i]);
  return b;
}

SharedFrames* WaveFrameCache::find(const SharedFrames::Key& key) {
  if (!sharing.load()) return nullptr;
  Listing& l = listing();
  std::lock_guard<std::mutex> hold(l.lock);
  for (SharedFrames* b : l.blocks)
    if (b->key_ == key) {
      ++b->refs_;
      return b;
    }
  return nullptr;
}

SharedFrames* WaveFrameCache::list(SharedFrames* built) {
  if (built == nullptr || built->silence_ || !sharing.load()) return built;
  Listing& l = listing();
  {
    std::lock_guard<std::mutex> hold(l.lock);
    if (built->listed_) return built;
    for (SharedFrames* b : l.blocks)
      if (b != built && b->key_ == built->key_) {
        ++b->refs_;
        built->refs_ = 0;  // the caller held the only reference: nobody else knows it
        delete built;
        return b;
      }
    // The listing grows only here, off the audio thread; a failed growth keeps the block
    // to its store.
    try {
      l.blocks.push_back(built);
      built->listed_ = true;
    } catch (const std::bad_alloc&) {
    }
  }
  return built;
}

void WaveFrameCache::release(SharedFrames* block) {
  if (block == nullptr || block->silence_) return;
  Listing& l = listing();
  {
    std::lock_guard<std::mutex> hold(l.lock);
    if (--block->refs_ > 0) return;
    if (block->listed_) l.blocks.erase(std::find(l.blocks.begin(), l.blocks.end(), block));
  }
  delete block;
}

bool WaveFrameCache::soleHolder(const SharedFrames* block) {
  if (block == nullptr || block->silence_) return false;
  std::lock_guard<std::mutex> hold(listing().lock);
  return block->refs_ == 1;
}

SharedFrames* WaveFrameCache::silence() {
  static SharedFrames* const s = [] {
    // One slot that every frame maps to; it stays for the life of the process.
    SharedFrames* b = new (std::nothrow) SharedFrames(SharedFrames::Key{}, 1);
    if (b != nullptr) {
      b->silence_ = true;
      b->frames_.clear();
    }
    return b;
  }();
  return s;
}

int WaveFrameCache::listedCount() {
  Listing& l = listing();
  std::lock_guard<std::mutex> hold(l.lock);
  return static_cast<int>(l.blocks.size());
}

size_t WaveFrameCache::listedBytes() {
  Listing& l = listing();
  std::lock_guard<std::mutex> hold(l.lock);
  size_t n = 0;
  for (const SharedFrames* b : l.blocks) n += b->frames_.bytes();
  return n;
}

void WaveFrameCache::setSharingForTesting(bool on) { sharing.store(on); }
void WaveFrameCache::failCreatesForTesting(int count) { failingCreates.store(count); }
