/*
 * Replaces C library functions that allocate, free, open files or wait with forwarders of the same
 * names, which record a call and then pass it on. A call is recorded only while the test host says
 * that the current thread is inside the plug-in's audio work, and not when the dynamic loader made
 * it. Records go into fixed static storage through atomic counters, so recording needs no memory
 * or lock of its own. A test resets the counts, runs the audio work, and reads the counts and the
 * report once that work has ended.
 */
#include "tests/realtime/AudioThreadWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include "tools/testhost/TestHost.h"

// glibc's own allocator, under the names it keeps beside the public ones.
extern "C" {
// The memory forwarders call these directly instead of going through next(), because dlsym may
// itself allocate and would then come back into malloc.
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace rtwatch {
namespace {

// Only the first 48 calls keep their stack; later ones are still counted.
constexpr int kKept = 48;
constexpr int kDepth = 20;

struct Noted {
  Kind kind;
  // Points at the forwarder's string literal, so storing it copies no text.
  const char* what;
  int depth;
  // Raw return addresses. Turning them into names is left to report(), outside the watched work.
  void* stack[kDepth];
};

Noted gNoted[kKept];
// Counts slots handed out, not slots filled, so it may run past kKept. Each fetch_add gives a
// different slot, which keeps two noting threads from writing the same record.
std::atomic<int> gNext{0};
// Indexed by the numeric value of Kind, so a further kind needs a larger array and a name in
// kindName().
std::atomic<int> gCounts[4];
// Inside a forwarder already: backtrace itself may allocate.
thread_local int tNoting = 0;

// The dynamic loader's code. It allocates a thread's block of a library's thread-local
// variables at the thread's first touch of them, once per thread and library, whatever the
// library does: a host's audio thread meets it at its first block.
uintptr_t gLoaderStart = 0, gLoaderEnd = 0;

// Callback for dl_iterate_phdr: returning 0 moves on to the next loaded object, 1 ends the search.
int findLoader(struct dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "ld-linux") == nullptr) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& h = info->dlpi_phdr[i];
    // Only executable segments matter, as the range is compared with return addresses. Segment
    // addresses are relative to the load base, so dlpi_addr is added.
    if (h.p_type != PT_LOAD || (h.p_flags & PF_X) == 0) continue;
    gLoaderStart = info->dlpi_addr + h.p_vaddr;
    gLoaderEnd = gLoaderStart + h.p_memsz;
  }
  return 1;
}

// The range is half-open. Until findLoader() has filled it, both ends are 0 and no address
// matches.
bool fromLoader(void* address) {
  const auto a = reinterpret_cast<uintptr_t>(address);
  return a >= gLoaderStart && a < gLoaderEnd;
}

// Kept out of line so that it has a stack frame of its own: frame 0 is then note() and frame 1 the
// forwarder, which the loader check and report() count on.
__attribute__((noinline)) void note(Kind kind, const char* what) {
  if (tNoting != 0 || !vhost::TestHost::inPluginAudioWork()) return;
  // Raised before backtrace and lowered at the end, so an allocation made by backtrace is
  // forwarded without being noted. It is thread-local, so other threads go on noting meanwhile.
  ++tNoting;
  void* stack[kDepth];
  const int depth = backtrace(stack, kDepth);
  bool loader = false;  // the forwarder's caller, a few frames up
  // Looks at frames 1 to 4 only. Further up, the loader could appear in a stack for reasons
  // unrelated to this call.
  for (int d = 1; d < depth && d < 5; ++d) loader = loader || fromLoader(stack[d]);
  if (!loader) {
    gCounts[static_cast<int>(kind)].fetch_add(1);
    const int slot = gNext.fetch_add(1);
    if (slot < kKept) {
      Noted& n = gNoted[slot];
      n.kind = kind;
      n.what = what;
      n.depth = depth;
      std::memcpy(n.stack, stack, sizeof stack);
    }
  }
  --tNoting;
}

// The C library's function a forwarder stands for, looked up at its first call (without a
// guarded static, whose guard might wait on a lock forwarded here).
template <class F>
F next(F& slot, const char* name) {
  // Two threads may both find the slot empty on their first call; each looks up the same address
  // and stores the same value, so neither has to wait for the other.
  F f = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
  if (f == nullptr) {
    // RTLD_NEXT searches the objects after this one. A plain lookup could find the forwarder
    // itself and recurse without end.
    f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(&slot, f, __ATOMIC_RELEASE);
  }
  return f;
}

// The unwinder is loaded (with allocations) at its first use: before any watched call.
struct WarmUp {
  WarmUp() {
    void* frames[2];
    backtrace(frames, 2);
    dl_iterate_phdr(findLoader, nullptr);
  }
} gWarmUp;

const char* kindName(Kind k) {
  switch (k) {
    case Kind::Allocation: return "allocation";
    case Kind::Release: return "release";
    case Kind::Wait: return "wait";
    case Kind::FileOpen: return "file open";
  }
  return "?";
}

}  // namespace

// The old records stay in gNoted, but report() reads no further than gNext. Call it while no
// watched work is running, or calls noted meanwhile are partly lost.
void reset() {
  for (auto& c : gCounts) c.store(0);
  gNext.store(0);
}

int count(Kind kind) { return gCounts[static_cast<int>(kind)].load(); }

// Call it after the watched threads have finished: a slot is claimed before it is filled, so an
// earlier read could meet a half-written record. With 50 calls noted it prints 48 lines and "(and
// 2 more)".
std::string report() {
  std::string out;
  const int n = std::min(gNext.load(), kKept);
  for (int i = 0; i < n; ++i) {
    const Noted& e = gNoted[i];
    out += std::string(kindName(e.kind)) + " (" + e.what + "):";
    // Starts at 1 to leave out the frame of note() itself.
    for (int d = 1; d < e.depth; ++d) {
      Dl_info info{};
      char line[256];
      if (dladdr(e.stack[d], &info) != 0 && info.dli_fname != nullptr) {
        const char* base = std::strrchr(info.dli_fname, '/');
        // The offset from the library's load base stays the same wherever the library is loaded,
        // unlike the address, so it can be looked up in the binary's symbols.
        std::snprintf(line, sizeof line, " %s+0x%lx", base != nullptr ? base + 1 : info.dli_fname,
                      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e.stack[d]) -
                                                 reinterpret_cast<uintptr_t>(info.dli_fbase)));
      } else {
        std::snprintf(line, sizeof line, " %p", e.stack[d]);
      }
      out += line;
    }
    out += "\n";
  }
  if (gNext.load() > kKept) out += "(and " + std::to_string(gNext.load() - kKept) + " more)\n";
  return out;
}

}  // namespace rtwatch

using rtwatch::Kind;
using rtwatch::note;

extern "C" {

// ---- Memory ----
void* malloc(size_t size) {
  note(Kind::Allocation, "malloc");
  return __libc_malloc(size);
}
void* calloc(size_t n, size_t size) {
  note(Kind::Allocation, "calloc");
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  // One allocation whatever the sizes, even if the block shrinks or stays in place; the old block
  // is not counted as a release.
  note(Kind::Allocation, "realloc");
  return __libc_realloc(p, size);
}
void free(void* p) {
  // Freeing null does nothing, so it is not counted.
  if (p != nullptr) note(Kind::Release, "free");
  __libc_free(p);
}
void* memalign(size_t alignment, size_t size) {
  note(Kind::Allocation, "memalign");
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  note(Kind::Allocation, "aligned_alloc");
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
  note(Kind::Allocation, "posix_memalign");
  // The C library's memalign does not report these errors the POSIX way, so they are checked here:
  // the alignment must be a power of two and at least a pointer's size. For 24, 24 & 23 is 16, so
  // it is refused. On failure *out is left untouched.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = p;
  return 0;
}

// ---- Files ----
namespace {
using OpenFunction = int (*)(const char*, int, ...);
// Takes a va_list because a variadic function cannot hand its arguments straight to another. The
// slot belongs to the caller, so open and open64 each keep their own looked-up function.
int forwardOpen(OpenFunction& slot, const char* name, const char* path, int flags, va_list args) {
  note(Kind::FileOpen, name);
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
  return rtwatch::next(slot, name)(path, flags, mode);
}
}  // namespace

int open(const char* path, int flags, ...) {
  static OpenFunction slot = nullptr;
  va_list args;
  va_start(args, flags);
  const int fd = forwardOpen(slot, "open", path, flags, args);
  va_end(args);
  return fd;
}
int open64(const char* path, int flags, ...) {
  static OpenFunction slot = nullptr;
  va_list args;
  va_start(args, flags);
  const int fd = forwardOpen(slot, "open64", path, flags, args);
  va_end(args);
  return fd;
}
FILE* fopen(const char* path, const char* mode) {
  // The C library opens the file internally, not through the open above, so one fopen counts as
  // one file open; the stream it allocates is noted separately by malloc.
  note(Kind::FileOpen, "fopen");
  static std::type_identity_t<FILE* (*)(const char*, const char*)> slot = nullptr;
  return rtwatch::next(slot, "fopen")(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
  note(Kind::FileOpen, "fopen64");
  static std::type_identity_t<FILE* (*)(const char*, const char*)> slot = nullptr;
  return rtwatch::next(slot, "fopen64")(path, mode);
}
DIR* opendir(const char* path) {
  note(Kind::FileOpen, "opendir");
  static std::type_identity_t<DIR* (*)(const char*)> slot = nullptr;
  return rtwatch::next(slot, "opendir")(path);
}

// ---- Waits ----
int pthread_mutex_lock(pthread_mutex_t* m) {
  // Noted before the lock is tried, so a free mutex counts as well: the rule is that the audio
  // thread takes no such lock, not that it was lucky this time.
  note(Kind::Wait, "pthread_mutex_lock");
  static std::type_identity_t<int (*)(pthread_mutex_t*)> slot = nullptr;
  return rtwatch::next(slot, "pthread_mutex_lock")(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const struct timespec* t) {
  note(Kind::Wait, "pthread_mutex_timedlock");
  static std::type_identity_t<int (*)(pthread_mutex_t*, const struct timespec*)> slot = nullptr;
  return rtwatch::next(slot, "pthread_mutex_timedlock")(m, t);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  note(Kind::Wait, "pthread_cond_wait");
  static std::type_identity_t<int (*)(pthread_cond_t*, pthread_mutex_t*)> slot = nullptr;
  return rtwatch::next(slot, "pthread_cond_wait")(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
  note(Kind::Wait, "pthread_cond_timedwait");
  static std::type_identity_t<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> slot = nullptr;
  return rtwatch::next(slot, "pthread_cond_timedwait")(c, m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
  // Shared readers count too, since a reader can be held up by a writer.
  note(Kind::Wait, "pthread_rwlock_rdlock");
  static std::type_identity_t<int (*)(pthread_rwlock_t*)> slot = nullptr;
  return rtwatch::next(slot, "pthread_rwlock_rdlock")(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
  note(Kind::Wait, "pthread_rwlock_wrlock");
  static std::type_identity_t<int (*)(pthread_rwlock_t*)> slot = nullptr;
  return rtwatch::next(slot, "pthread_rwlock_wrlock")(l);
}
int sem_wait(sem_t* s) {
  note(Kind::Wait, "sem_wait");
  static std::type_identity_t<int (*)(sem_t*)> slot = nullptr;
  return rtwatch::next(slot, "sem_wait")(s);
}
int nanosleep(const struct timespec* t, struct timespec* rest) {
  // The duration is not looked at, so even a zero sleep counts as a wait.
  note(Kind::Wait, "nanosleep");
  static std::type_identity_t<int (*)(const struct timespec*, struct timespec*)> slot = nullptr;
  return rtwatch::next(slot, "nanosleep")(t, rest);
}
int clock_nanosleep(clockid_t clock, int flags, const struct timespec* t, struct timespec* rest) {
  note(Kind::Wait, "clock_nanosleep");
  static std::type_identity_t<int (*)(clockid_t, int, const struct timespec*, struct timespec*)> slot = nullptr;
  return rtwatch::next(slot, "clock_nanosleep")(clock, flags, t, rest);
}
int usleep(useconds_t us) {
  note(Kind::Wait, "usleep");
  static std::type_identity_t<int (*)(useconds_t)> slot = nullptr;
  return rtwatch::next(slot, "usleep")(us);
}

}  // extern "C"
