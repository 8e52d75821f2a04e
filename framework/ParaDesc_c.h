#pragma once
#include <cstdint>

// Type code of a parameter descriptor; the code decides the display and the chunk field.
enum class ParamType : int32_t {
  Plain = 0,        // integer; also the type of a descriptor that was never declared
  Integer = 1,      // integer shown with `width` decimals
  Enumeration = 2,  // index into fixed-width entry texts; keeps the current entry text
  MidiChannel = 3,  // 0..15 = channels 1..16, 16 = all
  Note = 4,         // note number, or note * 100 + cents with 2 decimals
  Level = 5,        // steps of 0.2 dB; has a gain factor
  OnOff = 6,        // index into entry texts, no text buffer
  Text = 7,         // free text of at most 319 characters
  IntArray = 8,     // `width` int32 values
  Pan = 9,          // -100..100, left..right
  Transient = 10,   // integer that chunks do not carry
  String = 11,      // text of any length
};

// What all copies of one parameter share. Texts are static and never owned.
class ParaDesc_c {
public:
  // Display and gain flags.
  static constexpr uint32_t FlagMinusInfinity = 1u << 0;  // min displays "-oo"; a level's gain is 0 there
  static constexpr uint32_t FlagInfinity = 1u << 1;       // max displays "oo"
  static constexpr uint32_t FlagNoteNames = 1u << 2;      // a note with 0 decimals shows names
  static constexpr uint32_t FlagFileNameOnly = 1u << 3;   // text display keeps the last path component
  static constexpr uint32_t FlagNoExtension = 1u << 4;    // text display drops the extension

  ParamType type = ParamType::Plain;
  const char* name = nullptr;
  const char* unit = nullptr;
  int32_t min = 0;
  int32_t max = 0;
  int32_t defaultValue = 0;
  float curve = 0.0f;                       // 0 = straight; else the curve constant
  const char* entryTexts = nullptr;         // enum/on-off: entries of `width` chars; text: the default text
  const char* const* aliasTables = nullptr; // NULL-terminated list of tables laid out like entryTexts
  int16_t width = 0;                        // decimals; entry width; element count of an int array
  int16_t displayLength = 0;                // 0 = unlimited
  int32_t divisor = 1;                      // 10^decimals
  float scale = 1.0f;                       // 1 / 10^decimals
  uint32_t flags = 0;
  const ParaDesc_c* base = nullptr;         // the shared descriptor a private copy was made from

  // Clamps `width` to 0..8 and derives `divisor` and `scale` from it.
  void applyDecimals();

  bool isPrivateCopy() const { return base != nullptr; }
};
