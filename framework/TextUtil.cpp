/*
 * Converts text between UTF-8 and UTF-16 and holds small byte-wise helpers for splitting,
 * trimming, cutting and comparing. The conversions from UTF-8 all end in utf8ToWideN, which
 * reports bad input as nullopt, while wideToUtf8 answers it with the empty text. Case is folded
 * one char at a time with lowerAscii.
 */
#include "framework/TextUtil.h"

#include <cstring>

#include "platform/os/Text.h"

std::string wideToUtf8(const char16_t* text) {
  if (text == nullptr) return std::string();
  return wideToUtf8(std::u16string_view(text));
}

std::string wideToUtf8(std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  // A zero inside the text ends it, as it does for a zero-terminated system text.
  const size_t zero = text.find(u'\0');
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  if (!plat::utf16ToUtf8(text, out)) out.clear();
  return out;
}

std::optional<std::u16string> toWide(const std::string& text) {
  return utf8ToWideN(text.data(), int(text.size()));
}

// A negative byteCount means a zero-terminated text. For the 3 bytes 'a', zero, 'b' the loop
// converts "a", adds a zero unit, then converts "b". A length of 0 gives an empty text, not
// nullopt; one bad piece fails the whole.
std::optional<std::u16string> utf8ToWideN(const char* bytes, int byteCount) {
  if (bytes == nullptr) return std::nullopt;
  size_t n = byteCount < 0 ? std::strlen(bytes) : size_t(byteCount);
  std::u16string out;
  // Convert zero-separated pieces, so that embedded zeros come through as zeros.
  size_t start = 0;
  while (start <= n) {
    size_t end = start;
    while (end < n && bytes[end] != '\0') ++end;
    std::u16string piece;
    if (end > start && !plat::utf8ToUtf16(std::string_view(bytes + start, end - start), piece))
      return std::nullopt;
    out += piece;
    if (end >= n) break;
    out.push_back(u'\0');
    start = end + 1;
  }
  return out;
}

std::optional<std::u16string> utf8ToWide(const char* text) { return utf8ToWideN(text, -1); }

// With ',' the text ",,a,,b," gives "a" and "b": runs of delimiters make no empty pieces.
void splitString(const std::string& text, std::vector<std::string>& out, char delimiter) {
  out.clear();
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && text[i] == delimiter) ++i;
    if (i >= n) break;
    size_t end = i;
    while (end < n && text[end] != delimiter) ++end;
    out.emplace_back(text, i, end - i);
    i = end;
  }
}

void trimSpaces(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

size_t utf8Cut(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // Steps back over continuation bytes so that no character is split. "aé" has 3 bytes; with
  // maxBytes 2, text[2] is a continuation byte, so n drops to 1 and only "a" fits.
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

void padTo36(std::string& text) {
  if (text.size() < 36) text.append(36 - text.size(), ' ');
}

namespace {
std::string lowered(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}
}  // namespace

int compareNoCase(const std::string& a, const std::string& b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so that bytes from 0x80 up sort after ASCII whether or not char is
    // signed.
    const unsigned char x = static_cast<unsigned char>(lowerAscii(a[i]));
    const unsigned char y = static_cast<unsigned char>(lowerAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Names that differ only in case fall back to exact byte order, "Ab" before "ab", so a sort has
// one fixed result.
bool compareNamesNoCase(const std::string& a, const std::string& b) {
  const int c = compareNoCase(a, b);
  return c != 0 ? c < 0 : a < b;
}

int findNoCase(const std::string& text, const std::string& sought) {
  // Lowering keeps the length, so the position found also holds in the original text. An empty
  // sought text is found at 0.
  const size_t pos = lowered(text).find(lowered(sought));
  return pos == std::string::npos ? -1 : int(pos);
}

void removeAll(std::string& text, const std::string& sought) {
  // An empty sought text would be "found" forever.
  if (sought.empty()) return;
  size_t pos = 2;
  while (pos < text.size()) {
    pos = text.find(sought, pos);
    if (pos == std::string::npos) break;
    text.erase(pos, sought.size());
  }
}
