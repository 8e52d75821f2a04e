#include "framework/Globals.h"

#include <new>

// Defined in one translation unit so they are built in this order at load.
const std::string emptyString;
GloLog_c globalLog;
Lock_c* const bitmapCacheLock = new (std::nothrow) Lock_c();
