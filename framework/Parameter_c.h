#pragma once
#include <cstdint>
#include <string>

#include "framework/ParaDesc_c.h"
#include "framework/Relaxed.h"

class PathName_c;

// One copy of one parameter: the stored integer and the forms derived from it on every
// change. Owns its text/array/string buffer and, after a range override, a private copy
// of its descriptor. Every operation is a no-op (or reads 0 / empty) without a descriptor.
class Parameter_c {
public:
  static constexpr int kMaxText = 319;       // longest free text and longest display
  static constexpr int kFrequencyCount = 129;

  // The value forms are written by host and editor threads and read by the audio thread.
  Relaxed<float> scaled = 0.0f;      // value * scale: what signal code reads
  Relaxed<float> normalized = 0.0f;  // position 0..1 through the curve
  Relaxed<float> gain = 0.0f;        // 1.0233738^value for level parameters, else 0
  ParaDesc_c* desc = nullptr;
  Relaxed<int32_t> value = 0;

  Parameter_c() = default;
  Parameter_c(const Parameter_c&) = delete;
  Parameter_c& operator=(const Parameter_c&) = delete;
  virtual ~Parameter_c();
  virtual void release();                  // frees the buffer and a private descriptor
  virtual void setDesc(ParaDesc_c* d);

  // Deep copy of another parameter: value forms, descriptor (a private descriptor is
  // duplicated), and a buffer of its own with the same contents.
  void copyFrom(const Parameter_c& other);

  void setValue(int32_t v);                // unchecked; derives every form
  void setNormalized(float x);             // through the curve, limited to min..max
  int32_t normalizedToValue(float x) const;
  float defaultNormalized() const;
  float normalizedStep(int direction);
  void reset();

  void setMaxOverride(int32_t m);
  void setMinOverride(int32_t m);

  void setText(const char* text);          // enum: by entry text; text: free text; string: string
  void setEnumByText(const char* text);
  void setStringValue(const std::string& s);

  void getEntryText(std::string& out) const;
  void getString(std::string& out) const;  // text, string or entry text; "" otherwise
  void getPath(PathName_c& out) const;
  bool isInfinite() const;

  void formatValue(int32_t v, std::string& out) const;
  void formatNote(int32_t v, std::string& out) const;
  void formatLevel(int32_t v, std::string& out) const;
  void formatText(std::string& out) const;
  void formatString(std::string& out) const;

  // A module's declaration of one parameter: fills its descriptor and sets the value to the
  // default (nothing without a descriptor). A number shows `decimals` decimals; a list
  // indexes entry texts `width` characters wide (an enumeration also gets its entry buffer).
  void declareNumber(ParamType type, const char* name, const char* unit, int32_t min, int32_t max, int32_t def,
                     int decimals, float curve = 0.0f, uint32_t flags = 0, int displayLength = 0);
  void declareList(ParamType type, const char* name, const char* unit, const char* entries, int width, int32_t min,
                   int32_t max, int32_t def, const char* const* aliases = nullptr, uint32_t flags = 0);
  // One of the two by type, for declarations from a table of rows: enumerations, on/off and
  // texts keep their entries (a text's default text); every other type is a number with
  // `width` decimals.
  void declare(ParamType type, const char* name, const char* unit, int32_t min, int32_t max, int32_t def, int width,
               const char* entries, const char* const* aliases = nullptr, uint32_t flags = 0);

  // Parameter 0 of every module: "Version", 200..9900 shown with 2 decimals, default 200.
  void declareVersion() { declareNumber(ParamType::Integer, "Version", "", 200, 9900, 200, 2); }
  void initPan(const char* name, int32_t defaultValue);
  void initFrequencyArray();

  // Buffer allocation used by declarations.
  bool allocEntryBuffer();                 // enumeration: width + 2 bytes, replacing an old one
  bool allocIntArray(int count);           // int array of count zeros, replacing an old one

  // Views of the buffer (null when the parameter has none of that kind).
  const char* textBuffer() const { return text_; }       // entry text or free text
  int32_t* intArray() const { return array_; }
  int intArrayLength() const { return arrayLen_; }
  // One element in a single store: the audio thread may read the array at the same time
  // (the tuning table). Indices outside the array are ignored.
  void storeIntElement(int index, int32_t v);
  const std::string* stringObject() const { return string_; }

  ParamType type() const { return desc ? desc->type : ParamType::Plain; }

private:
  // The descriptor fields every declaration sets (desc must exist).
  void describe(ParamType type, const char* name, const char* unit, int32_t min, int32_t max, int32_t def, int width,
                float curve, int displayLength, uint32_t flags, const char* entries, const char* const* aliases);

  void setFreeText(const char* text);
  void freeBuffers();

  char* text_ = nullptr;          // enumeration entry buffer or free text (heap, NUL-terminated)
  int32_t* array_ = nullptr;      // int array
  int arrayLen_ = 0;
  std::string* string_ = nullptr; // string object
};
