#pragma once
// What the plug-in does on the host's audio thread that it must never do there:
// allocate or free memory, wait on a lock or sleep, open a file. This test
// executable replaces the C library's allocator entry points, file opening and
// blocking waits with forwarders that note every call made while
// vhost::TestHost::inPluginAudioWork() holds (the plug-in's own work inside
// processEvents, processReplacing or a call a test marks as the audio
// thread's), with its return addresses. Linux with glibc only; not in sanitizer
// builds, whose run-time libraries replace the allocator themselves.
#include <string>

namespace rtwatch {

enum class Kind { Allocation, Release, Wait, FileOpen };

// Clears the record (call outside the audio thread's work).
void reset();
// How many calls of a kind were noted since the last reset.
int count(Kind kind);
// The calls noted (at most the first few dozen), one per line with the modules
// and offsets of their return addresses (`addr2line -e Veltrane.so.debug
// OFFSET` names them); empty when none.
std::string report();

} // namespace rtwatch
