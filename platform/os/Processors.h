#pragma once

namespace plat {

// Processors the work of the calling thread may run on, at least 1: the affinity the host or
// the user narrowed it to (POSIX: the calling thread's, which the threads it starts inherit;
// Windows: the process's). A container's processor quota is not seen.
int usableProcessors();

}  // namespace plat
