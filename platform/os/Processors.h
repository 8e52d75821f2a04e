#pragma once

namespace plat {

// Processors this process may run on (its affinity, where the host or the user narrowed it),
// at least 1.
int usableProcessors();

}  // namespace plat
