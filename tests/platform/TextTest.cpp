#include "platform/os/Text.h"

#include <gtest/gtest.h>

#include <random>

namespace text_test {

namespace {

struct RoundTrip {
  const char* utf8;
  std::u16string utf16;
};

TEST(Text, ConvertsValidTextBothWays) {
  const RoundTrip cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"\x7f", u"\x007f"},
      {"\xc2\x80", u"\x0080"},                         // first two-byte value
      {"\xc3\xa9t\xc3\xa9", u"\x00e9t\x00e9"},         // été
      {"\xdf\xbf", u"\x07ff"},                         // last two-byte value
      {"\xe0\xa0\x80", u"\x0800"},                     // first three-byte value
      {"\xe2\x82\xac", u"\x20ac"},                     // euro sign
      {"\xed\x9f\xbf", u"\xd7ff"},                     // just below the surrogates
      {"\xee\x80\x80", u"\xe000"},                     // just above them
      {"\xef\xbf\xbf", u"\xffff"},
      {"\xf0\x90\x80\x80", u"\xd800\xdc00"},           // U+10000
      {"\xf0\x9f\x8e\xb9", u"\xd83c\xdfb9"},           // U+1F3B9 keyboard
      {"\xf4\x8f\xbf\xbf", u"\xdbff\xdfff"},           // U+10FFFF
      {"C:\\Lib\\\xe6\x97\xa5.fxp", u"C:\\Lib\\\x65e5.fxp"},
  };
  for (const RoundTrip& c : cases) {
    std::u16string wide;
    ASSERT_TRUE(plat::utf8ToUtf16(c.utf8, wide)) << c.utf8;
    EXPECT_EQ(wide, c.utf16) << c.utf8;
    std::string back;
    ASSERT_TRUE(plat::utf16ToUtf8(c.utf16, back));
    EXPECT_EQ(back, c.utf8);
  }
  // An embedded zero is a character like any other.
  std::u16string wide;
  ASSERT_TRUE(plat::utf8ToUtf16(std::string_view("a\0b", 3), wide));
  EXPECT_EQ(wide, std::u16string(u"a\0b", 3));
}

TEST(Text, RejectsMalformedUtf8) {
  const char* bad[] = {
      "\x80",                  // continuation byte alone
      "a\xbf",                 // continuation after ASCII
      "\xc0\x80",              // overlong zero
      "\xc1\xbf",              // overlong two-byte
      "\xe0\x80\x80",          // overlong three-byte
      "\xe0\x9f\xbf",          // overlong U+07FF
      "\xf0\x80\x80\x80",      // overlong four-byte
      "\xf0\x8f\xbf\xbf",      // overlong U+FFFF
      "\xed\xa0\x80",          // encoded high surrogate
      "\xed\xbf\xbf",          // encoded low surrogate
      "\xf4\x90\x80\x80",      // above U+10FFFF
      "\xf5\x80\x80\x80",      // invalid lead byte
      "\xff",                  // invalid byte
      "\xc3",                  // truncated two-byte
      "\xe2\x82",              // truncated three-byte
      "\xf0\x9f\x8e",          // truncated four-byte
      "\xe2\x28\xa1",          // bad continuation
      "ok\xc3(",               // bad continuation after good text
  };
  for (const char* b : bad) {
    std::u16string out = u"old";
    EXPECT_FALSE(plat::utf8ToUtf16(b, out)) << "input index " << (&b - bad);
    EXPECT_TRUE(out.empty());
  }
}

TEST(Text, RejectsUnpairedSurrogates) {
  const std::u16string bad[] = {
      u"\xd800",           // high alone at the end
      u"\xd800x",          // high followed by a plain unit
      u"\xdc00",           // low alone
      u"a\xdc00\xd800",    // pair in the wrong order
      u"\xd800\xd800",     // two highs
  };
  for (const auto& b : bad) {
    std::string out = "old";
    EXPECT_FALSE(plat::utf16ToUtf8(b, out));
    EXPECT_TRUE(out.empty());
  }
}

TEST(Text, RandomBytesEitherFailOrRoundTripExactly) {
  std::mt19937 rng(1234);
  for (int i = 0; i < 20000; ++i) {
    std::string bytes(rng() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
    std::u16string wide;
    if (!plat::utf8ToUtf16(bytes, wide)) continue;
    std::string back;
    ASSERT_TRUE(plat::utf16ToUtf8(wide, back));
    ASSERT_EQ(back, bytes);
  }
}

TEST(Text, RandomUnitsEitherFailOrRoundTripExactly) {
  std::mt19937 rng(4321);
  int converted = 0;
  for (int i = 0; i < 20000; ++i) {
    std::u16string units(rng() % 8, u'\0');
    // Mostly surrogates and their neighbours, where the faults would be.
    for (char16_t& u : units) u = static_cast<char16_t>(rng() % 2 ? 0xD7F0 + rng() % 0x820 : rng() & 0xFFFF);
    std::string narrow;
    if (!plat::utf16ToUtf8(units, narrow)) continue;
    ++converted;
    std::u16string back;
    ASSERT_TRUE(plat::utf8ToUtf16(narrow, back));
    ASSERT_EQ(back, units);
  }
  EXPECT_GT(converted, 1000);
}

}  // namespace

}  // namespace text_test
