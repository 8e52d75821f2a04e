#pragma once
#include <string>

// The error log. It carries a name and the file it would write, C:\temp\<name>_ErrLog.txt;
// this build writes nothing, so no log file is ever created.
class GloLog_c {
public:
  GloLog_c();
  virtual ~GloLog_c() = default;

  // Names the log; the file becomes <name>_ErrLog.txt in the folder C:\temp.
  virtual void setName(const std::string& name);
  // Does nothing.
  virtual void write(const char* text);

  const std::string& name() const { return name_; }
  const std::string& filePath() const { return filePath_; }

private:
  std::string filePath_;
  std::string name_;
};
