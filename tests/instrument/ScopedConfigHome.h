#pragma once
// XDG_CONFIG_HOME pointed at a folder of the test's own for as long as the object lives, so a
// plug-in the test loads reads and writes its settings there (POSIX; Windows keeps its settings
// in the registry and the variable changes nothing there).
#include <cstdlib>
#include <string>

#ifdef _WIN32
inline int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
#endif

class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(const std::string& folder) {
    const char* kept = std::getenv("XDG_CONFIG_HOME");
    had_ = kept != nullptr;
    kept_ = had_ ? kept : "";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (had_)
      ::setenv("XDG_CONFIG_HOME", kept_.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

 private:
  std::string kept_;
  bool had_ = false;
};
