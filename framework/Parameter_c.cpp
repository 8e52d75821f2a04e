/*
 * Keeps one integer and derives from it a scaled value, a position through an exponential curve, a
 * gain for levels and the entry text of an enumeration. Positions and entry names are first turned
 * into an integer and then go through setValue, which derives these forms together. Descriptors
 * can be shared; the first range override makes a private duplicate, marked by a non-null base,
 * and that mark decides who deletes it. Declarations fill the descriptor before calling setValue,
 * because the derivation reads range, curve, scale and type from it. The format methods turn an
 * integer and the descriptor into display text.
 */
#include "framework/Parameter_c.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/PathName_c.h"
#include "framework/TextUtil.h"

namespace {

constexpr float kLevelStep = 1.0233738f;  // 30 steps double the gain

// A curve this close to 0 counts as straight: the curve formulas divide by c or by exp(c) - 1,
// which are both 0 at c = 0.
bool isCurved(float c) {
  const double d = c;
  return d > 0.01 || d < -0.01;
}

float clamp01(float n) {
  // NaN compares false with everything, so it would pass both range tests below and be returned.
  if (std::isnan(n)) return 0.0f;
  if (n < 0.0f) return 0.0f;
  if (n > 1.0f) return 1.0f;
  return n;
}

// Inverse of the exp formula in normalizedToValue. With c = 2 and n = 0.5: log(0.5 * 6.389 + 1) /
// 2 = 0.717, while 0 and 1 map to themselves. A straight curve returns n unlimited, so a value
// outside min..max gives a position outside 0..1.
float curvePosition(float n, float c) {
  if (!isCurved(c)) return n;
  n = std::log(n * (std::exp(c) - 1.0f) + 1.0f) / c;
  return clamp01(n);
}

// Power by repeated squaring: factor runs through step^1, ^2, ^4 and so on, and the set bits of
// |v| pick which ones are multiplied in. For v = -30 the bits 2, 4, 8 and 16 give step^30 = 2, and
// the negative sign turns that into 0.5.
float levelGain(int32_t v) {
  // Negated as unsigned, because -INT32_MIN does not fit an int32_t.
  uint32_t bits = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  float result = 1.0f;
  float factor = kLevelStep;
  while (bits != 0) {
    if (bits & 1u) result *= factor;
    factor *= factor;
    bits >>= 1;
  }
  return v < 0 ? 1.0f / result : result;
}

// Aligned first occurrence of text in an entry table: entry index, or -1.
int findAligned(const char* table, const char* text, int width) {
  if (table == nullptr || text == nullptr || width <= 0) return -1;
  const char* hit = std::strstr(table, text);
  if (hit == nullptr) return -1;
  const long offset = hit - table;
  // With width 4 a hit at offset 8 is entry 2, while a hit at offset 6 lies inside an entry and
  // counts as not found. The text only has to match the start of an entry, so padding after a name
  // does no harm.
  if (offset % width != 0) return -1;
  return static_cast<int>(offset / width);
}

// Takes 64 bits so that callers can add a minimum and an index without overflow before the limits
// apply.
int32_t clampRange(int64_t v, int32_t lo, int32_t hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<int32_t>(v);
}

// Entry k of a fixed-width table and its length (up to a NUL), null when the table ends
// before it: a short table is never overrun (the search stops at the table's NUL).
const char* entryText(const char* table, int width, int64_t k, size_t& length) {
  length = 0;
  if (table == nullptr || width <= 0 || k < 0) return nullptr;
  const size_t skip = static_cast<size_t>(k) * static_cast<size_t>(width);
  // With width 4, entry 2 starts at offset 8; a NUL among the first 8 characters means the table
  // ended earlier. A NUL exactly at offset 8 gives a valid pointer with length 0.
  if (skip > 0 && std::memchr(table, '\0', skip) != nullptr) return nullptr;
  // The last entry may be shorter than width, so the length stops at the NUL as well.
  length = strnlen(table + skip, static_cast<size_t>(width));
  return table + skip;
}

std::string entryAt(const char* table, int width, int64_t k) {
  size_t n = 0;
  const char* p = entryText(table, width, k, n);
  return p != nullptr ? std::string(p, n) : std::string();
}

// Path-style display transforms of the text display flags.
std::string pathDisplay(const std::string& text, uint32_t flags) {
  PathName_c path(text);
  if (flags & ParaDesc_c::FlagFileNameOnly) path = path.fileName();
  if (flags & ParaDesc_c::FlagNoExtension) path = path.withoutExtension();
  return path.text();
}

std::string printf64(const char* fmt, long long a) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a);
  return buf;
}

std::string printf64(const char* fmt, long long a, long long b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

}  // namespace

// A virtual call inside a destructor reaches this class's own release, so an override in a derived
// class does not run from here.
Parameter_c::~Parameter_c() { release(); }

void Parameter_c::freeBuffers() {
  delete[] text_;
  text_ = nullptr;
  delete[] array_;
  array_ = nullptr;
  arrayLen_ = 0;
  delete string_;
  string_ = nullptr;
}

void Parameter_c::release() {
  freeBuffers();
  // A non-null base marks a private copy made by a range override. A shared descriptor has no base
  // and stays attached after release.
  if (desc != nullptr && desc->base != nullptr) {
    delete desc;
    desc = nullptr;
  }
}

void Parameter_c::setDesc(ParaDesc_c* d) {
  // Without this test, setting the same private descriptor again would delete it and keep the
  // dangling pointer.
  if (desc == d) return;
  if (desc != nullptr && desc->base != nullptr) delete desc;  // a private copy is ours
  desc = d;
}

void Parameter_c::copyFrom(const Parameter_c& other) {
  // Must come before release, which would destroy the very contents to be copied.
  if (&other == this) return;
  release();
  scaled = other.scaled;
  normalized = other.normalized;
  gain = other.gain;
  value = other.value;
  desc = other.desc;
  if (desc != nullptr && desc->base != nullptr) {
    // A private descriptor belongs to one parameter only.
    desc = new (std::nothrow) ParaDesc_c(*other.desc);
  }
  if (other.text_ != nullptr) {
    const size_t len = std::strlen(other.text_);
    size_t cap = len + 1;
    // An enumeration buffer must hold a full entry whatever it holds now, since setValue and
    // setEnumByText write up to width characters in place. With width 8 and the text "Sine", cap
    // grows from 5 to 10.
    if (other.desc != nullptr && other.desc->type == ParamType::Enumeration &&
        cap < static_cast<size_t>(other.desc->width) + 2)
      cap = static_cast<size_t>(other.desc->width) + 2;
    text_ = new (std::nothrow) char[cap + 1];
    if (text_ != nullptr) {
      std::memset(text_, 0, cap + 1);
      std::memcpy(text_, other.text_, len);
    }
  }
  if (other.array_ != nullptr && other.arrayLen_ > 0) {
    array_ = new (std::nothrow) int32_t[other.arrayLen_];
    if (array_ != nullptr) {
      // The length is set only once the array exists, so a failed allocation leaves length 0 and
      // storeIntElement ignores every index.
      arrayLen_ = other.arrayLen_;
      std::memcpy(array_, other.array_, sizeof(int32_t) * static_cast<size_t>(arrayLen_));
    }
  }
  if (other.string_ != nullptr) string_ = new (std::nothrow) std::string(*other.string_);
}

// Stores v even outside min..max; callers that need the limits apply them first. The descriptor
// must be complete by now, and the forms have to be derived again whenever its range changes.
void Parameter_c::setValue(int32_t v) {
  if (desc == nullptr) return;
  value = v;
  // In 64 bits, because max - min can exceed the int32_t range.
  const int64_t range = static_cast<int64_t>(desc->max) - desc->min;
  float n = 0.0f;
  // With an empty range the position stays 0 instead of dividing by zero.
  if (range >= 1) n = static_cast<float>(static_cast<int64_t>(v) - desc->min) / static_cast<float>(range);
  normalized = curvePosition(n, desc->curve);
  scaled = static_cast<float>(v) * desc->scale;
  // The minimum of a level flagged as minus infinity is true silence, gain 0, not the small gain
  // its number would give.
  if (desc->type == ParamType::Level &&
      !(v == desc->min && (desc->flags & ParaDesc_c::FlagMinusInfinity)))
    gain = levelGain(v);
  else
    gain = 0.0f;
  // An out-of-range value leaves the old entry text in place, as there is no entry for it.
  if (desc->type == ParamType::Enumeration && text_ != nullptr && v >= desc->min && v <= desc->max) {
    size_t n = 0;
    const char* e = entryText(desc->entryTexts, desc->width, static_cast<int64_t>(v) - desc->min, n);
    // memmove, so the copy stays right even where a list and this buffer overlap.
    if (e != nullptr) std::memmove(text_, e, n);
    // The buffer has width + 2 bytes and n is at most width, so the terminator fits. A missing
    // entry has n = 0 and empties the text.
    text_[n] = '\0';
  }
}

int32_t Parameter_c::normalizedToValue(float x) const {
  if (desc == nullptr) return 0;
  x = clamp01(x);
  const float c = desc->curve;
  // Undoes curvePosition: with c = 2, position 0.5 becomes 1.718 / 6.389 = 0.269 of the range.
  if (isCurved(c)) x = (std::exp(c * x) - 1.0f) / (std::exp(c) - 1.0f);
  if (desc->min >= desc->max) return desc->min;
  const float span = static_cast<float>(static_cast<int64_t>(desc->max) - desc->min);
  // The cast below truncates toward zero, so 0.1 is added to keep a result like 2.9999998 from
  // dropping to 2. For negative numbers the offset has to point the other way: range -10..10 at x
  // = 0.25 gives 5 + 0.1 - 10 = -4.9, then -5.1, which truncates to -5.
  float t = span * x + 0.1f + static_cast<float>(desc->min);
  if (t < 0.0f) t = t - 0.2f;
  // A very large curve makes exp overflow and divides infinity by infinity. Casting NaN or an
  // out-of-range float to an integer is undefined, hence the tests before the cast.
  if (std::isnan(t)) return desc->min;
  if (t >= 2147483520.0f) return INT32_MAX;  // beyond int range: saturate
  if (t <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(t);
}

void Parameter_c::setNormalized(float x) {
  if (desc == nullptr) return;
  // The float arithmetic can land beyond the ends of a wide range, so the integer is limited again
  // before setValue, which does not check.
  setValue(clampRange(normalizedToValue(x), desc->min, desc->max));
}

float Parameter_c::defaultNormalized() const {
  if (desc == nullptr) return 0.0f;
  // Used when the range is empty and there is nothing to divide by.
  float n = 0.5f;
  if (desc->min < desc->max)
    n = static_cast<float>(static_cast<int64_t>(desc->defaultValue) - desc->min) /
        static_cast<float>(static_cast<int64_t>(desc->max) - desc->min);
  return curvePosition(n, desc->curve);
}

// Measures the distance to a neighbouring value by really setting that neighbour, reading the new
// position and setting v back. For 0..100 without a curve at 40, the positions 0.40 and 0.39 give
// 0.01, returned as 0.01001. Through a curve the result depends on the current value.
float Parameter_c::normalizedStep(int direction) {
  if (desc == nullptr) return 0.0f;
  const int32_t v = value;
  const float n = normalized;
  float step;
  // At the minimum the neighbour below would be out of range, so the step is measured upward.
  if (v == desc->min) {
    setValue(v + 1);
    step = normalized - n;
  } else {
    setValue(v - 1);
    step = n - normalized;
  }
  // Slightly enlarged, so that rounding does not leave a position plus one step just short of the
  // neighbour.
  step = step * 1.001f;
  setValue(v);
  return direction <= 0 ? -step : step;
}

void Parameter_c::reset() {
  if (desc == nullptr) return;
  setValue(desc->defaultValue);
  switch (desc->type) {
    case ParamType::Text:
      // For a Text parameter entryTexts holds the default text. A parameter that has no text
      // buffer yet does not get one here.
      if (text_ != nullptr) setFreeText(desc->entryTexts != nullptr ? desc->entryTexts : "");
      break;
    case ParamType::IntArray:
      if (array_ != nullptr) {
        // Limited by both lengths. A frequency array has width 129 and 130 elements, so elements 0
        // to 128 are zeroed and the last one keeps its value.
        const int n = desc->width < arrayLen_ ? desc->width : arrayLen_;
        for (int i = 0; i < n; ++i) storeIntElement(i, 0);
      }
      break;
    case ParamType::String:
      if (string_ != nullptr) string_->clear();
      break;
    default:
      break;
  }
}

void Parameter_c::storeIntElement(int index, int32_t v) {
  if (array_ == nullptr || index < 0 || index >= arrayLen_) return;
  // Relaxed order makes each element whole but says nothing about the order between elements: a
  // reader may see new and old elements side by side during a reset.
  std::atomic_ref<int32_t>(array_[index]).store(v, std::memory_order_relaxed);
}

// Gives this parameter its own maximum without touching others on the same descriptor. An m below
// the minimum is refused, so the range cannot become reversed; an m above the old maximum widens
// it.
void Parameter_c::setMaxOverride(int32_t m) {
  if (desc == nullptr) return;
  if (m == desc->max || m < desc->min) return;
  // Only the first override duplicates; later ones, for either end, change the same private copy.
  // Base keeps the shared descriptor reachable for setEnumByText.
  if (desc->base == nullptr) {
    ParaDesc_c* own = new (std::nothrow) ParaDesc_c(*desc);
    if (own == nullptr) return;
    own->base = desc;
    desc = own;
  }
  desc->max = m;
  if (desc->defaultValue > m) desc->defaultValue = m;
  // Runs even when the value itself stays, because the position depends on the maximum.
  setValue(value.load() < m ? value.load() : m);
}

void Parameter_c::setMinOverride(int32_t m) {
  if (desc == nullptr) return;
  if (m == desc->min || m > desc->max) return;
  const bool isEnum = desc->type == ParamType::Enumeration;
  // An enumeration's minimum can only rise: lowering it would move the entry pointer back, ahead
  // of the first entry.
  if (isEnum && m < desc->min) return;
  if (desc->base == nullptr) {
    ParaDesc_c* own = new (std::nothrow) ParaDesc_c(*desc);
    if (own == nullptr) return;
    own->base = desc;
    desc = own;
  }
  // Has to happen before min changes, since the distance is counted from the old minimum. With
  // width 8, going from 0 to 2 moves the pointer by 16 characters, and the old entry 2 becomes
  // entry 0.
  if (isEnum && desc->entryTexts != nullptr && desc->width > 0) {
    // Keep entry k matching value min + k: skip the entries below the new minimum.
    desc->entryTexts += static_cast<int64_t>(desc->width) * (static_cast<int64_t>(m) - desc->min);
  }
  desc->min = m;
  if (desc->defaultValue < m) desc->defaultValue = m;
  setValue(value.load() > m ? value.load() : m);
}

void Parameter_c::setFreeText(const char* text) {
  if (text == nullptr) return;
  size_t n = std::strlen(text);
  // The capacity is not stored, but a current text at least as long proves there is room. Copying
  // n + 1 bytes brings the terminator along. After a shorter text, a longer one allocates again.
  if (text_ != nullptr && std::strlen(text_) >= n) {
    std::memcpy(text_, text, n + 1);
    return;
  }
  // Cut where a character ends: a partial one makes the whole text unconvertible for the system.
  if (n > static_cast<size_t>(kMaxText)) n = utf8Cut(std::string(text, kMaxText + 1), kMaxText);
  // Two extra bytes for the two terminators written below. If this fails, the old text is gone as
  // well and the parameter has no text.
  char* fresh = new (std::nothrow) char[n + 2];
  delete[] text_;
  text_ = fresh;
  if (text_ == nullptr) return;
  std::memcpy(text_, text, n);
  text_[n] = '\0';
  text_[n + 1] = '\0';
}

void Parameter_c::setText(const char* text) {
  if (desc == nullptr || text == nullptr) return;
  switch (desc->type) {
    case ParamType::Enumeration: setEnumByText(text); break;
    case ParamType::Text: setFreeText(text); break;
    case ParamType::String: setStringValue(text); break;
    // An on/off parameter ends up here too: it has entry texts, but it is not set by name.
    default: break;
  }
}

void Parameter_c::setEnumByText(const char* text) {
  // Looks the name up in the entry texts, then in the alias tables, and falls back to the default
  // value when neither knows it. The number comes from the table position, while the text buffer
  // keeps the name as given.
  if (desc == nullptr || text == nullptr || desc->type == ParamType::Plain) return;
  const int width = desc->width;
  // A name longer than the entries is looked up as it is kept (its first `width` characters):
  // what a save writes back must load as the same entry.
  char kept[kMaxText + 1];
  if (width > 0 && width <= kMaxText) {
    const size_t n = strnlen(text, static_cast<size_t>(width));
    if (text[n] != '\0') {
      std::memcpy(kept, text, n);
      kept[n] = '\0';
      text = kept;
    }
  }
  int64_t v;
  int k = findAligned(desc->entryTexts, text, width);
  // A raised minimum moves only this copy's entry texts; the alias tables still start at
  // the shared descriptor's minimum, so their hits count from there.
  int32_t first = desc->min;
  if (k < 0 && desc->aliasTables != nullptr) {
    // The alias list ends with a null pointer, and the first table with a hit wins.
    for (const char* const* t = desc->aliasTables; *t != nullptr && k < 0; ++t)
      k = findAligned(*t, text, width);
    // Shared minimum 0, raised minimum 2: value 3 is index 1 in the moved entry texts (2 + 1) but
    // index 3 in an alias table (0 + 3).
    if (desc->base != nullptr) first = desc->base->min;
  }
  if (k >= 0)
    v = static_cast<int64_t>(first) + k;
  else
    v = desc->defaultValue;
  // An alias can name an entry below a raised minimum, and this limits it to the range.
  setValue(clampRange(v, desc->min, desc->max));
  if (text_ != nullptr && width > 0) {
    // The given text stays, so an alias or unknown name is written back unchanged.
    const size_t n = strnlen(text, static_cast<size_t>(width));
    // Must follow setValue, which has just written the entry's own text into this buffer.
    std::memcpy(text_, text, n);
    text_[n] = '\0';
  }
}

void Parameter_c::setStringValue(const std::string& s) {
  if (desc == nullptr) return;
  // Copied before the old string is deleted, so s may refer to the string this parameter holds.
  std::string* fresh = new (std::nothrow) std::string(s);
  delete string_;
  string_ = fresh;
}

void Parameter_c::getEntryText(std::string& out) const {
  out.clear();
  if (desc == nullptr || desc->type == ParamType::Plain || text_ == nullptr || desc->width <= 0) return;
  // Returns what the buffer holds, which may be an alias or an unknown name and not the entry of
  // the current value.
  out.assign(text_, strnlen(text_, static_cast<size_t>(desc->width)));
}

void Parameter_c::getString(std::string& out) const {
  out.clear();
  if (desc == nullptr) return;
  switch (desc->type) {
    case ParamType::Text:
      if (text_ != nullptr) out = text_;
      break;
    case ParamType::String:
      if (string_ != nullptr) out = *string_;
      break;
    case ParamType::Enumeration:
      getEntryText(out);
      break;
    default:
      break;
  }
}

void Parameter_c::getPath(PathName_c& out) const {
  std::string s;
  getString(s);
  out = PathName_c::fromStored(s);
}

bool Parameter_c::isInfinite() const {
  if (desc == nullptr) return false;
  return ((desc->flags & ParaDesc_c::FlagInfinity) && value == desc->max) ||
         ((desc->flags & ParaDesc_c::FlagMinusInfinity) && value == desc->min);
}

// Reads desc without a test, as formatLevel, formatText and formatString do; formatValue checks it
// before calling them. A width other than 0 or 2 leaves "Error!" in out.
void Parameter_c::formatNote(int32_t v, std::string& out) const {
  out = "Error!";
  if (desc->divisor == 0) return;
  // One past the highest note, 127, stands for all notes and is tested before any division.
  if (v == 128) {
    out = "all";
    return;
  }
  static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // With divisor 100 and width 2, 6950 splits into note 69 and remainder 50: index 9 is A, octave
  // 69 / 12 - 2 = 3, shown as "A3 50c".
  const int64_t q = static_cast<int64_t>(v) / desc->divisor;
  const int64_t r = static_cast<int64_t>(v) % desc->divisor;
  int64_t idx = q % 12;
  // The remainder of a negative number is negative and would index before the name table.
  if (idx < 0) idx = 0;
  const long long octave = q / 12 - 2;
  char buf[64];
  if (desc->width == 0) {
    if (desc->flags & ParaDesc_c::FlagNoteNames)
      std::snprintf(buf, sizeof buf, "%s%lld", kNames[idx], octave);
    else
      std::snprintf(buf, sizeof buf, "%d", v);
    out = buf;
  } else if (desc->width == 2) {
    std::snprintf(buf, sizeof buf, "%s%lld %02lld", kNames[idx], octave, static_cast<long long>(r));
    out = buf;
    out += 'c';
  }
}

void Parameter_c::formatLevel(int32_t v, std::string& out) const {
  if ((desc->flags & ParaDesc_c::FlagMinusInfinity) && v == desc->min) {
    out = "-oo";
    return;
  }
  // One unit is a fifth, shown in steps of 0.2: 12 gives "2.4", and 30, where levelGain doubles,
  // gives "6.0". The minus sign is written by hand because -3 / 5 is 0 and would lose it; -3 gives
  // "-0.6". From -50 down the decimal is dropped, so -52 gives "-10".
  const int64_t w = v;
  if (w <= -50)
    out = printf64("-%lld", -w / 5);
  else if (w < 0)
    out = printf64("-%lld.%lld", (-w) / 5, ((-w) % 5) * 2);
  else
    out = printf64("%lld.%lld", w / 5, (w % 5) * 2);
}

void Parameter_c::formatText(std::string& out) const {
  out = text_ != nullptr ? std::string(text_) : std::string();
  if (desc->flags & (ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension)) out = pathDisplay(out, desc->flags);
}

void Parameter_c::formatString(std::string& out) const {
  out = string_ != nullptr ? *string_ : std::string();
  if (desc->flags & (ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension)) out = pathDisplay(out, desc->flags);
}

void Parameter_c::formatValue(int32_t v, std::string& out) const {
  // Stays as the result wherever a check below returns early.
  out = "Error!";
  if (desc == nullptr || desc->width < 0) return;
  const uint32_t flags = desc->flags;
  const int64_t w = v;
  switch (desc->type) {
    case ParamType::Enumeration:
    case ParamType::OnOff: {
      if (desc->entryTexts == nullptr) return;
      // The value is limited first, so that entryAt gets an index from 0 to max - min.
      const int32_t c = clampRange(w, desc->min, desc->max);
      if ((flags & ParaDesc_c::FlagInfinity) && c == desc->max)
        out = "oo";
      else if ((flags & ParaDesc_c::FlagMinusInfinity) && c == desc->min)
        out = "-oo";
      else
        out = entryAt(desc->entryTexts, desc->width, static_cast<int64_t>(c) - desc->min);
      break;
    }
    case ParamType::MidiChannel:
      // Channels are stored from 0 and shown from 1: 0 gives "01", 15 gives "16", and 16 means
      // all.
      out = v == 16 ? std::string("all") : printf64("%02lld", w + 1);
      break;
    case ParamType::Note:
      formatNote(v, out);
      break;
    case ParamType::Level:
      formatLevel(v, out);
      break;
    case ParamType::Text:
      formatText(out);
      break;
    case ParamType::Pan:
      if (w < 0)
        out = printf64("%lld%% L", -w);
      else if (w == 0)
        out = "< C >";
      else
        out = printf64("  %lld%% R", w);
      break;
    case ParamType::String:
      formatString(out);
      break;
    default: {
      if ((flags & ParaDesc_c::FlagInfinity) && v == desc->max) {
        out = "oo";
        break;
      }
      if ((flags & ParaDesc_c::FlagMinusInfinity) && v == desc->min) {
        out = "-oo";
        break;
      }
      if (desc->width == 0) {
        // Above 1000 a point separates the thousands: 1500 gives "1.500", while exactly 1000 stays
        // "1000".
        out = w > 1000 ? printf64("%lld.%03lld", w / 1000, w % 1000) : printf64("%lld", w);
      } else if (desc->width == 2 && desc->unit != nullptr && desc->unit[0] == '%') {
        out = printf64("%lld", w);
      } else {
        if (desc->divisor <= 0) return;
        // With divisor 100 and width 2, -1234 splits into -12 and -34 and is shown as "-12.34".
        // The sign follows the remainder: for -34 the quotient is 0 and carries none, yet the
        // result must read "-0.34". At -1200 the remainder is 0 and the quotient prints its own
        // sign.
        const int64_t q = w / desc->divisor;
        const int64_t r = w % desc->divisor;
        char fmt[32];
        char buf[64];
        if (r < 0) {
          // The format is built first, since the number of decimals varies: width 2 produces
          // "-%lld.%02lld".
          std::snprintf(fmt, sizeof fmt, "-%%lld.%%0%dlld", static_cast<int>(desc->width));
          std::snprintf(buf, sizeof buf, fmt, static_cast<long long>(-q), static_cast<long long>(-r));
        } else {
          std::snprintf(fmt, sizeof fmt, "%%lld.%%0%dlld", static_cast<int>(desc->width));
          std::snprintf(buf, sizeof buf, fmt, static_cast<long long>(q), static_cast<long long>(r));
        }
        out = buf;
      }
      if (desc->displayLength > 0) {
        size_t keep = static_cast<size_t>(desc->displayLength);
        // The minus sign does not use up display length: length 4 turns "12.34" into "12.3" and
        // "-12.34" into "-12.3".
        if (!out.empty() && out[0] == '-') ++keep;
        if (out.size() > keep) out.resize(keep);
      }
      break;
    }
  }
  // The limit counts bytes, so the cut is moved to the end of a whole character.
  out.resize(utf8Cut(out, kMaxText));
}

// The value starts at the centre, position 100 / 200 = 0.5, whatever def is; def takes effect on
// reset. Flags and entry tables keep what the descriptor held before.
void Parameter_c::initPan(const char* paramName, int32_t def) {
  if (desc == nullptr) return;
  desc->type = ParamType::Pan;
  desc->name = paramName;
  desc->min = -100;
  desc->max = 100;
  desc->defaultValue = def;
  desc->unit = "";
  desc->width = 2;
  desc->curve = 0.0f;
  desc->displayLength = 0;
  desc->applyDecimals();
  // Every derived form with it: a bare value of 0 would leave the position at the far left.
  setValue(0);
}

// Leaves divisor and scale alone, because width means decimals for numbers and entry length for
// lists. Callers settle both before they call setValue.
void Parameter_c::describe(ParamType type, const char* name, const char* unit, int32_t min, int32_t max, int32_t def,
                           int width, float curve, int displayLength, uint32_t flags, const char* entries,
                           const char* const* aliases) {
  ParaDesc_c& d = *desc;
  d.type = type;
  d.name = name;
  d.unit = unit;
  d.min = min;
  d.max = max;
  d.defaultValue = def;
  d.width = static_cast<int16_t>(width);
  d.curve = curve;
  d.displayLength = static_cast<int16_t>(displayLength);
  d.flags = flags;
  d.entryTexts = entries;
  d.aliasTables = aliases;
}

void Parameter_c::declareNumber(ParamType type, const char* name, const char* unit, int32_t min, int32_t max,
                                int32_t def, int decimals, float curve, uint32_t flags, int displayLength) {
  if (desc == nullptr) return;
  describe(type, name, unit, min, max, def, decimals, curve, displayLength, flags, nullptr, nullptr);
  // Comes before setValue, which multiplies by the descriptor's scale.
  desc->applyDecimals();
  setValue(def);
}

void Parameter_c::declareList(ParamType type, const char* name, const char* unit, const char* entries, int width,
                              int32_t min, int32_t max, int32_t def, const char* const* aliases, uint32_t flags) {
  if (desc == nullptr) return;
  // width is the entry width here, not decimals
  describe(type, name, unit, min, max, def, width, 0.0f, 0, flags, entries, aliases);
  ParaDesc_c& d = *desc;
  d.divisor = 1;
  d.scale = 1.0f;
  // The buffer has to exist before setValue, which copies the default's entry into it. A Text
  // parameter gets no buffer here; its first setText creates one.
  if (type == ParamType::Enumeration) allocEntryBuffer();
  setValue(def);
}

void Parameter_c::declare(ParamType type, const char* name, const char* unit, int32_t min, int32_t max, int32_t def,
                          int width, const char* entries, const char* const* aliases, uint32_t flags) {
  // Other types drop entries and aliases, and their width is taken as the number of decimals.
  if (type == ParamType::Enumeration || type == ParamType::OnOff || type == ParamType::Text)
    declareList(type, name, unit, entries, width, min, max, def, aliases, flags);
  else
    declareNumber(type, name, unit, min, max, def, width, 0.0f, flags);
}

bool Parameter_c::allocEntryBuffer() {
  if (desc == nullptr) return false;
  delete[] text_;
  const size_t n = static_cast<size_t>(desc->width > 0 ? desc->width : 0) + 2;
  text_ = new (std::nothrow) char[n];
  if (text_ == nullptr) return false;
  std::memset(text_, 0, n);
  return true;
}

bool Parameter_c::allocIntArray(int count) {
  delete[] array_;
  array_ = nullptr;
  arrayLen_ = 0;
  if (count <= 0) return false;
  // The trailing parentheses zero the elements. Pointer and length were cleared first, so a
  // failure leaves a parameter without an array.
  array_ = new (std::nothrow) int32_t[static_cast<size_t>(count)]();
  if (array_ == nullptr) return false;
  arrayLen_ = count;
  return true;
}

void Parameter_c::initFrequencyArray() {
  if (desc == nullptr) return;
  desc->type = ParamType::IntArray;
  desc->name = "Frequencies";
  desc->unit = "";
  desc->min = desc->max = desc->defaultValue = 0;
  desc->width = kFrequencyCount;
  value = 0;
  // One element more than width, which is the count that reset goes by.
  allocIntArray(kFrequencyCount + 1);
}
