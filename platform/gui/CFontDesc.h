#pragma once
// A font description: family name and pixel size. The toolkit draws every family with the
// one bundled sans face (Liberation Sans, metric-compatible with "Arial"), so a text measures
// the same on every platform.
#include <memory>
#include <string>

class CFontDesc {
 public:
  CFontDesc(std::string name, int size, bool bold = false) : name_(std::move(name)), size_(size), bold_(bold) {}
  const std::string& getName() const { return name_; }
  int getSize() const { return size_; }
  bool isBold() const { return bold_; }

 private:
  std::string name_;
  int size_;
  bool bold_;
};

// Shared and reference-counted: controls keep the font they were given.
using CFontRef = std::shared_ptr<const CFontDesc>;

inline CFontRef makeFont(const std::string& name, int size, bool bold = false) {
  return std::make_shared<const CFontDesc>(name, size, bold);
}
// The toolkit's normal font.
CFontRef normalFont();
