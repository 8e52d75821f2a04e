#include "oscillator/WaveFrameCache.h"

#include "framework/AllocationShortage.h"
#include "framework/Lock_c.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace {

// The listed blocks, linked through the blocks themselves. A plain global (nothing to
// destroy) with a lasting lock (made at first use, never destroyed), so that stores held in
// static objects can let go of their blocks while the process exits.
struct FrameListingTag {};
struct Listing {
  Lock_c& lock() { return lastingLock<FrameListingTag>(); }
  SharedFrames* head = nullptr;
};
constinit Listing theListing;
Listing& listing() { return theListing; }

// Releases of listed blocks that could not get the lock (held past the bounded wait by a hung
// thread): each is counted on its block, and the next holder of the lock makes them.
std::atomic<bool> dropsWaiting{false};

// The silent frame every store starts with: static memory, never freed. The block around it
// is known by its address, which stays valid while stores let go at exit.
alignas(64) float silentFrame[frames::kFrameFloats + 16];  // and the readable tail every block has
std::atomic<const SharedFrames*> silenceBlock{nullptr};
bool isSilence(const SharedFrames* b) { return b == silenceBlock.load(std::memory_order_relaxed); }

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

// Holds the listing's lock for a scope; on taking it, first makes the releases that found it
// taken. The blocks they freed are deleted once the lock is let go.
class WaveFrameCache::Hold {
public:
  Hold(SharedFrames*& head, Lock_c& lock) : head_(head), hold_(lock) {
    if (hold_.held() && dropsWaiting.exchange(false)) makeWaitingDrops();
  }
  ~Hold() {
    hold_.release();
    while (gone_ != nullptr) {
      SharedFrames* next = gone_->next_;
      delete gone_;
      gone_ = next;
    }
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool held() const { return hold_.held(); }

private:
  void makeWaitingDrops() {
    for (SharedFrames** at = &head_; *at != nullptr;) {
      SharedFrames* b = *at;
      b->refs_ -= b->waitingDrops_.exchange(0);
      if (b->refs_ > 0) {
        at = &b->next_;
        continue;
      }
      *at = b->next_;
      b->next_ = gone_;
      gone_ = b;
    }
  }

  SharedFrames*& head_;
  ScopedLock_c hold_;
  SharedFrames* gone_ = nullptr;  // unlisted here, deleted after the lock
};

SharedFrames* WaveFrameCache::create(SharedFrames::Key key, int slots, const uint8_t* slotOf) {
  for (int n = failingCreates.load(); n > 0;)
    if (failingCreates.compare_exchange_weak(n, n - 1)) return nullptr;
  SharedFrames* b = new (std::nothrow) SharedFrames(std::move(key), slots);
  if (b == nullptr || !b->frames_.ok()) {
    // A plug-in being made without its frames would be silent: its creation is refused.
    AllocationShortage::note();
    delete b;
    return nullptr;
  }
  if (slotOf != nullptr) b->frames_.setSlots(slotOf);
  return b;
}

SharedFrames* WaveFrameCache::find(const SharedFrames::Key& key) {
  if (!sharing.load()) return nullptr;
  Listing& l = listing();
  Hold hold(l.head, l.lock());
  if (!hold.held()) return nullptr;  // a miss: the caller builds its own
  for (SharedFrames* b = l.head; b != nullptr; b = b->next_)
    if (b->key_ == key) {
      ++b->refs_;
      return b;
    }
  return nullptr;
}

SharedFrames* WaveFrameCache::list(SharedFrames* built) {
  if (built == nullptr || isSilence(built) || !sharing.load()) return built;
  Listing& l = listing();
  {
    Hold hold(l.head, l.lock());
    // Without the lock the block stays the caller's alone, as when nothing is shared.
    if (!hold.held() || built->listed_) return built;
    for (SharedFrames* b = l.head; b != nullptr; b = b->next_)
      if (b->key_ == built->key_) {
        ++b->refs_;
        built->refs_ = 0;  // the caller held the only reference: nobody else knows it
        delete built;
        return b;
      }
    built->next_ = l.head;
    l.head = built;
    built->listed_ = true;
  }
  return built;
}

void WaveFrameCache::release(SharedFrames* block) {
  if (block == nullptr || isSilence(block)) return;
  // An unlisted block has one holder, the caller: nobody else can know it.
  if (!block->listed_) {
    delete block;
    return;
  }
  Listing& l = listing();
  {
    Hold hold(l.head, l.lock());
    if (!hold.held()) {
      // The block may be found meanwhile and must stay listed until the drop is made: the
      // next holder of the lock makes it (and frees the block when it was the last).
      block->waitingDrops_.fetch_add(1);
      dropsWaiting.store(true);
      return;
    }
    if (--block->refs_ > 0) return;
    if (block->listed_)
      for (SharedFrames** at = &l.head; *at != nullptr; at = &(*at)->next_)
        if (*at == block) {
          *at = block->next_;
          break;
        }
  }
  delete block;
}

bool WaveFrameCache::soleHolder(const SharedFrames* block) {
  if (block == nullptr || isSilence(block)) return false;
  Hold hold(listing().head, listing().lock());
  return hold.held() && block->refs_ == 1;  // without the lock another holder may exist
}

SharedFrames* WaveFrameCache::silence() {
  // Zero-initialised static memory; its one slot stands for every frame.
  static SharedFrames* const s = [] {
    static SharedFrames block(silentFrame);
    silenceBlock.store(&block);
    return &block;
  }();
  return s;
}

int WaveFrameCache::listedCount() {
  Listing& l = listing();
  Hold hold(l.head, l.lock());
  if (!hold.held()) return -1;
  int n = 0;
  for (const SharedFrames* b = l.head; b != nullptr; b = b->next_) ++n;
  return n;
}

size_t WaveFrameCache::listedBytes() {
  Listing& l = listing();
  Hold hold(l.head, l.lock());
  if (!hold.held()) return 0;
  size_t n = 0;
  for (const SharedFrames* b = l.head; b != nullptr; b = b->next_) n += b->frames_.bytes();
  return n;
}

Lock_c& WaveFrameCache::lockForTesting() { return listing().lock(); }
void WaveFrameCache::setSharingForTesting(bool on) { sharing.store(on); }
void WaveFrameCache::failCreatesForTesting(int count) { failingCreates.store(count); }
