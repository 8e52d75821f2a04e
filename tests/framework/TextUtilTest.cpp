/*
 * Checks the text helpers for splitting, trimming, padding, comparing, searching, removing and
 * converting between UTF-8 and UTF-16. The cases call free functions directly and need no fixture;
 * most are tables of an input and its exact result. The last test feeds random bytes from a fixed
 * seed, so a failure repeats on the next run.
 */
#include "framework/TextUtil.h"

#include <gtest/gtest.h>

#include <random>

namespace text_util_test {

TEST(TextUtil, SplitsAtDelimiterDroppingEmptyFields) {
  struct Case { const char* text; char delim; std::vector<std::string> expected; };
  const Case cases[] = {
      {" fxp  mod ", ' ', {"fxp", "mod"}},
      {"", ' ', {}},
      {"   ", ' ', {}},
      {"a", ' ', {"a"}},
      {";;a;b;;c;", ';', {"a", "b", "c"}},
      {"one two", ';', {"one two"}},
  };
  for (const Case& c : cases) {
    // The old entry must vanish: splitting replaces the contents of the list and does not append
    // to them.
    std::vector<std::string> out{"stale"};
    splitString(c.text, out, c.delim);
    EXPECT_EQ(out, c.expected) << '"' << c.text << '"';
  }
}

TEST(TextUtil, TrimsOnlySpacesAndPadsTo36) {
  const std::pair<std::string, std::string> trims[] = {
      {"  ab c  ", "ab c"}, {"    ", ""}, {"x", "x"}, {"", ""}, {"\tx\t", "\tx\t"}, {" x", "x"}};
  for (const auto& [in, out] : trims) {
    std::string t = in;
    trimSpaces(t);
    EXPECT_EQ(t, out) << '"' << in << '"';
  }
  std::string s = "abc";
  padTo36(s);
  EXPECT_EQ(s, "abc" + std::string(33, ' '));
  std::string longer(40, 'z');
  padTo36(longer);
  // Padding only lengthens; a text already past 36 characters is not cut.
  EXPECT_EQ(longer, std::string(40, 'z'));
  std::string empty;
  padTo36(empty);
  EXPECT_EQ(empty, std::string(36, ' '));
}

TEST(TextUtil, ComparesAndFindsIgnoringAsciiCaseOnly) {
  EXPECT_EQ(compareNoCase("Preset", "pRESET"), 0);
  EXPECT_LT(compareNoCase("abc", "abcd"), 0);  // a proper prefix first
  EXPECT_GT(compareNoCase("abd", "ABC"), 0);
  // 0xC3 is 195 and sorts after 0x7F, which is 127. Compared as signed characters it would be -61
  // and the order would flip.
  EXPECT_GT(compareNoCase("a\xC3\x84", "a\x7F"), 0);  // bytes as unsigned values
  EXPECT_NE(compareNoCase("\xC3\x84", "\xC3\xA4"), 0);  // no case folding beyond A..Z
  EXPECT_EQ(compareNoCase("", ""), 0);

  EXPECT_EQ(findNoCase("name.fxp", ".FXP"), 4);
  EXPECT_EQ(findNoCase("abc", "xyz"), -1);
  EXPECT_EQ(findNoCase("abc", ""), 0);
  EXPECT_EQ(findNoCase("", "a"), -1);
}

// A match starting at position 0 or 1 is kept and later ones are removed. In "a:b:c" the colon at
// 1 stays and the one at 3 goes, giving "a:bc".
TEST(TextUtil, RemoveAllKeepsOccurrencesAtTheFirstTwoPositions) {
  struct Case { const char* text; const char* sought; const char* expected; };
  const Case cases[] = {
      {"a:b:c", ":", "a:bc"},
      {"::::", ":", "::"},
      {"abab ab", "ab", "ab "},
      {"xaaay", "aa", "xay"},  // the "aa" at 1 stays, the one at 2 goes
      {"ab", "ab", "ab"},
      {"abc", "", "abc"},
      {"", "x", ""},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    removeAll(t, c.sought);
    EXPECT_EQ(t, c.expected) << c.text << " / " << c.sought;
  }
}

TEST(TextUtil, ConvertsBetweenUtf8AndUtf16) {
  EXPECT_EQ(wideToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(wideToUtf8(u""), "");
  // The last character lies outside the 16-bit range: a surrogate pair in UTF-16, four bytes in
  // UTF-8.
  EXPECT_EQ(wideToUtf8(u"Gr\u00FC\u00DFe \U0001F3B9"), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x8E\xB9");
  EXPECT_EQ(wideToUtf8(std::u16string_view(u"ab\0cd", 5)), "ab");  // a zero ends the text
  // 0xD800 is the first half of a surrogate pair with no second half after it; the valid 'a'
  // before it is lost too.
  const char16_t lone[] = {u'a', 0xD800, 0};
  EXPECT_EQ(wideToUtf8(lone), "");  // failed conversion gives the empty text

  auto empty = toWide("");
  // Empty input is a success holding an empty text, unlike the failures below, which hold no
  // value.
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(toWide("\xE2\x82\xAC x"), std::u16string(u"\u20AC x"));
  EXPECT_FALSE(toWide("bad \xFF byte").has_value());
  EXPECT_FALSE(utf8ToWide(nullptr).has_value());
  EXPECT_EQ(utf8ToWide("abc"), std::u16string(u"abc"));

  // A counted double-terminated list comes through with its zeros.
  const char list[] = "Any\0*.*\0";  // 9 bytes with the implicit terminator
  // "Any" and "*.*" take four bytes each with their zeros, and the literal's own terminator is the
  // ninth.
  auto wide = utf8ToWideN(list, 9);
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(*wide, std::u16string(u"Any\0*.*\0\0", 9));
  EXPECT_EQ(utf8ToWideN("abc", 2), std::u16string(u"ab"));
}

TEST(TextUtil, RandomInputStaysBounded) {
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 40, '\0');
    for (char& c : s) c = char(rng() % 256);
    std::vector<std::string> parts;
    splitString(s, parts, char(rng() % 4 + ' '));
    size_t total = 0;
    for (auto& p : parts) total += p.size();
    // Dropped delimiters can only shorten the total, so the fields together never exceed the
    // input.
    ASSERT_LE(total, s.size());
    std::string t = s;
    trimSpaces(t);
    ASSERT_LE(t.size(), s.size());
    std::string r = s;
    // The sought text is the first 0, 1 or 2 bytes of the input, so the empty one is tried as
    // well.
    removeAll(r, s.substr(0, rng() % 3));
    ASSERT_LE(r.size(), s.size());
    (void)toWide(s);
    (void)findNoCase(s, s.substr(s.size() / 2));
  }
}

}  // namespace text_util_test
