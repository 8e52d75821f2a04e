/*
 * Converts strictly between UTF-8 and UTF-16, one code point at a time. Each direction clears out,
 * builds its result in a local string and swaps it in only once the whole input has passed, so a
 * bad sequence anywhere leaves out empty rather than half filled.
 */
#include "platform/os/Text.h"

namespace plat {

bool utf8ToUtf16(std::string_view in, std::u16string& out) {
  out.clear();
  std::u16string result;
  result.reserve(in.size());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b0 = static_cast<unsigned char>(in[i]);
    if (b0 < 0x80) {
      result.push_back(static_cast<char16_t>(b0));
      ++i;
      continue;
    }
    int extra;
    char32_t cp;
    char32_t minimum;
    // The lead byte gives the number of continuation bytes, the top payload bits and the smallest
    // code point that needs this length. E0 80 80 decodes to 0, below 0x800, so the check after
    // the loop refuses it as overlong.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      extra = 1, cp = b0 & 0x1F, minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      extra = 2, cp = b0 & 0x0F, minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      extra = 3, cp = b0 & 0x07, minimum = 0x10000;
    } else {
      return false;  // stray continuation byte, overlong lead (C0, C1) or beyond U+10FFFF
    }
    // n - i counts the lead byte too, so it must exceed extra; this keeps in[i + k] in range.
    if (n - i <= static_cast<size_t>(extra)) return false;  // truncated sequence
    for (int k = 1; k <= extra; ++k) {
      const unsigned char b = static_cast<unsigned char>(in[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the high half is 0xD800 + 0x3D, the low half 0xDC00 + 0x200, giving
      // D83D DE00.
      cp -= 0x10000;
      result.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      result.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      result.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  out.swap(result);
  return true;
}

bool utf16ToUtf8(std::u16string_view in, std::string& out) {
  out.clear();
  std::string result;
  result.reserve(in.size());
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = in[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 >= n) return false;
      const char32_t low = in[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // The reverse: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return false;  // low surrogate without its high half
    }
    if (cp < 0x80) {
      result.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      result.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      result.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      result.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      result.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  out.swap(result);
  return true;
}

}  // namespace plat
