#include "voice/ModalGuard_c.h"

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

bool ModalGuard_c::askYesNo(const std::string& caption, const std::string& text) {
  if (!mayAsk()) {
    noteRefused();
    return false;
  }
  return ::askYesNo(caption, text);
}
