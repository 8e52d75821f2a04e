/*
 * Counts nested quiet and loading scopes and refuses a question while either count is above zero.
 * A refusal is counted and its caption kept in one small buffer, which takeRefusedQuestion hands
 * over once.
 */
#include "voice/ModalGuard_c.h"

#include <cstring>

#include "framework/RegistryStore.h"

thread_local int ModalGuard_c::quietDepth_ = 0;
std::atomic<int> ModalGuard_c::loadingDepth_{0};
std::atomic<int> ModalGuard_c::refused_{0};

ModalGuard_c::QuietScope::QuietScope() { ++quietDepth_; }
ModalGuard_c::QuietScope::~QuietScope() { --quietDepth_; }

ModalGuard_c::LoadingScope::LoadingScope() { loadingDepth_.fetch_add(1); }
ModalGuard_c::LoadingScope::~LoadingScope() { loadingDepth_.fetch_sub(1); }

bool ModalGuard_c::mayAsk() { return quietDepth_ == 0 && loadingDepth_.load() == 0; }

void ModalGuard_c::noteRefused() { refused_.fetch_add(1); }

int ModalGuard_c::refusedCount() { return refused_.load(); }

namespace {
// The last refused caption: written on any thread (the audio thread too) under a flag that is
// only ever tried, read by the idle the same way.
constexpr size_t kCaptionBytes = 64;
std::atomic_flag captionBusy = ATOMIC_FLAG_INIT;
std::atomic<bool> captionWaiting{false};
char refusedCaption[kCaptionBytes] = {};
}  // namespace

void ModalGuard_c::noteRefusedCaption(const std::string& caption) {
  // If another thread holds the flag, the caption is dropped rather than waited for; askYesNo has
  // already counted the refusal. A caption not yet taken is overwritten.
  if (captionBusy.test_and_set(std::memory_order_acquire)) return;
  const size_t n = caption.size() < kCaptionBytes - 1 ? caption.size() : kCaptionBytes - 1;
  std::memcpy(refusedCaption, caption.data(), n);
  refusedCaption[n] = '\0';
  captionWaiting.store(true, std::memory_order_relaxed);
  captionBusy.clear(std::memory_order_release);
}

bool ModalGuard_c::takeRefusedQuestion(std::string& caption) {
  if (!captionWaiting.load(std::memory_order_relaxed)) return false;
  // On a busy flag the waiting mark stays set, so a later call can still get the caption.
  if (captionBusy.test_and_set(std::memory_order_acquire)) return false;
  // Asked again under the flag, as another call may have taken the caption meanwhile.
  const bool waiting = captionWaiting.exchange(false, std::memory_order_relaxed);
  if (waiting) caption = refusedCaption;
  captionBusy.clear(std::memory_order_release);
  return waiting;
}

bool ModalGuard_c::askYesNo(const std::string& caption, const std::string& text) {
  if (!mayAsk()) {
    noteRefused();
    noteRefusedCaption(caption);
    return false;
  }
  // The leading :: picks the platform function; without it this method would call itself.
  return ::askYesNo(caption, text);
}
