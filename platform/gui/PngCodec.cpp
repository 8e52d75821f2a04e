#include "platform/gui/PngCodec.h"

#include <png.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

// The path is UTF-8. Windows' narrow open would read it in the ANSI code page: a name such as
// "Ström Ωmega.png" went elsewhere or nowhere. (Kept free of the platform library: the art
// generator builds this file alone.)
std::FILE* openPath(const std::string& path, const char* mode) {
#ifdef _WIN32
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return nullptr;
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), n);
  const std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(wide.c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

struct ReadCursor {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void readBytes(png_structp png, png_bytep out, png_size_t n) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (n > c->size - c->pos) png_error(png, "truncated");
  std::memcpy(out, c->data + c->pos, n);
  c->pos += n;
}

void appendBytes(png_structp png, png_bytep bytes, png_size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), bytes, bytes + n);
}

void noFlush(png_structp) {}
void quietWarning(png_structp, png_const_charp) {}
void failError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

namespace PngCodec {

bool readSize(const uint8_t* data, size_t size, int& width, int& height) {
  width = height = 0;
  // The signature, then the IHDR chunk: length 13, type, width and height (big-endian).
  static constexpr uint8_t kIhdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  if (!data || size < 24 || png_sig_cmp(data, 0, 8) != 0 || std::memcmp(data + 8, kIhdr, 8) != 0) return false;
  auto be32 = [&](size_t at) {
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3];
  };
  const uint32_t w = be32(16), h = be32(20);
  if (w < 1 || h < 1 || w > PixelSurface::kMaxSide || h > PixelSurface::kMaxSide) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

bool decode(const uint8_t* data, size_t size, PixelSurface& out) {
  // Only what readSize can size: a bitmap takes its size from the header before it decodes,
  // so an image libpng would read past a chunk before IHDR is refused like a damaged one.
  int headerWidth = 0, headerHeight = 0;
  if (!readSize(data, size, headerWidth, headerHeight)) {
    out.resize(0, 0);
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  ReadCursor cursor{data, size, 0};
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    out.resize(0, 0);
    return false;
  }
  png_set_read_fn(png, &cursor, readBytes);
  png_set_user_limits(png, PixelSurface::kMaxSide, PixelSurface::kMaxSide);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool hasAlpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (hasTrns) png_set_tRNS_to_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // libpng writes the pixel word's bytes in memory order: B, G, R, A on a little-endian
  // machine, A, R, G, B on a big-endian one; no conversion pass afterwards.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Memory that cannot be had (a large image in a crowded 32-bit process) fails the decode.
  bool sized = false;
  try {
    sized = w == static_cast<png_uint_32>(headerWidth) && h == static_cast<png_uint_32>(headerHeight) &&
            png_get_rowbytes(png, info) == static_cast<size_t>(w) * 4 &&
            out.resizeUninitialized(static_cast<int>(w), static_cast<int>(h));
    if (sized) rows.resize(h);
  } catch (const std::bad_alloc&) {
    sized = false;
  }
  if (!sized) {
    png_destroy_read_struct(&png, &info, nullptr);
    out.resize(0, 0);
    return false;
  }
  // Decode straight into the pixel memory (left uncleared: every row is written).
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(out.data() + static_cast<size_t>(y) * w);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Only an image with alpha needs premultiplying, and only where it is partly transparent.
  if (hasAlpha) {
    uint32_t* p = out.data();
    for (size_t i = 0, n = static_cast<size_t>(w) * h; i < n; ++i) {
      const uint32_t v = p[i], a = v >> 24;
      if (a == 255) continue;
      if (a == 0) {
        p[i] = 0;
        continue;
      }
      auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
      p[i] = (a << 24) | (pm((v >> 16) & 255) << 16) | (pm((v >> 8) & 255) << 8) | pm(v & 255);
    }
  }
  return true;
}

bool encode(const PixelSurface& in, std::vector<uint8_t>& out) {
  out.clear();
  if (in.empty()) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failError, quietWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An image without any transparency goes without an alpha channel: a quarter less to inflate.
  bool opaque = true;
  for (int y = 0; y < in.height() && opaque; ++y)
    for (int x = 0; x < in.width() && opaque; ++x) opaque = in.at(x, y) >> 24 == 255;
  const size_t channels = opaque ? 3 : 4;
  std::vector<uint8_t> row(static_cast<size_t>(in.width()) * channels);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    out.clear();
    return false;
  }
  png_set_write_fn(png, &out, appendBytes, noFlush);
  png_set_IHDR(png, info, in.width(), in.height(), 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Unfiltered rows: the editor's drawn images (flat areas, hard edges) come out smaller than
  // with the adaptive filters, and they decode two times faster (no Paeth or average pass).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int y = 0; y < in.height(); ++y) {
    for (int x = 0; x < in.width(); ++x) {
      const CColor c = in.colorAt(x, y);
      uint8_t* p = &row[static_cast<size_t>(x) * channels];
      p[0] = c.red, p[1] = c.green, p[2] = c.blue;
      if (!opaque) p[3] = c.alpha;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool writeFile(const PixelSurface& in, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!encode(in, bytes)) return false;
  std::unique_ptr<FILE, int (*)(FILE*)> f(openPath(path, "wb"), std::fclose);
  return f && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
}

bool readFile(const std::string& path, PixelSurface& out) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(openPath(path, "rb"), std::fclose);
  if (!f) return false;
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) bytes.insert(bytes.end(), buf, buf + n);
  return decode(bytes.data(), bytes.size(), out);
}

}  // namespace PngCodec
