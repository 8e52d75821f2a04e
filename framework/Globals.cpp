#include "framework/Globals.h"


// Defined in one translation unit so they are built in this order at load.
const std::string emptyString;
GloLog_c globalLog;
// An object, not a heap allocation: a plug-in library unloaded by its host takes it along
// instead of leaking a lock and its mutex at every load.
namespace {
Lock_c bitmapCacheLockObject;
}
Lock_c* const bitmapCacheLock = &bitmapCacheLockObject;
