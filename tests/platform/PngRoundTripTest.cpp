// Proves that libpng and zlib link and work in every build (native and both Windows
// widths): an image encoded to memory decodes to the same pixels.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace png_round_trip_test {

namespace {

// Borrows the encoded bytes. pos stays at or below data->size(), so the subtraction in
// readFromVector cannot wrap.
struct ReadCursor {
  const std::vector<std::uint8_t>* data;
  std::size_t pos;
};

void writeToVector(png_structp png, png_bytep bytes, png_size_t n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), bytes, bytes + n);
}

// Passing a null flush callback would select libpng's stdio flush, which takes the io pointer for
// a FILE*; here it is a vector.
void flushNothing(png_structp) {}

void readFromVector(png_structp png, png_bytep bytes, png_size_t n) {
  auto* in = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // Compares n with what is left instead of computing pos + n, which could overflow. png_error
  // does not return: it jumps to the setjmp in decode, so the copy below is not reached.
  if (n > in->data->size() - in->pos) {
    png_error(png, "read past the end");
  }
  std::memcpy(bytes, in->data->data() + in->pos, n);
  in->pos += n;
}

constexpr int kWidth = 17, kHeight = 5;

std::vector<std::uint8_t> makePixels() {
  std::vector<std::uint8_t> px(kWidth * kHeight * 4);
  for (std::size_t i = 0; i < px.size(); ++i) {
    // 37 is odd, so the pattern repeats only after 256 bytes: 11, 48, 85 and so on, with byte 7
    // wrapping from 270 to 14. Rows are 68 bytes apart, so neighbouring rows differ and a swapped
    // row would show.
    px[i] = static_cast<std::uint8_t>((i * 37u + 11u) & 0xffu);
  }
  return px;
}

bool encode(const std::vector<std::uint8_t>& px, std::vector<std::uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // A null info covers failure of either create call; the destroy call accepts a null png.
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Must precede the libpng calls below, since an error in them lands here a second time with a
  // nonzero result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, writeToVector, flushNothing);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) {
    png_write_row(png, px.data() + y * kWidth * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Returns false on any decoding error (including truncated input).
bool decode(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& px, png_uint_32& w,
            png_uint_32& h) {
  ReadCursor cursor{&in, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, readFromVector);
  png_read_info(png, info);
  w = png_get_image_width(png, info);
  h = png_get_image_height(png, info);
  // Runs before the allocation: the format check guarantees 4 bytes per pixel, which the row
  // offsets rely on, and the size limit keeps the buffer to 64 * 64 * 4 = 16384 bytes.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA || png_get_bit_depth(png, info) != 8 ||
      w > 64 || h > 64) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  px.assign(static_cast<std::size_t>(w) * h * 4, 0);
  for (png_uint_32 y = 0; y < h; ++y) {
    png_read_row(png, px.data() + y * w * 4, nullptr);
  }
  // Reads on to the end chunk, so damage behind the last row still fails the decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

TEST(PngRoundTrip, DecodesWhatItEncoded) {
  const auto pixels = makePixels();
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encode(pixels, file));
  const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(0, std::memcmp(file.data(), signature, 8));

  std::vector<std::uint8_t> back;
  png_uint_32 w = 0, h = 0;
  ASSERT_TRUE(decode(file, back, w, h));
  EXPECT_EQ(w, static_cast<png_uint_32>(kWidth));
  EXPECT_EQ(h, static_cast<png_uint_32>(kHeight));
  EXPECT_EQ(back, pixels);
}

TEST(PngRoundTrip, RejectsTruncatedAndCorruptedData) {
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(encode(makePixels(), file));
  std::vector<std::uint8_t> back;
  png_uint_32 w = 0, h = 0;

  std::vector<std::uint8_t> truncated(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
  EXPECT_FALSE(decode(truncated, back, w, h));

  // A flipped byte inside the compressed image data fails its chunk checksum.
  std::vector<std::uint8_t> corrupted = file;
  // The end chunk takes the last 12 bytes and the image chunk's checksum the 4 before it, so 20
  // from the end is still image data.
  corrupted[corrupted.size() - 20] ^= 0x5a;
  EXPECT_FALSE(decode(corrupted, back, w, h));
}

}  // namespace png_round_trip_test
