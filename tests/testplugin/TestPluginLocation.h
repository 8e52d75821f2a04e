#pragma once
// Where the tests find the test plug-in: VELTRANE_TESTPLUGIN in the environment (for runs
// under another loader, such as Wine), else the path the build compiled in.
#include <cstdlib>
#include <string>

inline std::string testPluginPath() {
  if (const char* env = std::getenv("VELTRANE_TESTPLUGIN"); env && *env) return env;
  return VELTRANE_TESTPLUGIN_PATH;
}
