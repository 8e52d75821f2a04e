/*
 * Chooses the vector instruction set for the kernels from what the processor supports and an
 * optional cap in an environment variable. The cap is parsed once and shared by all queries; it
 * can narrow the choice but never add a set the processor lacks.
 */
#include "framework/InstructionSets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace isa {
namespace {

struct Request {
  int set = -1;                    // -1: no cap
  const char* unknown = nullptr;  // the value, when it names no set
  Request() {
    const char* v = std::getenv("VELTRANE_ISA");
    if (v == nullptr || *v == '\0') return;
    // Relies on the enum values being consecutive.
    for (int s = kSse2; s <= kAvx512; ++s)
      if (std::strcmp(v, name(static_cast<Set>(s))) == 0) set = s;
    if (set < 0) {
      unknown = v;
      // The cap becomes SSE2, yet requested() still answers -1 because it tests unknown first.
      set = kSse2;
      std::fprintf(stderr, "VELTRANE_ISA=%s names no instruction set (sse2, avx2 or avx512): running SSE2\n", v);
    }
  }
};

// Read once, on first use; a function-local static is made once even when threads race to it.
const Request& request() {
  static const Request r;
  return r;
}

bool processorHas(Set s) {
#if defined(__GNUC__) && defined(__x86_64__)
  switch (s) {
    case kSse2: return true;
    case kAvx2: return __builtin_cpu_supports("avx2");
    case kAvx512:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  }
  return false;
#else
  return s == kSse2;
#endif
}

}  // namespace

// Needs the enum ordered from narrowest to widest: a cap of avx2 (1) admits 0 and 1 and refuses 2.
bool runs(Set s) { return (request().set < 0 || s <= request().set) && processorHas(s); }

Set widest() { return runs(kAvx512) ? kAvx512 : runs(kAvx2) ? kAvx2 : kSse2; }

const char* unknownRequest() { return request().unknown; }

int requested() { return request().unknown != nullptr ? -1 : request().set; }

const char* name(Set s) {
  switch (s) {
    case kSse2: return "sse2";
    case kAvx2: return "avx2";
    case kAvx512: return "avx512";
  }
  return "?";
}

}  // namespace isa
