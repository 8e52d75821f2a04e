#pragma once
#include <string>

#include "framework/Lock_c.h"

// The error log. It carries a name and the file it would write, C:\temp\<name>_ErrLog.txt;
// this build writes nothing, so no log file is ever created. One log serves every plug-in
// instance of the process, and instances are made on whatever threads the host chooses, so
// the name is read and written under a lock.
class GloLog_c {
public:
  GloLog_c();
  virtual ~GloLog_c() = default;

  // Names the log; the file becomes <name>_ErrLog.txt in the folder C:\temp.
  virtual void setName(const std::string& name);
  // Does nothing.
  virtual void write(const char* text);

  std::string name() const;
  std::string filePath() const;

private:
  mutable Lock_c lock_;
  std::string filePath_;
  std::string name_;
};
