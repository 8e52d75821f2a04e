#include "platform/gui/CDrawContext.h"

std::string fitText(CDrawContext& context, std::string_view utf8, int width) {
  if (width <= 0) return {};
  if (context.getStringWidth(utf8) <= width) return std::string(utf8);
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  // Character starts: cutting there never splits a UTF-8 sequence.
  auto fits = [&](size_t n) {
    std::string s(utf8.substr(0, n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s += kEllipsis;
    return context.getStringWidth(s) <= width;
  };
  auto isStart = [&](size_t i) { return i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80; };
  size_t lo = 0, hi = utf8.size();  // fits(lo) is what we look for; hi never fits
  if (!fits(0)) return {};
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    while (mid > lo && !isStart(mid)) --mid;
    if (mid == lo) {
      // No character start between: step to the next one above lo.
      mid = lo + 1;
      while (mid < hi && !isStart(mid)) ++mid;
      if (mid >= hi) break;
    }
    if (fits(mid)) lo = mid;
    else hi = mid;
  }
  std::string s(utf8.substr(0, lo));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s + std::string(kEllipsis);
}
