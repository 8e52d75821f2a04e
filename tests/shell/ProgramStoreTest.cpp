// The packed form of program stores: a store packed again comes out the same without being
// packed again, and every other store gets exactly the packer's bytes.
#include "shell/ProgramStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace program_store_test {

namespace {

using Bytes = std::vector<uint8_t>;

// A store-like stream: small words, runs of zeros, a little text.
Bytes storeBytes(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = (i % 4 == 0 || rng() % 5 == 0) ? static_cast<uint8_t>(rng() % 7) : 0;
  return b;
}

Bytes encoded(ProgramCodec& codec, const Bytes& store, const uint8_t** at = nullptr) {
  const uint8_t* out = nullptr;
  const int32_t n = codec.encode(store.data(), static_cast<int32_t>(store.size()), &out);
  if (at != nullptr) *at = out;
  return n > 0 && out != nullptr ? Bytes(out, out + n) : Bytes{};
}

// What a codec that never packed before makes of the store.
Bytes freshlyEncoded(const Bytes& store) {
  ProgramCodec codec;
  return encoded(codec, store);
}

TEST(ProgramCodec, AStorePackedAgainIsHandedOutWithoutPackingAndUnchanged) {
  const Bytes a = storeBytes(1, 38000);
  Bytes b = a;
  b[20000] ^= 1;  // same size, one bit apart
  const Bytes c = storeBytes(2, 3000);
  const Bytes packedA = freshlyEncoded(a), packedB = freshlyEncoded(b), packedC = freshlyEncoded(c);
  ASSERT_FALSE(packedA.empty());
  ASSERT_NE(packedA, packedB);

  ProgramCodec codec;
  const uint8_t* first = nullptr;
  const uint8_t* again = nullptr;
  EXPECT_EQ(encoded(codec, a, &first), packedA);
  // The same bytes from another buffer: the result the packer made last time, in place.
  const Bytes copyOfA = a;
  EXPECT_EQ(encoded(codec, copyOfA, &again), packedA);
  EXPECT_EQ(again, first);
  // A host that wrote into what it was given gets the program again.
  const_cast<uint8_t*>(again)[5] ^= 0xFF;
  EXPECT_EQ(encoded(codec, a), packedA);
  // Any other store is packed afresh: one bit apart, another size, and back.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(encoded(codec, b), packedB);
    EXPECT_EQ(encoded(codec, c), packedC);
    EXPECT_EQ(encoded(codec, a), packedA);
  }
  // The packed form of the last result, packed in turn (its buffer is the store).
  const uint8_t* last = nullptr;
  const Bytes packedAgain = encoded(codec, packedA, &last);
  EXPECT_EQ(packedAgain, freshlyEncoded(packedA));
  const Bytes feedBack(last, last + packedAgain.size());
  const uint8_t* from = last;
  const uint8_t* out = nullptr;
  const int32_t n = codec.encode(from, static_cast<int32_t>(feedBack.size()), &out);
  ASSERT_GT(n, 0);
  EXPECT_EQ(Bytes(out, out + n), freshlyEncoded(feedBack));
  // Decoding in between leaves the kept result alone.
  const uint8_t* store = nullptr;
  ASSERT_EQ(codec.decode(packedC.data(), static_cast<int32_t>(packedC.size()), &store), static_cast<int32_t>(c.size()));
  EXPECT_EQ(Bytes(store, store + c.size()), c);
  EXPECT_EQ(encoded(codec, feedBack), freshlyEncoded(feedBack));
}

}  // namespace

}  // namespace program_store_test
