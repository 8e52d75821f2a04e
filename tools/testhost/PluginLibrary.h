#pragma once
// A plug-in library file opened for its VST 2.4 entry (dlopen / LoadLibraryW).
#include <memory>
#include <string>

#include "platform/vst/AEffect.h"

namespace vhost {

using PluginEntryProc = AEffect*(VSTCALLBACK*)(audioMasterCallback);

class PluginLibrary {
 public:
  // Opens the file (a UTF-8 path); null with a reason in error when it cannot be loaded.
  static std::unique_ptr<PluginLibrary> open(const std::string& path, std::string& error);
  ~PluginLibrary();
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;

  // The exported entry of that name, or null.
  PluginEntryProc entry(const char* name) const;
  const std::string& path() const { return path_; }
  // Leaves the library mapped when this object goes (for plug-ins that leave threads behind).
  void keepLoaded() { keep_ = true; }

 private:
  PluginLibrary(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* handle_;
  std::string path_;
  bool keep_ = false;
};

}  // namespace vhost
