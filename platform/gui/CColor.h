/*
 * A plain value type, opaque black by default, with constants for common colours.
 */
#pragma once
// An sRGB colour with alpha, one byte each.
#include <cstdint>

struct CColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  constexpr CColor() = default;
  constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
  // 0xRRGGBB, opaque.
  static constexpr CColor rgb(uint32_t v) {
    // Each cast keeps the low eight bits of its shift: 0x336699 gives 0x33, 0x66 and 0x99.
    return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  }
  constexpr bool operator==(const CColor&) const = default;
};

constexpr CColor kBlackCColor{0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255};
constexpr CColor kRedCColor{255, 0, 0};
constexpr CColor kTransparentCColor{0, 0, 0, 0};
