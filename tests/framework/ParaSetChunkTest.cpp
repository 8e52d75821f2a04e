/*
 * Checks the byte format in which a parameter set saves one copy of its parameters and reads it
 * back, above all with short or damaged input. A chunk is a header of three 32-bit words (a tag,
 * the byte size, the order) followed by the parameters' fields in sequence, so where a field
 * starts depends on the lengths of those before it. Sizing and writing are separate calls, which
 * is why the writer is also told its capacity. ParaSetMCFACT_c keeps the layout but scrambles the
 * size word and inverts the order word.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "ParamFixtures.h"
#include "framework/ParaSet_c.h"

namespace para_set_chunk_test {

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kME05 = 0x4D453035;

// Builds chunk bytes from words, low byte first as the format stores them, whatever the machine's
// own byte order. The shifts work on an unsigned copy so that negative words come out right: -23
// gives E9 FF FF FF.
Bytes words(std::initializer_list<int32_t> ws) {
  Bytes b;
  for (int32_t w : ws) {
    const uint32_t u = static_cast<uint32_t>(w);
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(u >> (8 * k)));
  }
  return b;
}

void appendBytes(Bytes& b, std::initializer_list<uint8_t> bs) { b.insert(b.end(), bs); }

// Sizes the buffer and then fills it exactly, so each test that writes through here also checks
// that copyChunkSize and the writer agree.
Bytes writeCopy(const ParaSet_c& set, int copy) {
  Bytes b(static_cast<size_t>(set.copyChunkSize(copy)));
  const int32_t n = set.writeCopyChunk(b.data(), static_cast<int32_t>(b.size()), copy);
  EXPECT_EQ(n, static_cast<int32_t>(b.size()));
  return b;
}

TEST(ParaSetChunk, WritesTheExampleByteForByte) {
  ParaSet_c set(kME05, 1, 3);
  Parameter_c* p = set.getCopy(0);
  declareNumeric(p[0], ParamType::Integer, 200, 9900, 200, 2);
  declareEnum(p[1], ParamType::OnOff, "OffOn ", 3, 0, 1, 1);
  declareText(p[2], "ab");
  set.initCopies();
  set.setOrder(3);
  // 28 bytes (0x1C) in all: 12 of header, the words 200 (0xC8) and 1, then the text field. Its
  // count of 4 covers "ab", the terminating zero and one byte of padding.
  const Bytes expected = {0x35, 0x30, 0x45, 0x4D, 0x1C, 0, 0, 0, 0x03, 0, 0, 0, 0xC8, 0, 0, 0,
                          0x01, 0, 0, 0, 0x04, 0, 0, 0, 0x61, 0x62, 0, 0};
  EXPECT_EQ(writeCopy(set, 0), expected);

  // Read back into a fresh copy state.
  set.setValue(0, 0, 500);
  // The values set here differ from those in the chunk, so a read that did nothing would be
  // noticed.
  set.setValue(0, 1, 0);
  set.setText(0, 2, "zz");
  EXPECT_EQ(set.readCopyChunk(expected.data(), 28, 0), 28);
  EXPECT_EQ(set.getValue(0, 0), 200);
  EXPECT_EQ(set.getValue(0, 1), 1);
  std::string s;
  set.getText(0, 2, s);
  EXPECT_EQ(s, "ab");
}

TEST(ParaSetChunk, TextFieldSizes) {
  struct Case { const char* text; int32_t g; };
  // The count is the text's length with its terminating zero, rounded up to a multiple of 4. "abc"
  // just fits in 4, while "abcd" needs 8 for the zero alone.
  for (const Case c : {Case{"", 4}, Case{"abc", 4}, Case{"abcd", 8}, Case{"abcdefg", 8}}) {
    ParaSet_c set(kME05, 1, 1);
    declareText(set.getCopy(0)[0], c.text);
    const Bytes b = writeCopy(set, 0);
    // The header of 12 bytes and the count word of 4 come first, so the text starts at offset 16.
    ASSERT_EQ(b.size(), 16u + c.g) << c.text;
    int32_t g;
    std::memcpy(&g, b.data() + 12, 4);
    EXPECT_EQ(g, c.g) << c.text;
    EXPECT_EQ(b[16 + std::strlen(c.text)], 0);
  }
}

TEST(ParaSetChunk, NegativeOrderWritesZero) {
  ParaSet_c set(kME05, 1, 1);
  const Bytes b = writeCopy(set, 0);
  EXPECT_EQ(b, words({kME05, 16, 0, 0}));  // undeclared parameter: its value
}

TEST(ParaSetChunk, StringWordsBothForms) {
  ParaSet_c set(kME05, 1, 1);
  declareString(set.getCopy(0)[0]);
  // The literal is in two parts because a b directly after \xE9 would be read as one more hex
  // digit.
  set.setString(0, 0, std::string("a\xE9" "b"));
  // A string is stored as 1000000 plus its length, then one word for each byte: 1000003 for three
  // bytes. Bytes are widened with their sign, so 0xE9 becomes -23, and 12 + 4 + 12 gives the size
  // of 28.
  EXPECT_EQ(writeCopy(set, 0), words({kME05, 28, 0, 1000003, 97, -23, 98}));

  std::string s;
  const Bytes in = words({kME05, 28, 0, 1000003, 97, -23, 98});
  set.setString(0, 0, "");
  EXPECT_EQ(set.readCopyChunk(in.data(), 28, 0), 28);
  set.getString(0, 0, s);
  EXPECT_EQ(s, std::string("a\xE9" "b"));

  // Older form: a text field.
  Bytes old = words({kME05, 24, 0, 8});
  appendBytes(old, {'a', 'b', 'c', 'd', 'e', 'f', 0, 0});
  Parameter_c& p = set.getCopy(0)[0];
  // The count of 8 lacks the 1000000, which marks the older form. The limit passed in and the
  // answer are both in words: one for the count and two for the text.
  EXPECT_EQ(set.readStringWords(old.data() + 12, 3, p), 3);
  set.getString(0, 0, s);
  EXPECT_EQ(s, "abcdef");
}

TEST(ParaSetChunk, IntArraySurplusLandsInLastElement) {
  ParaSet_c set(kME05, 1, 2);
  Parameter_c* p = set.getCopy(0);
  p[0].initFrequencyArray();
  declareNumeric(p[1], ParamType::Integer, 0, 100, 7);
  // Announces 131 elements for an array that keeps 129. Elements 0 to 127 get their own words; the
  // surplus is stored over and over in element 128, which ends with the last word, 1000 + 130 =
  // 1130. The size word is 0 because the read goes by the length passed in, not by the header.
  Bytes in = words({kME05, 0, 0, 131});
  for (int j = 0; j < 131; ++j) {
    const Bytes w = words({1000 + j});
    in.insert(in.end(), w.begin(), w.end());
  }
  const Bytes tail = words({42});
  in.insert(in.end(), tail.begin(), tail.end());
  ASSERT_EQ(set.readCopyChunk(in.data(), static_cast<int32_t>(in.size()), 0), static_cast<int32_t>(in.size()));
  EXPECT_EQ(p[0].intArray()[0], 1000);
  EXPECT_EQ(p[0].intArray()[127], 1127);
  EXPECT_EQ(p[0].intArray()[128], 1130);
  EXPECT_EQ(p[0].intArray()[129], 0);  // the spare element is never written
  EXPECT_EQ(p[1].value, 42);

  // Only two elements are sent. The others must go to 0 instead of keeping what the read before
  // left in them.
  const Bytes few = words({kME05, 0, 0, 2, 5, 6});
  ASSERT_GT(set.readCopyChunk(few.data(), static_cast<int32_t>(few.size()), 0), 0);
  EXPECT_EQ(p[0].intArray()[0], 5);
  EXPECT_EQ(p[0].intArray()[1], 6);
  EXPECT_EQ(p[0].intArray()[2], 0);
  EXPECT_EQ(p[0].intArray()[128], 0);
  EXPECT_EQ(p[1].value, 42);  // after the last word: untouched
}

TEST(ParaSetChunk, EnumerationKeepsAliasTextAndClampsValues) {
  static const char* const kAlias = "lo   hi   ";
  static const char* const kAliases[] = {kAlias, nullptr};
  ParaSet_c set(kME05, 1, 2);
  Parameter_c* p = set.getCopy(0);
  // Both tables hold entries of 5 characters, so "hi" is found as entry 1 of the aliases and sets
  // the value to 1. The parameter still answers with the text it was given, not with "High".
  declareEnum(p[0], ParamType::Enumeration, "Low  High ", 5, 0, 1, 0, kAliases);
  declareNumeric(p[1], ParamType::Integer, -10, 10, 0);
  Bytes in = words({kME05, 28, 0, 4});
  appendBytes(in, {'h', 'i', 0, 0});
  const Bytes v = words({99});
  in.insert(in.end(), v.begin(), v.end());
  ASSERT_EQ(set.readCopyChunk(in.data(), static_cast<int32_t>(in.size()), 0), static_cast<int32_t>(in.size()));
  EXPECT_EQ(p[0].value, 1);
  // The 99 in the chunk is brought down to the maximum of 10.
  EXPECT_EQ(p[1].value, 10);
  std::string s;
  set.getString(0, 0, s);
  EXPECT_EQ(s, "hi");
  // The writer writes the alias back.
  const Bytes out = writeCopy(set, 0);
  // Bytes 12 to 19 are the enumeration's field: the count word and "hi" with its padding.
  EXPECT_EQ(Bytes(out.begin() + 12, out.begin() + 20), Bytes(in.begin() + 12, in.begin() + 20));
  EXPECT_EQ(Bytes(out.begin() + 20, out.end()), words({10}));
}

// The writer gets the room its caller allocated and refuses a field that would run past it,
// as when a text or string grew on another thread after the sizing.
TEST(ParaSetChunk, WriterStopsAtCapacity) {
  static const char* const kAliases[] = {"lo   hi   ", nullptr};
  struct Case {
    const char* what;
    void (*declare)(Parameter_c&);
    void (*grow)(ParaSet_c&);  // lengthens the field after the sizing, or null
  };
  const Case cases[] = {
      {"value", [](Parameter_c& p) { declareNumeric(p, ParamType::Integer, 0, 100, 5); }, nullptr},
      {"no descriptor", [](Parameter_c& p) { p.setDesc(nullptr); }, nullptr},
      {"int array", [](Parameter_c& p) { p.initFrequencyArray(); }, nullptr},
      {"text", [](Parameter_c& p) { declareText(p, "abc"); }, [](ParaSet_c& set) { set.setText(0, 1, "abcdefghijk"); }},
      {"string",
       [](Parameter_c& p) {
         declareString(p);
         p.setStringValue("ab");
       },
       [](ParaSet_c& set) { set.setString(0, 1, "abcdef"); }},
      {"enumeration holding an alias",
       [](Parameter_c& p) {
         declareEnum(p, ParamType::Enumeration, "Low  High ", 5, 0, 1, 0, kAliases);
         // Held as "lo", the text takes 4 bytes after the count; once the value is set by number
         // the longer entry text is written and takes 8.
         p.setEnumByText("lo");
       },
       [](ParaSet_c& set) { set.setValue(0, 1, 1); }},  // the entry text "High " is longer
  };
  constexpr uint8_t kGuard = 0xAB;
  for (const Case& c : cases) {
    ParaSet_c set(kME05, 1, 2);
    declareNumeric(set.getCopy(0)[0], ParamType::Integer, 0, 100, 7);
    c.declare(set.getCopy(0)[1]);
    const int32_t size = set.copyChunkSize(0);
    ASSERT_GT(size, 16) << c.what;
    // From an exact fit down through a missing last byte and a missing last word to room for the
    // header and one value (16), for the header alone (12), for less than that, and for nothing.
    for (const int32_t capacity : {size, size - 1, size - 4, 16, 12, 11, 0, -4}) {
      Bytes b(static_cast<size_t>(size) + 16, kGuard);
      // The answer is the full size or 0, never a partial count. A refused write may already have
      // stored the fields that fitted, so the guard bytes are checked only from the capacity
      // onwards.
      EXPECT_EQ(set.writeCopyChunk(b.data(), capacity, 0), capacity >= size ? size : 0) << c.what << " " << capacity;
      const size_t end = static_cast<size_t>(capacity > 0 ? capacity : 0);
      for (size_t k = end; k < b.size(); ++k) ASSERT_EQ(b[k], kGuard) << c.what << " " << capacity << " at " << k;
    }
    if (c.grow == nullptr) continue;
    // The size taken before is now too small. The write must answer 0 for it, and sizing again
    // must give a buffer that works.
    c.grow(set);
    ASSERT_GT(set.copyChunkSize(0), size) << c.what;
    // A block of the old exact size (an overrun shows under the address sanitizer).
    std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(size)]);
    EXPECT_EQ(set.writeCopyChunk(exact.get(), size, 0), 0) << c.what;
    EXPECT_EQ(writeCopy(set, 0).size(), static_cast<size_t>(set.copyChunkSize(0))) << c.what;
  }

  // The string field alone, and a scrambled header that does not fit.
  ParaSet_c strings(kME05, 1, 1);
  declareString(strings.getCopy(0)[0]);
  strings.setString(0, 0, "abc");
  Bytes b(16, kGuard);
  // "abc" needs a length word and three character words, 16 bytes. One byte less and nothing is
  // written, not even the length. The room is given in bytes, but the answer counts words.
  EXPECT_EQ(strings.writeStringWords(b.data(), 15, strings.getCopy(0)[0]), 0);
  EXPECT_EQ(b, Bytes(16, kGuard));
  EXPECT_EQ(strings.writeStringWords(b.data(), 16, strings.getCopy(0)[0]), 4);
  EXPECT_EQ(b, words({1000003, 97, 98, 99}));
  ParaSetMCFACT_c scrambled(kME05, 1, 2);
  Bytes h(20, kGuard);
  // Two value words after the header make 20 bytes, so 19 falls one short.
  EXPECT_EQ(scrambled.writeCopyChunk(h.data(), 19, 0), 0);
  EXPECT_EQ(scrambled.writeCopyChunk(h.data(), 20, 0), 20);
}

// Every type, every copy: write, read into another copy, write again.
TEST(ParaSetChunk, RoundTripOfEveryType) {
  ParaSet_c set(kME05, 2, 12);
  Parameter_c* p = set.getCopy(0);
  declareNumeric(p[0], ParamType::Plain, -1000, 1000, 3);
  declareNumeric(p[1], ParamType::Integer, 200, 9900, 200, 2);
  declareEnum(p[2], ParamType::Enumeration, "Sine  TriangSawtoo", 6, 0, 2, 0);
  declareNumeric(p[3], ParamType::MidiChannel, 0, 16, 16);
  declareNumeric(p[4], ParamType::Note, 0, 127, 60, 0, ParaDesc_c::FlagNoteNames);
  declareNumeric(p[5], ParamType::Level, -300, 60, 0);
  declareEnum(p[6], ParamType::OnOff, "OffOn ", 3, 0, 1, 0);
  declareText(p[7], "");
  p[8].initFrequencyArray();
  p[9].initPan("Pan", 0);
  declareNumeric(p[10], ParamType::Transient, 0, 100, 5);
  declareString(p[11]);
  set.initCopies();
  set.setOrder(7);

  set.setValue(0, 0, -999);
  set.setValue(0, 1, 1234);
  set.setText(0, 2, "Sawtoo");
  set.setValue(0, 3, 9);
  set.setValue(0, 4, 127);
  set.setValue(0, 5, -123);
  set.setValue(0, 6, 1);
  set.setText(0, 7, "A free text of some length");
  // The elements run from -64000 to 64000, so negative values and the last element, index 128, are
  // covered.
  for (int j = 0; j < 129; ++j) p[8].intArray()[j] = j * 1000 - 64000;
  set.setValue(0, 9, -30);
  set.setValue(0, 10, 77);
  set.setString(0, 11, std::string("str\x80\xFF"));

  const Bytes a = writeCopy(set, 0);
  ASSERT_EQ(set.readCopyChunk(a.data(), static_cast<int32_t>(a.size()), 1), static_cast<int32_t>(a.size()));
  const Bytes b = writeCopy(set, 1);
  // Copy 0 holds 77 in the transient parameter and copy 1 holds 5 after the read, so the two
  // chunks can match only if the writer does not store that live value.
  EXPECT_EQ(a, b);
  // These parameters are plain numbers. Text, array and string are compared through the bytes
  // above, the last two also directly below.
  for (int i : {0, 1, 2, 3, 4, 5, 6, 9}) EXPECT_EQ(set.getValue(1, i), set.getValue(0, i)) << i;
  EXPECT_EQ(set.getValue(1, 10), 5);  // transient: reset, not carried
  std::string s;
  set.getString(1, 11, s);
  EXPECT_EQ(s, std::string("str\x80\xFF"));
  EXPECT_EQ(set.getCopy(1)[8].intArray()[128], 64000);
}

TEST(ParaSetChunk, RangesAndInvalidArguments) {
  ParaSet_c set(kME05, 1, 4);
  Parameter_c* p = set.getCopy(0);
  for (int i = 0; i < 4; ++i) declareNumeric(p[i], ParamType::Integer, 0, 100, i + 10);
  // First 1, last 3 and step 2 pick parameters 1 and 3, which makes 12 bytes of header and two
  // words.
  EXPECT_EQ(set.chunkSize(0, 1, 3, 2), 20);
  Bytes b(20);
  EXPECT_EQ(set.writeChunk(b.data(), 20, 0, 1, 3, 2), 20);
  EXPECT_EQ(b, words({kME05, 20, 0, 11, 13}));
  // Each of these calls breaks one rule and must answer 0: a last index of 4 where 3 is the
  // highest, a negative first index, no buffer, and a first index above the last.
  EXPECT_EQ(set.chunkSize(0, 2, 4, 1), 0);
  EXPECT_EQ(set.writeChunk(b.data(), 20, 0, -1, 2, 1), 0);
  EXPECT_EQ(set.writeChunk(nullptr, 20, 0, 0, 2, 1), 0);
  EXPECT_EQ(set.readChunk(b.data(), 20, 0, 3, 1, 1), 0);
  // Reading a range puts the words on those parameters.
  const Bytes in = words({kME05, 20, 0, 50, 60});
  EXPECT_EQ(set.readChunk(in.data(), 20, 0, 1, 3, 2), 20);
  EXPECT_EQ(set.getValue(0, 1), 50);
  EXPECT_EQ(set.getValue(0, 3), 60);
  EXPECT_EQ(set.getValue(0, 2), 12);
}

TEST(ParaSetChunk, ShortChunkLeavesLaterParametersAlone) {
  ParaSet_c set(kME05, 1, 10);
  Parameter_c* p = set.getCopy(0);
  for (int i = 0; i < 10; ++i) declareNumeric(p[i], ParamType::Integer, 0, 100, 0);
  for (int i = 0; i < 10; ++i) set.setValue(0, i, 90);
  // 36 bytes hold the header and six words. Parameters 6 to 9 have no field and keep their 90;
  // they are not set back to the default of 0.
  const Bytes in = words({kME05, 36, 0, 1, 2, 3, 4, 5, 6});
  EXPECT_EQ(set.readCopyChunk(in.data(), 36, 0), 36);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(set.getValue(0, i), i + 1);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(set.getValue(0, i), 90);
}

// A field that ends the chunk early (a text count below 4, or any count running past the
// end): the chunk ends there. Its parameter is reset, the ones before it keep what was read,
// the ones after it keep their values, and the whole byte count is answered; only the
// whole-body read reports it.
TEST(ParaSetChunk, AFieldThatEndsEarlyEndsTheChunkThere) {
  struct Case {
    const char* what;
    Bytes fieldBytes;  // the field of parameter 1 and anything after
  };
  // Each row follows the word 9 of parameter 0. Even an empty text takes a count of 4, so 0, 3 and
  // -8 cannot be counts; 12 and 7 claim more than the 4 bytes that follow.
  const std::vector<Case> cases = {
      {"text count zero", words({0, 5})},
      {"text count three", words({3, 0})},
      {"text count negative", words({-8, 0})},
      {"text runs past end", words({12, 0x41414141})},
      {"text count not word aligned past end", words({7, 0x41414141})},
  };
  for (const Case& c : cases) {
    for (bool whole : {false, true}) {
      ParaSet_c set(kME05, 1, 3);
      Parameter_c* p = set.getCopy(0);
      declareNumeric(p[0], ParamType::Integer, 0, 100, 0);
      declareText(p[1], "default");
      declareNumeric(p[2], ParamType::Integer, 0, 100, 0);
      set.setValue(0, 0, 55);
      set.setText(0, 1, "kept");
      set.setValue(0, 2, 66);
      Bytes in = words({kME05, 0, 0, 9});
      in.insert(in.end(), c.fieldBytes.begin(), c.fieldBytes.end());
      const auto n = static_cast<int32_t>(in.size());
      if (whole)
        EXPECT_FALSE(set.readCopyChunkWhole(in.data(), n, 0)) << c.what;
      else
        EXPECT_EQ(set.readCopyChunk(in.data(), n, 0), n) << c.what;
      EXPECT_EQ(set.getValue(0, 0), 9) << c.what;
      std::string s;
      set.getText(0, 1, s);
      EXPECT_EQ(s, "default") << c.what;
      EXPECT_EQ(set.getValue(0, 2), 66) << c.what;
    }
  }

  // An array (a tuning table of 129) and then a string.
  ParaSet_c arr(kME05, 1, 2);
  arr.getCopy(0)[0].initFrequencyArray();
  declareString(arr.getCopy(0)[1]);
  struct ArrayCase {
    const char* what;
    Bytes in;
    int32_t element0;  // after the read
    const char* text;  // the string after the read
  };
  // In the first two rows the array ends the chunk: it is cleared and the string after it keeps
  // "same". In the others the array gets its one element, 5, and the string ends the chunk and is
  // emptied. The length 1000005 asks for five words where one is left, and the largest int32_t
  // must not overflow the check against the end.
  const std::vector<ArrayCase> arrayCases = {
      {"array count past end", words({kME05, 0, 0, 200, 1, 2}), 0, "same"},
      {"array count negative", words({kME05, 0, 0, -1, 1}), 0, "same"},
      {"string length past end", words({kME05, 0, 0, 1, 5, 1000005, 65}), 5, ""},
      {"string length huge", words({kME05, 0, 0, 1, 5, 2147483647}), 5, ""},
      {"older string form past end", words({kME05, 0, 0, 1, 5, 12, 0}), 5, ""},
      {"older string form count zero", words({kME05, 0, 0, 1, 5, 0, 0x41414141}), 5, ""},
  };
  for (const ArrayCase& c : arrayCases) {
    // Set again for each row because the read before changed both; 3 is neither the 0 nor the 5
    // that a row expects.
    arr.getCopy(0)[0].intArray()[0] = 3;
    arr.setString(0, 1, "same");
    EXPECT_EQ(arr.readCopyChunk(c.in.data(), static_cast<int32_t>(c.in.size()), 0), static_cast<int32_t>(c.in.size()))
        << c.what;
    EXPECT_EQ(arr.getCopy(0)[0].intArray()[0], c.element0) << c.what;
    std::string s;
    arr.getString(0, 1, s);
    EXPECT_EQ(s, c.text) << c.what;
  }
  // A complete body is whole.
  const Bytes good = words({kME05, 0, 0, 1, 5, 1000001, 97});
  EXPECT_TRUE(arr.readCopyChunkWhole(good.data(), static_cast<int32_t>(good.size()), 0));
  // Header shorter than 12 bytes.
  const Bytes tiny = words({kME05, 8});
  // Without a full header nothing is read and the answer is 0, unlike a chunk that merely ends
  // early, which answers its byte count.
  EXPECT_EQ(arr.readCopyChunk(tiny.data(), 8, 0), 0);
  EXPECT_FALSE(arr.readCopyChunkWhole(tiny.data(), 8, 0));
}

TEST(ParaSetChunk, ZeroWidthArrayAndMissingDescriptorSkipWords) {
  ParaSet_c set(kME05, 1, 3);
  Parameter_c* p = set.getCopy(0);
  p[0].desc->type = ParamType::IntArray;  // declared without elements
  p[0].desc->width = 0;
  declareNumeric(p[2], ParamType::Integer, 0, 100, 0);
  p[1].setDesc(nullptr);
  // The array must pass over its count and both elements, 7 and 8, although it has no room for
  // them, and the parameter without a descriptor must pass over 1234. Otherwise 77 would not reach
  // parameter 2.
  const Bytes in = words({kME05, 0, 0, 2, 7, 8, 1234, 77});
  EXPECT_EQ(set.readCopyChunk(in.data(), static_cast<int32_t>(in.size()), 0), static_cast<int32_t>(in.size()));
  EXPECT_EQ(p[2].value, 77);
  // The header and one word for each parameter; an array without elements writes only its count.
  EXPECT_EQ(set.copyChunkSize(0), 12 + 4 + 4 + 4);
}

TEST(ParaSetChunk, ScrambledHeader) {
  ParaSetMCFACT_c set(kME05, 1, 2);
  set.setOrder(5);
  Bytes b(static_cast<size_t>(set.copyChunkSize(0)));
  EXPECT_EQ(set.writeCopyChunk(b.data(), 20, 0), 20);
  int32_t size, order;
  std::memcpy(&size, b.data() + 4, 4);
  std::memcpy(&order, b.data() + 8, 4);
  EXPECT_LT(order, 0);
  // The order is stored as its complement, 5 as -6, so an order of 0 or more gives a negative
  // word.
  EXPECT_EQ(~order, 5);
  EXPECT_NE(size, 20);
  EXPECT_EQ(unscrambleChunkSize(size), 20);
  // Bits 19..31 stay as they are; the moved bits and the mask stay below bit 19.
  for (int32_t v : {0, 20, 0x7FFFFFFF, 0x12345678, 1 << 12, 0x000FFFFF}) {
    EXPECT_EQ(unscrambleChunkSize(scrambleChunkSize(v)), v);
    EXPECT_EQ(scrambleChunkSize(v) & ~0x7FFFF, v & ~0x7FFFF);
  }
  // Bits 16..18 are only moved, never masked: a size of 0 keeps them clear.
  EXPECT_EQ(scrambleChunkSize(0) & 0x70000, 0);
}

TEST(ParaSetChunk, ScrambleIsABijectionOnItsBits) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const int32_t v = static_cast<int32_t>(rng() & 0x7FFFFFFF);
    ASSERT_EQ(unscrambleChunkSize(scrambleChunkSize(v)), v);
  }
  // All 2^16 combinations of the moved bits map to distinct words.
  std::vector<bool> seen(1u << 19, false);
  for (uint32_t low = 0; low < (1u << 19); ++low) {
    // Leaves out words with any of bits 11 to 13 set. Of the 19 low bits 16 then vary freely,
    // which gives the 2^16 combinations.
    if (low & 0x3800) continue;
    const uint32_t s = static_cast<uint32_t>(scrambleChunkSize(static_cast<int32_t>(low))) & 0x7FFFF;
    // A repeat would mean that two different sizes share one scrambled word and could not be told
    // apart again.
    ASSERT_FALSE(seen[s]);
    seen[s] = true;
  }
}

// Random and mutated chunks: the reader must stay inside its buffer (checked under the
// sanitizers) and every read must leave the set writable and consistent.
TEST(ParaSetChunkRandom, RandomAndMutatedChunks) {
  ParaSet_c set(kME05, 2, 8);
  Parameter_c* p = set.getCopy(0);
  declareNumeric(p[0], ParamType::Integer, 200, 9900, 200, 2);
  declareEnum(p[1], ParamType::Enumeration, "Sine  TriangSawtoo", 6, 0, 2, 0);
  declareText(p[2], "t");
  p[3].initFrequencyArray();
  declareString(p[4]);
  declareNumeric(p[5], ParamType::Level, -300, 60, 0);
  declareNumeric(p[6], ParamType::Transient, 0, 10, 0);
  p[7].initPan("Pan", 0);
  set.initCopies();
  set.setText(0, 2, "seed text");
  set.setString(0, 4, "seed string");
  // This valid chunk is the base for the mutated ones. Damaged input is read into copy 1, which is
  // not reset between rounds, so each read starts from whatever state the one before left.
  const Bytes good = writeCopy(set, 0);

  std::mt19937 rng(12345);
  for (int iter = 0; iter < 4000; ++iter) {
    Bytes in;
    if (iter % 2 == 0) {
      in = good;
      // Overwrites 1 to 8 bytes, and about one chunk in three is then cut to a random length,
      // which may be 0 or the full size.
      const int flips = 1 + static_cast<int>(rng() % 8);
      for (int k = 0; k < flips; ++k) in[rng() % in.size()] = static_cast<uint8_t>(rng());
      if (rng() % 3 == 0) in.resize(rng() % (in.size() + 1));
    } else {
      in.resize(rng() % 600);
      // About three bytes in four are 0, 1 or 2. Small counts then turn up far more often than in
      // even noise, and the reader gets past the first fields.
      for (auto& x : in) x = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : (rng() % 3));
    }
    // Copy into an exactly sized heap block so an overrun is caught by the sanitizers.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[in.size() + 1]);
    // An empty vector may answer a null data(), which memcpy must not be given even for 0 bytes.
    if (!in.empty()) std::memcpy(exact.get(), in.data(), in.size());
    const int32_t r = set.readCopyChunk(exact.get(), static_cast<int32_t>(in.size()), 1);
    ASSERT_TRUE(r == 0 || r == static_cast<int32_t>(in.size()));
    for (int i = 0; i < 8; ++i) {
      const Parameter_c& q = set.getCopy(1)[i];
      // These three hold content that is not a number between min and max. The others must be in
      // range after any input, since the reader clamps what it takes.
      if (q.desc->type != ParamType::String && q.desc->type != ParamType::Text && q.desc->type != ParamType::IntArray) {
        ASSERT_GE(q.value, q.desc->min);
        ASSERT_LE(q.value, q.desc->max);
      }
    }
    // Goes through writeCopy, so sizing and writing must still agree after damaged input; 12 bytes
    // is the header alone.
    const Bytes out = writeCopy(set, 1);
    ASSERT_GE(out.size(), 12u);
  }
}

}  // namespace

}  // namespace para_set_chunk_test
