/*
 * Loads a plug-in file with the system's loader and looks up entry functions in it by name. open()
 * hands out an object only when loading worked, so the handle is valid for the object's whole
 * life, and pointers from entry() are usable only while the library stays mapped.
 */
#include "tools/testhost/PluginLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vhost {

#if defined(_WIN32)

namespace {
std::wstring widen(const std::string& s) {
  if (s.empty()) return {};
  // The first call only measures. The explicit length leaves out the terminator, which
  // std::wstring adds itself.
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
}  // namespace

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error) {
  HMODULE h = LoadLibraryW(widen(path).c_str());
  if (!h) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(reinterpret_cast<void*>(h), path));
}

PluginLibrary::~PluginLibrary() {
  if (!keep_) FreeLibrary(reinterpret_cast<HMODULE>(handle_));
}

PluginEntryProc PluginLibrary::entry(const char* name) const {
  return reinterpret_cast<PluginEntryProc>(
      reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle_), name)));
}

#else

std::unique_ptr<PluginLibrary> PluginLibrary::open(const std::string& path, std::string& error) {
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // plug-in's symbols out of later lookups by other libraries.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  return std::unique_ptr<PluginLibrary>(new PluginLibrary(h, path));
}

PluginLibrary::~PluginLibrary() {
  // After keepLoaded() the handle is left open on purpose, so code still running in the library
  // stays mapped.
  if (!keep_) dlclose(handle_);
}

PluginEntryProc PluginLibrary::entry(const char* name) const {
  return reinterpret_cast<PluginEntryProc>(dlsym(handle_, name));
}

#endif

}  // namespace vhost
