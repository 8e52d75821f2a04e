/*
 * Keeps two separate records of write faults: the reason the calling thread's last write failed,
 * held per thread, and one process-wide fault that tests inject. The detail functions set the
 * first and read the second; the public ones read or clear the reason, put it into words and set
 * the injected fault.
 */
#include <atomic>

#include "platform/os/Files.h"

namespace plat::files {

namespace {
thread_local WriteFault gLastFault = WriteFault::None;
std::atomic<int> gInjected{static_cast<int>(WriteFault::None)};
}  // namespace

namespace detail {
void setLastWriteFault(WriteFault fault) { gLastFault = fault; }
WriteFault injectedWriteFault() { return static_cast<WriteFault>(gInjected.load()); }
}  // namespace detail

WriteFault lastWriteFault() { return gLastFault; }
void clearWriteFault() { gLastFault = WriteFault::None; }

void setWriteFaultForTesting(WriteFault fault) { gInjected.store(static_cast<int>(fault)); }

const char* writeFaultText(WriteFault fault) {
  switch (fault) {
    case WriteFault::NoSpace: return "the disk is full";
    case WriteFault::NameTooLong: return "the name is too long";
    case WriteFault::NoPermission: return "no permission to write there";
    case WriteFault::Exists: return "a file of that name exists";
    case WriteFault::NotAFile: return "a folder or device has that name";
    // None shares the general text, so every value gives a usable string.
    case WriteFault::None:
    case WriteFault::Other: break;
  }
  return "the file could not be written";
}

}  // namespace plat::files
