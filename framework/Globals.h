#pragma once
#include <string>

#include "framework/GloLog_c.h"
#include "framework/Lock_c.h"

// Process-wide objects made when the library loads, shared by every plug-in instance.
// (The empty path lives with the path type.)

// The empty text: what a lookup outside a list answers.
extern const std::string emptyString;
// The one error log.
extern GloLog_c globalLog;
// Guards the editor's shared bitmap cache; null when it could not be allocated. Never freed,
// so no instance can find it gone while the library unloads.
extern Lock_c* const bitmapCacheLock;
