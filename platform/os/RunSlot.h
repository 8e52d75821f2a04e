#pragma once
#include <atomic>
#include <memory>

namespace plat {

// A timer's running run, handed over by atomic exchange: start, stop and running never wait
// for each other, and two starts on two threads never leave a run behind (the second one's put
// hands back the first one's run, for it to end). The slot holds a shared_ptr of its own.
template <class Run>
class RunSlot {
public:
  RunSlot() = default;
  ~RunSlot() { take(); }
  RunSlot(const RunSlot&) = delete;
  RunSlot& operator=(const RunSlot&) = delete;

  // Puts run in; returns the run it replaces (null when there was none).
  std::shared_ptr<Run> put(std::shared_ptr<Run> run) {
    return unwrap(slot_.exchange(new std::shared_ptr<Run>(std::move(run))));
  }
  // Takes the run out (null when there is none).
  std::shared_ptr<Run> take() { return unwrap(slot_.exchange(nullptr)); }
  bool holds() const { return slot_.load() != nullptr; }

private:
  static std::shared_ptr<Run> unwrap(std::shared_ptr<Run>* p) {
    if (p == nullptr) return nullptr;
    std::shared_ptr<Run> r = std::move(*p);
    delete p;
    return r;
  }
  std::atomic<std::shared_ptr<Run>*> slot_{nullptr};
};

}  // namespace plat
