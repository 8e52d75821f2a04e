/*
 * Keeps one refusal count per thread, so creations on different threads do not mix.
 */
#include "framework/AllocationShortage.h"

namespace {
thread_local uint32_t tRefused = 0;
}  // namespace

void AllocationShortage::note() { ++tRefused; }

uint32_t AllocationShortage::count() { return tRefused; }
