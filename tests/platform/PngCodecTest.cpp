// The PNG codec against libpng's own simplified reader (a path that shares none of ours):
// every built-in image and every colour type decodes to the same premultiplied pixels; the
// header alone gives the size; what is written keeps its pixels, without an alpha channel
// when nothing is transparent.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gui/GuiResources.h"
#include "platform/gui/PngCodec.h"
#include "platform/os/Files.h"
#include "TestFolder.h"

namespace png_codec_test {

namespace {

// The straightforward result: 8-bit RGBA from libpng's simplified reader, then each pixel
// premultiplied on its own.
bool referenceDecode(const uint8_t* data, size_t size, PixelSurface& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return false;
  image.format = PNG_FORMAT_RGBA;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // 16-bit samples without gamma: as they stand
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
  out.resize(static_cast<int>(image.width), static_cast<int>(image.height));
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * out.width() + x) * 4];
      out.at(x, y) = PixelSurface::premultiply(CColor(p[0], p[1], p[2], p[3]));
    }
  return true;
}

bool samePixels(const PixelSurface& a, const PixelSurface& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), static_cast<size_t>(a.width()) * a.height() * 4) == 0;
}

void appendBytes(png_structp png, png_bytep bytes, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), bytes, bytes + n);
}

// A 13 x 7 image of a colour type, bit depth and interlace written by libpng itself, with
// every kind of alpha (none, partial, full) where the type has one.
std::vector<uint8_t> writeImage(int type, int depth, bool interlaced, bool withTrns) {
  constexpr int w = 13, h = 7;
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, appendBytes, nullptr);
  png_set_IHDR(png, info, w, h, depth, type, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (type == PNG_COLOR_TYPE_PALETTE) {
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 9), 77};
    png_set_PLTE(png, info, palette, 16);
    if (withTrns) {
      png_byte alpha[4] = {0, 128, 255, 31};
      png_set_tRNS(png, info, alpha, 4, nullptr);
    }
  } else if (withTrns && type == PNG_COLOR_TYPE_GRAY) {
    png_color_16 key{};
    key.gray = 3;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  const int channels = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_PALETTE ? 1
                       : type == PNG_COLOR_TYPE_GRAY_ALPHA                           ? 2
                       : type == PNG_COLOR_TYPE_RGB                                  ? 3
                                                                                     : 4;
  const int bytesPerSample = depth == 16 ? 2 : 1;
  std::vector<png_bytep> rows(h);
  std::vector<std::vector<uint8_t>> data(h, std::vector<uint8_t>(static_cast<size_t>(w) * channels * 2 + 8));
  for (int y = 0; y < h; ++y) {
    std::vector<uint8_t>& r = data[static_cast<size_t>(y)];
    if (depth < 8) {
      // Packed samples: values 0..(2^depth - 1), e.g. palette indices and the transparent grey 3.
      for (int x = 0; x < w; ++x) {
        const int v = (x * 5 + y * 3) % (1 << depth);
        const int bit = x * depth;
        r[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(v << (8 - depth - bit % 8));
      }
    } else {
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c) {
          int v = (x * 37 + y * 91 + c * 53) & 255;
          const bool alpha = c == channels - 1 && (type & PNG_COLOR_MASK_ALPHA);
          if (alpha) v = x % 3 == 0 ? 255 : x % 3 == 1 ? 0 : (x * 29 + y) & 255;
          if (type == PNG_COLOR_TYPE_PALETTE) v %= 16;
          // 16-bit samples v * 257: the same 8-bit value however a reader narrows them.
          for (int b = 0; b < bytesPerSample; ++b)
            r[static_cast<size_t>((x * channels + c) * bytesPerSample + b)] = static_cast<uint8_t>(v);
        }
    }
    rows[static_cast<size_t>(y)] = r.data();
  }
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

TEST(PngCodec, EveryColourTypeDecodesAsLibpngsOwnReaderDoes) {
  struct Case {
    const char* name;
    int type, depth;
    bool interlaced, trns;
  };
  const Case cases[] = {
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, false},
      {"grey 2 with a transparent grey", PNG_COLOR_TYPE_GRAY, 2, false, true},
      {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false},
      {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, false, false},
      {"palette with alpha", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"rgb", PNG_COLOR_TYPE_RGB, 8, false, false},
      {"rgb 16", PNG_COLOR_TYPE_RGB, 16, false, false},
      {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false},
      {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false},
      {"rgba interlaced", PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false},
      {"rgb interlaced", PNG_COLOR_TYPE_RGB, 8, true, false},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> file = writeImage(c.type, c.depth, c.interlaced, c.trns);
    ASSERT_FALSE(file.empty()) << c.name;
    PixelSurface ours, reference;
    ASSERT_TRUE(PngCodec::decode(file.data(), file.size(), ours)) << c.name;
    ASSERT_TRUE(referenceDecode(file.data(), file.size(), reference)) << c.name;
    EXPECT_TRUE(samePixels(ours, reference)) << c.name;
    int w = 0, h = 0;
    EXPECT_TRUE(PngCodec::readSize(file.data(), file.size(), w, h)) << c.name;
    EXPECT_EQ(w, 13) << c.name;
    EXPECT_EQ(h, 7) << c.name;
  }
}

TEST(PngCodec, EveryBuiltInImageDecodesAsLibpngsOwnReaderDoes) {
  int images = 0;
  for (int id = 1; id < 900; ++id) {
    const GuiResources::Blob b = GuiResources::png(id);
    if (!b) continue;
    PixelSurface ours, reference;
    ASSERT_TRUE(PngCodec::decode(b.data, b.size, ours)) << id;
    ASSERT_TRUE(referenceDecode(b.data, b.size, reference)) << id;
    ASSERT_TRUE(samePixels(ours, reference)) << id;
    int w = 0, h = 0;
    ASSERT_TRUE(PngCodec::readSize(b.data, b.size, w, h)) << id;
    EXPECT_EQ(w, ours.width()) << id;
    EXPECT_EQ(h, ours.height()) << id;
    ++images;
  }
  EXPECT_GT(images, 400);
}

TEST(PngCodec, TheHeaderGivesTheSizeAndAnythingElseIsRefused) {
  PixelSurface px(300, 2);
  std::vector<uint8_t> file;
  ASSERT_TRUE(PngCodec::encode(px, file));
  int w = 0, h = 0;
  ASSERT_TRUE(PngCodec::readSize(file.data(), file.size(), w, h));
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 2);
  // Cut before the height ends, another first chunk, a zero or too large side, no PNG.
  auto refused = [&](std::vector<uint8_t> bytes, const char* what) {
    w = h = -1;
    EXPECT_FALSE(PngCodec::readSize(bytes.data(), bytes.size(), w, h)) << what;
    EXPECT_EQ(w, 0) << what;
    EXPECT_EQ(h, 0) << what;
  };
  refused(std::vector<uint8_t>(file.begin(), file.begin() + 23), "cut");
  std::vector<uint8_t> other = file;
  other[12] = 'i';
  refused(other, "not IHDR first");
  std::vector<uint8_t> zero = file;
  zero[16] = zero[17] = zero[18] = zero[19] = 0;
  refused(zero, "zero width");
  std::vector<uint8_t> huge = file;
  huge[20] = 0x00, huge[21] = 0x01, huge[22] = 0x00, huge[23] = 0x01;  // 65537 rows
  refused(huge, "too tall");
  std::vector<uint8_t> notPng = file;
  notPng[1] = 'Q';
  refused(notPng, "no signature");
  EXPECT_FALSE(PngCodec::readSize(nullptr, 100, w, h));
  // An ancillary chunk ahead of the header, which libpng reads past: what readSize cannot size
  // is not decoded either (a bitmap sizes itself from the header before it decodes).
  std::vector<uint8_t> ahead(file.begin(), file.begin() + 8);
  ahead.insert(ahead.end(), file.begin() + 8, file.begin() + 33);  // IHDR: length, type, 13 bytes, CRC
  ahead[12] = 'i';
  ahead.insert(ahead.end(), file.begin() + 8, file.end());
  refused(ahead, "a chunk before IHDR");
  PixelSurface decoded(5, 5);
  EXPECT_FALSE(PngCodec::decode(ahead.data(), ahead.size(), decoded));
  EXPECT_TRUE(decoded.empty());
}

TEST(PngCodec, WritesOpaqueImagesWithoutAlphaAndKeepsEveryPixel) {
  // IHDR's colour type is byte 25 of the file: 2 RGB, 6 RGBA.
  PixelSurface opaque(5, 4);
  opaque.fill(CColor(10, 200, 30, 255));
  opaque.at(2, 1) = PixelSurface::premultiply(CColor(1, 2, 3, 255));
  PixelSurface partly = opaque;
  partly.at(4, 3) = PixelSurface::premultiply(CColor(200, 100, 50, 128));
  partly.at(0, 0) = 0;
  for (const PixelSurface* in : {&opaque, &partly}) {
    std::vector<uint8_t> file;
    ASSERT_TRUE(PngCodec::encode(*in, file));
    ASSERT_GT(file.size(), 26u);
    EXPECT_EQ(file[25], in == &opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA);
    PixelSurface back;
    ASSERT_TRUE(PngCodec::decode(file.data(), file.size(), back));
    EXPECT_TRUE(samePixels(back, *in));
  }
}

// A picture written to and read from a file whose folder and name go beyond ASCII lands under
// that name, byte for byte what encode gives. Windows opened the UTF-8 path through the ANSI
// code page: the file took another name, or none could be made.
TEST(PngCodec, FilesNamedBeyondAsciiKeepTheirNames) {
  testing_support::TestFolder dir;
  const std::string folderName = "Bilder Str\u00F6m \u03A9mega";
  ASSERT_TRUE(std::filesystem::create_directory(dir.native() / std::filesystem::path(std::u8string(
                                                    folderName.begin(), folderName.end()))));
  const std::string path = (dir / folderName) + plat::files::kSeparator + "Str\u00F6m Pad \u65E5\u672C.png";
  PixelSurface picture(3, 2);
  picture.fill(CColor(10, 200, 30, 255));
  picture.at(1, 1) = PixelSurface::premultiply(CColor(200, 100, 50, 128));
  ASSERT_TRUE(PngCodec::writeFile(picture, path));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.native() / std::filesystem::path(std::u8string(
                                                                               folderName.begin(), folderName.end())))) {
    const std::u8string name = e.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Str\u00F6m Pad \u65E5\u672C.png"});
  std::vector<uint8_t> expected, written;
  ASSERT_TRUE(PngCodec::encode(picture, expected));
  ASSERT_TRUE(plat::files::readFile(path, written, 1 << 20));
  EXPECT_EQ(written, expected);
  PixelSurface back;
  ASSERT_TRUE(PngCodec::readFile(path, back));
  EXPECT_TRUE(samePixels(back, picture));
}

}  // namespace

}  // namespace png_codec_test
