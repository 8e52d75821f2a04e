#pragma once
// UTF-8 <-> the wide strings of the Windows API (wchar_t is UTF-16 there).
#include <string>

#include "platform/os/Text.h"

namespace plat::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline bool widen(const std::string& utf8, std::wstring& out) {
  std::u16string u16;
  if (!utf8ToUtf16(utf8, u16)) {
    out.clear();
    return false;
  }
  out.assign(u16.begin(), u16.end());
  return true;
}

inline bool narrow(const wchar_t* text, size_t length, std::string& out) {
  std::u16string u16(text, text + length);
  return utf16ToUtf8(u16, out);
}

inline bool narrow(const std::wstring& text, std::string& out) { return narrow(text.data(), text.size(), out); }

}  // namespace plat::win32
