/*
 * Declares a sleep whose length is given in milliseconds.
 */
#pragma once
#include <cstdint>

namespace plat {
void sleepMs(uint32_t ms);
}
