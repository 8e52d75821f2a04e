/*
 * Keeps the parameters of several module copies in one flat array and turns a copy into a binary
 * chunk and back. The constructor allocates parameters, shared descriptors and an index of copy
 * starts, and valid_ guards access to copies until all three exist. Copy 0 is prepared first, then
 * initCopies carries it to the others. For saving, chunkSize tells the room and writeChunk fills
 * it; both walk the same fields, so a changed field form must be changed in both and in
 * readFields. The derived class at the end alters only the header of whole-copy chunks.
 */
#include "framework/ParaSet_c.h"

#include <cstring>
#include <new>

#include "framework/PathName_c.h"
#include "framework/TextUtil.h"

// Chunk fields by parameter type (all words little-endian int32):
//   enumeration, text:  G, then G bytes of text, NUL and zero padding (G = length + 1
//                       rounded up to a multiple of 4)
//   int array:          n = element count, then n words
//   string:             1000000 + length, then one sign-extended word per character
//   transient:          nothing
//   every other type:   the value

namespace {

constexpr int kMaxChunkText = Parameter_c::kMaxText;

// Storing byte by byte gives the same layout on every host and needs no alignment of p.
void putWord(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// Each byte is widened to uint32_t before its shift, because a byte of 128 or more shifted by 24
// would not fit a signed int.
int32_t getWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// G for a text of len characters.
int32_t textFieldBytes(size_t len) {
  // The added 1 reserves room for the NUL: lengths 0 to 3 give 4 bytes, length 4 gives 8. A field
  // is therefore at least 4 bytes, and the readers treat a smaller count as invalid.
  int32_t g = static_cast<int32_t>(len) + 1;
  if (g % 4 != 0) g += 4 - g % 4;
  return g;
}

// Length of the text a type 2 or 7 field carries.
size_t chunkTextLength(const Parameter_c& p) {
  const char* buf = p.textBuffer();
  if (buf == nullptr) return 0;
  size_t len = std::strlen(buf);
  if (p.desc->type == ParamType::Enumeration) {
    const size_t w = p.desc->width > 0 ? static_cast<size_t>(p.desc->width) : 0;
    if (len > w) len = w;
  }
  // Only an overlong text is copied into a string for utf8Cut; the usual short one is measured in
  // place.
  if (len > static_cast<size_t>(kMaxChunkText)) len = utf8Cut(std::string(buf, len), kMaxChunkText);
  return len;
}

// The text a type 2 or 7 field carries.
std::string chunkText(const Parameter_c& p) {
  const char* buf = p.textBuffer();
  return buf != nullptr ? std::string(buf, chunkTextLength(p)) : std::string();
}

// A negative width counts as an empty array, so neither the size sum nor the count word goes
// negative.
int32_t arrayFieldCount(const Parameter_c& p) { return p.desc->width > 0 ? p.desc->width : 0; }

std::string stringOf(const Parameter_c& p) {
  std::string s;
  p.getString(s);
  return s;
}

// Length of a string parameter's string, without copying it (sizing only).
size_t stringLength(const Parameter_c& p) {
  const std::string* s = p.stringObject();
  return s != nullptr ? s->size() : 0;
}

// Eight characters per step, each step without a branch: strings of waves run to thousands
// of characters, and a program load writes and reads them several times.
void putCharWords(uint8_t* out, const char* text, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint8_t* o = out + 4 * k;
    const char* t = text + k;
    // The int8_t cast makes the sign extension independent of whether char is signed: the byte
    // 0xE9 becomes the word 0xFFFFFFE9.
    putWord(o, static_cast<int8_t>(t[0]));
    putWord(o + 4, static_cast<int8_t>(t[1]));
    putWord(o + 8, static_cast<int8_t>(t[2]));
    putWord(o + 12, static_cast<int8_t>(t[3]));
    putWord(o + 16, static_cast<int8_t>(t[4]));
    putWord(o + 20, static_cast<int8_t>(t[5]));
    putWord(o + 24, static_cast<int8_t>(t[6]));
    putWord(o + 28, static_cast<int8_t>(t[7]));
  }
  // Takes the rest of 0 to 7 characters: of 19 characters, the blocks above handle 16 and this
  // loop 3.
  for (; k < n; ++k) putWord(out + 4 * k, static_cast<int8_t>(text[k]));
}

// The low byte of each of n words: the character each word of a string field stands for.
void getCharWords(char* text, const uint8_t* in, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const uint8_t* w = in + 4 * k;
    char* t = text + k;
    // The low byte comes first in a little-endian word, so the three sign bytes that putCharWords
    // added are passed over.
    t[0] = static_cast<char>(w[0]);
    t[1] = static_cast<char>(w[4]);
    t[2] = static_cast<char>(w[8]);
    t[3] = static_cast<char>(w[12]);
    t[4] = static_cast<char>(w[16]);
    t[5] = static_cast<char>(w[20]);
    t[6] = static_cast<char>(w[24]);
    t[7] = static_cast<char>(w[28]);
  }
  for (; k < n; ++k) text[k] = static_cast<char>(in[4 * k]);
}

bool validRange(int first, int last, int step, int count) {
  // A valid range holds at least one parameter, and a step of at least 1 makes the loops over it
  // advance and end.
  return first >= 0 && first <= last && last < count && step >= 1;
}

// Bits 0..10 and 14..18 of the size word are permuted among themselves.
constexpr int kScrambleBits[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17, 18};
// Entry k sends bit kScrambleBits[k] to bit kScrambleBits[kScramblePerm[k]]. The table must hold
// each of 0..15 exactly once; otherwise two bits would fall on one place and the size could not be
// recovered.
constexpr int kScramblePerm[16] = {7, 12, 3, 15, 0, 9, 14, 5, 11, 2, 13, 6, 1, 10, 4, 8};
constexpr uint32_t kScrambleMask = 0x5A3Cu;

}  // namespace

// Both sizes are raised to at least 1, so the index limiting in param has an element to land on. A
// failed allocation does not throw here; it leaves valid_ false, which callers can ask for with
// isValid.
ParaSet_c::ParaSet_c(int32_t partId, int copies, int count)
    : partId_(partId), count_(count < 1 ? 1 : count), copies_(copies < 1 ? 1 : copies) {
  const size_t total = static_cast<size_t>(copies_) * static_cast<size_t>(count_);
  parameters_ = new (std::nothrow) Parameter_c[total];
  descs_ = new (std::nothrow) ParaDesc_c[static_cast<size_t>(count_)];
  if (parameters_ == nullptr || descs_ == nullptr) return;
  // During construction a virtual call does not reach a derived override, so this runs the version
  // of this class.
  buildCopyIndex();
  if (copyIndex_ == nullptr) return;
  valid_ = true;
  // Only the parameters of copy 0 get their descriptors here; initCopies later works from copy 0.
  for (int i = 0; i < count_; ++i) parameters_[i].setDesc(&descs_[i]);
}

ParaSet_c::~ParaSet_c() {
  // The parameters are released even when valid_ stayed false, because their array may exist
  // although a later allocation failed.
  if (parameters_ != nullptr) {
    const size_t total = static_cast<size_t>(copies_) * static_cast<size_t>(count_);
    for (size_t i = 0; i < total; ++i) parameters_[i].release();
  }
  delete[] parameters_;
  delete[] descs_;
  delete[] copyIndex_;
}

void ParaSet_c::buildCopyIndex() {
  // The old index is freed first, so calling this again does not leak it.
  delete[] copyIndex_;
  copyIndex_ = new (std::nothrow) Parameter_c*[static_cast<size_t>(copies_)];
  if (copyIndex_ == nullptr) return;
  // With a count of 10, copy 2 starts at element 20.
  for (int c = 0; c < copies_; ++c) copyIndex_[c] = parameters_ + static_cast<size_t>(c) * count_;
}

Parameter_c* ParaSet_c::getCopy(int copy) const {
  // copyIndex_ may be null while valid_ is false, so that check has to come before the lookup.
  if (!valid_ || copy < 0 || copy >= copies_) return nullptr;
  return copyIndex_[copy];
}

Parameter_c* ParaSet_c::param(int copy, int index) const {
  Parameter_c* base = getCopy(copy);
  if (base == nullptr) return nullptr;
  if (index < 0) index = 0;
  if (index >= count_) index = count_ - 1;
  return base + index;
}

Parameter_c* ParaSet_c::getParameter(int copy, int index) const { return param(copy, index); }

ParaDesc_c* ParaSet_c::getDesc(int index) const {
  // Descriptors belong to no copy, so only their own allocation is tested here and not valid_.
  if (descs_ == nullptr) return nullptr;
  if (index < 0) index = 0;
  if (index >= count_) index = count_ - 1;
  return &descs_[index];
}

void ParaSet_c::resetCopy(int copy) { resetCopies(copy, copy + 1); }

void ParaSet_c::resetCopies(int first, int end) {
  // These limits also catch an invalid copy from resetCopy. Copy -1 arrives as -1 and 0, first
  // ends at -1 and end at 0, and nothing is reset. A copy equal to copies_ has end pulled down to
  // first and stops as well.
  if (first < 0) first = 0;
  if (first > end - 1) first = end - 1;
  if (end < first + 1) end = first + 1;
  if (end > copies_) end = copies_;
  if (end <= 0 || first >= end || first < 0) return;
  if (!valid_) return;
  for (int c = first; c < end; ++c)
    for (int i = 0; i < count_; ++i) copyIndex_[c][i].reset();
}

void ParaSet_c::resetRange(int copy, int first, int last, int step) {
  if (parameters_ == nullptr || first < 0 || last < first || last >= count_ || step < 1) return;
  // Unlike in resetCopies, an invalid copy is moved to the nearest valid one, while a bad
  // parameter range does nothing.
  if (copy < 0) copy = 0;
  if (copy >= copies_) copy = copies_ - 1;
  if (!valid_) return;
  for (int i = first; i <= last; i += step) copyIndex_[copy][i].reset();
}

void ParaSet_c::resetAll() { resetCopies(0, copies_); }

void ParaSet_c::setOrder(int32_t order) { order_ = order; }

void ParaSet_c::initCopies() {
  if (!valid_) return;
  // Copy 0 is the source and is left out, so it must be set up before this call. With a single
  // copy the loop does nothing, yet the set still counts as initialised.
  for (int c = 1; c < copies_; ++c)
    for (int i = 0; i < count_; ++i) copyIndex_[c][i].copyFrom(copyIndex_[0][i]);
  initialised_ = true;
}

bool ParaSet_c::isInitialised() const { return initialised_; }

bool ParaSet_c::isValidCopy(int copy) const { return copy >= 0 && copy < copies_; }

void ParaSet_c::setNormalizedValue(int copy, int index, float x) {
  if (Parameter_c* p = param(copy, index)) p->setNormalized(x);
}

float ParaSet_c::getNormalizedValue(int copy, int index) const {
  const Parameter_c* p = param(copy, index);
  return p ? p->normalized.load() : 0.0f;
}

void ParaSet_c::setValue(int copy, int index, int32_t v) {
  Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  // The limits come from the parameter's own desc and not from getDesc, because a parameter may
  // use a private copy of the shared descriptor.
  if (v < p->desc->min) v = p->desc->min;
  if (v > p->desc->max) v = p->desc->max;
  p->setValue(v);
}

void ParaSet_c::setMaxValue(int copy, int index, int32_t m) {
  if (Parameter_c* p = param(copy, index)) p->setMaxOverride(m);
}

void ParaSet_c::setMinValue(int copy, int index, int32_t m) {
  if (Parameter_c* p = param(copy, index)) p->setMinOverride(m);
}

float ParaSet_c::getScaledValue(int copy, int index) const {
  const Parameter_c* p = param(copy, index);
  return p ? p->scaled.load() : 0.0f;
}

int32_t ParaSet_c::getValue(int copy, int index) const {
  const Parameter_c* p = param(copy, index);
  return p ? p->value.load() : 0;
}

void ParaSet_c::setBool(int copy, int index, bool flag) {
  Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  p->setValue(flag ? 1 : 0);
}

bool ParaSet_c::getBool(int copy, int index) const {
  const Parameter_c* p = param(copy, index);
  return p != nullptr && p->desc != nullptr && p->value != 0;
}

float ParaSet_c::getDefaultNormalized(int copy, int index) const {
  const Parameter_c* p = param(copy, index);
  return p ? p->defaultNormalized() : 0.0f;
}

int32_t ParaSet_c::findEnumValue(int copy, int index, const char* text) const {
  const Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr || text == nullptr) return 0;
  const ParaDesc_c* d = p->desc;
  if (d->type == ParamType::Plain || d->entryTexts == nullptr || d->width <= 0) return 0;
  // The entries lie side by side in one string, so the hit's offset gives the entry number. With
  // width 4, min 0 and the entries "Off On  Auto", the text "Auto" is found at offset 8 and gives
  // 8 / 4 = 2. The start of an entry is enough to match. A miss returns 0, which with min 0 is
  // also the value of the first entry.
  const char* hit = std::strstr(d->entryTexts, text);
  if (hit == nullptr) return 0;
  const long offset = hit - d->entryTexts;
  if (offset % d->width != 0) return 0;
  return d->min + static_cast<int32_t>(offset / d->width);
}

float ParaSet_c::getGain(int copy, int index) const {
  const Parameter_c* p = param(copy, index);
  return p ? p->gain.load() : 0.0f;
}

void ParaSet_c::setText(int copy, int index, const char* text) {
  Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  p->setText(text);
}

void ParaSet_c::getText(int copy, int index, std::string& out) const {
  // Emptied before the checks, so an invalid copy or another type yields an empty text. getString
  // and getUnit instead leave out as it was when the copy is invalid.
  out.clear();
  const Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  if ((p->desc->type == ParamType::Enumeration || p->desc->type == ParamType::Text) && p->textBuffer() != nullptr) {
    out = p->textBuffer();
    out.resize(utf8Cut(out, kMaxChunkText));
  }
}

void ParaSet_c::setString(int copy, int index, const std::string& s) {
  Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  // setText takes a C string, so for the other types the text ends at the first NUL inside s.
  if (p->desc->type == ParamType::String)
    p->setStringValue(s);
  else
    p->setText(s.c_str());
}

void ParaSet_c::getString(int copy, int index, std::string& out) const {
  const Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  p->getString(out);
}

void ParaSet_c::setPath(int copy, int index, const PathName_c& path) { setString(copy, index, path.text()); }

void ParaSet_c::getPath(int copy, int index, PathName_c& out) const {
  const Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr) return;
  p->getPath(out);
}

float ParaSet_c::getStep(int index, int direction) {
  Parameter_c* p = param(0, index);
  return p ? p->normalizedStep(direction) : 0.0f;
}

void ParaSet_c::getUnit(int copy, int index, std::string& out) const {
  const Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr || p->desc->unit == nullptr) return;
  out.assign(p->desc->unit, strnlen(p->desc->unit, 23));
}

void ParaSet_c::formatNormalized(int copy, int index, float x, std::string& out) const {
  const Parameter_c* p = param(copy, index);
  if (p == nullptr) return;
  // x is converted for the display only; the parameter keeps its own value.
  p->formatValue(p->normalizedToValue(x), out);
}

void ParaSet_c::getDisplayText(int copy, int index, std::string& out) const {
  const Parameter_c* p = param(copy, index);
  if (p == nullptr) return;
  p->formatValue(p->value, out);
}

void ParaSet_c::getName(int copy, int index, std::string& out) const {
  out.clear();
  const Parameter_c* p = param(copy, index);
  if (p == nullptr || p->desc == nullptr || p->desc->name == nullptr) return;
  out.assign(p->desc->name, strnlen(p->desc->name, 23));
}

// ---- chunks -------------------------------------------------------------------------

int32_t ParaSet_c::chunkSize(int copy, int first, int last, int step) const {
  if (parameters_ == nullptr || !validRange(first, last, step, count_)) return 0;
  if (copy < 0) copy = 0;
  if (copy >= copies_) copy = copies_ - 1;
  if (!valid_) return 0;
  // Starts with the three header words. A plain number and the text "Bass" give 12 + 4 + (4 + 8) =
  // 28 bytes. The sum has 64 bits so that long strings cannot wrap it.
  int64_t bytes = 12;
  for (int i = first; i <= last; i += step) {
    const Parameter_c& p = copyIndex_[copy][i];
    if (p.desc == nullptr) {
      // A parameter without a descriptor still takes one word, as in writeChunk and readFields, so
      // the fields after it keep their place.
      bytes += 4;
      continue;
    }
    switch (p.desc->type) {
      case ParamType::Enumeration:
      case ParamType::Text: bytes += 4 + textFieldBytes(chunkTextLength(p)); break;
      case ParamType::IntArray: bytes += 4 + 4 * static_cast<int64_t>(arrayFieldCount(p)); break;
      case ParamType::String: bytes += 4 + 4 * static_cast<int64_t>(stringLength(p)); break;
      case ParamType::Transient: break;
      default: bytes += 4; break;
    }
  }
  // A total that the int32 size word cannot hold is answered with 0, the same as invalid
  // arguments.
  return bytes > INT32_MAX ? 0 : static_cast<int32_t>(bytes);
}

int32_t ParaSet_c::copyChunkSize(int copy) const { return chunkSize(copy, 0, count_ - 1, 1); }

int32_t ParaSet_c::writeStringWords(void* dest, int32_t capacity, const Parameter_c& p) const {
  uint8_t* out = static_cast<uint8_t*>(dest);
  // The length word and the characters both come from this one copy, so they agree even if the
  // parameter changes meanwhile.
  const std::string s = stringOf(p);
  // Testing for 4 first keeps the subtraction from wrapping, and dividing the room avoids
  // multiplying the length. A capacity of 16 bytes takes at most (16 - 4) / 4 = 3 characters.
  if (capacity < 4 || (static_cast<uint64_t>(capacity) - 4) / 4 < s.size()) return 0;
  putWord(out, kStringMarker + static_cast<int32_t>(s.size()));
  putCharWords(out + 4, s.data(), s.size());
  // The length word makes every success at least 1, even for an empty string, which leaves 0 free
  // to mean failure.
  return static_cast<int32_t>(s.size()) + 1;
}

int32_t ParaSet_c::writeChunk(void* dest, int32_t capacity, int copy, int first, int last, int step) const {
  if (dest == nullptr || parameters_ == nullptr || !validRange(first, last, step, count_)) return 0;
  if (copy < 0) copy = 0;
  if (copy >= copies_) copy = copies_ - 1;
  if (!valid_) return 0;
  // Texts and strings can change on other threads between the caller's sizing and this
  // write, so every field is checked against the room the caller has; a capacity that fits
  // an int32 also keeps the size word from overflowing.
  if (capacity < 12) return 0;
  const uint64_t room = static_cast<uint64_t>(capacity);
  uint8_t* out = static_cast<uint8_t*>(dest);
  putWord(out, partId_);
  // order_ is -1 until setOrder is called; a negative order goes out as 0.
  putWord(out + 8, order_ < 0 ? 0 : order_);
  size_t pos = 12;
  // Each field is checked before pos moves past it, so pos never exceeds room and the subtraction
  // cannot wrap.
  const auto fits = [&](uint64_t bytes) { return bytes <= room - pos; };
  for (int i = first; i <= last; i += step) {
    const Parameter_c& p = copyIndex_[copy][i];
    if (p.desc == nullptr) {
      if (!fits(4)) return 0;
      putWord(out + pos, p.value);
      pos += 4;
      continue;
    }
    switch (p.desc->type) {
      case ParamType::Enumeration:
      case ParamType::Text: {
        // Taken once, so the size word and the bytes describe the same text.
        const std::string t = chunkText(p);
        const int32_t g = textFieldBytes(t.size());
        if (!fits(4 + static_cast<uint64_t>(g))) return 0;
        putWord(out + pos, g);
        pos += 4;
        // Clearing the field first supplies the NUL and the padding. The text is at most g - 1
        // bytes long, so at least one zero remains after the copy.
        std::memset(out + pos, 0, static_cast<size_t>(g));
        std::memcpy(out + pos, t.data(), t.size());
        pos += static_cast<size_t>(g);
        break;
      }
      case ParamType::IntArray: {
        const int32_t n = arrayFieldCount(p);
        if (!fits(4 + 4 * static_cast<uint64_t>(n))) return 0;
        putWord(out + pos, n);
        pos += 4;
        const int32_t* a = p.intArray();
        for (int32_t j = 0; j < n; ++j) {
          // The count word has already announced n elements, so those the array does not have are
          // written as 0.
          putWord(out + pos, (a != nullptr && j < p.intArrayLength()) ? a[j] : 0);
          pos += 4;
        }
        break;
      }
      case ParamType::String: {
        const int32_t words = writeStringWords(out + pos, static_cast<int32_t>(room - pos), p);
        if (words <= 0) return 0;
        pos += 4 * static_cast<size_t>(words);
        break;
      }
      case ParamType::Transient:
        break;
      default:
        if (!fits(4)) return 0;
        putWord(out + pos, p.value);
        pos += 4;
        break;
    }
  }
  // The total is known only now. A write that gave up earlier does not get here, so the size word
  // at dest is then left as it was.
  putWord(out + 4, static_cast<int32_t>(pos));
  return static_cast<int32_t>(pos);
}

int32_t ParaSet_c::writeCopyChunk(void* dest, int32_t capacity, int copy) const {
  return writeChunk(dest, capacity, copy, 0, count_ - 1, 1);
}

// Text of a G-byte field: up to its NUL, or all G bytes when there is none.
static std::string fieldText(const uint8_t* p, int32_t g) {
  const size_t n = strnlen(reinterpret_cast<const char*>(p), static_cast<size_t>(g));
  return std::string(reinterpret_cast<const char*>(p), n);
}

int32_t ParaSet_c::readStringWords(const void* src, int32_t availableWords, Parameter_c& p) const {
  const uint8_t* in = static_cast<const uint8_t*>(src);
  if (availableWords < 1) return -1;
  const int32_t n = getWord(in);
  std::string s;
  int32_t consumed;
  // The first word tells the two forms apart: 1000003 means 3 characters and 4 words consumed,
  // while 8 means 8 bytes of text and 3 words consumed.
  if (n >= kStringMarker) {
    const int32_t len = n - kStringMarker;
    if (len > availableWords - 1) return -1;
    s.resize(static_cast<size_t>(len));
    getCharWords(s.data(), in + 4, static_cast<size_t>(len));
    consumed = len + 1;
  } else {
    // Older form: a text field.
    if (n < 4 || static_cast<int64_t>(n) > 4 * static_cast<int64_t>(availableWords - 1)) return -1;
    s = fieldText(in + 4, n);
    consumed = n / 4 + 1;
  }
  // Every check lies behind us here, so a refused field has changed nothing. A parameter of
  // another type is accepted too and gets the string as text.
  if (p.desc != nullptr && p.desc->type == ParamType::String)
    p.setStringValue(s);
  else
    p.setText(s.c_str());
  return consumed;
}

int32_t ParaSet_c::readChunk(const void* src, int32_t bytes, int copy, int first, int last, int step) {
  return readFields(src, bytes, copy, first, last, step, nullptr);
}

bool ParaSet_c::readCopyChunkWhole(const void* src, int32_t bytes, int copy) {
  bool whole = false;
  // A chunk that simply stops between two fields still counts as whole; a field that is itself
  // malformed or cut short does not.
  return readFields(src, bytes, copy, 0, count_ - 1, 1, &whole) == bytes && bytes > 0 && whole;
}

int32_t ParaSet_c::readFields(const void* src, int32_t bytes, int copy, int first, int last, int step, bool* whole) {
  // Cleared before the argument checks, so a refused call also reports an incomplete chunk.
  if (whole != nullptr) *whole = false;
  if (src == nullptr || parameters_ == nullptr || !validRange(first, last, step, count_)) return 0;
  if (copy < 0) copy = 0;
  if (copy >= copies_) copy = copies_ - 1;
  if (!valid_ || bytes < 12) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(src);
  // A remainder of 1 to 3 bytes is ignored: 30 bytes make 7 words, 4 of them after the header.
  const int32_t words = bytes / 4;
  int32_t pos = 3;  // word index; the header is the caller's to check
  // A text of G < 4, or a count running past the end, ends the chunk at that parameter (after
  // its reset): the parameters before it keep what was read, the ones after it their values.
  // Older writers end their chunks so; a tail cut short loads as far as it goes.
  bool ended = false;
  for (int i = first; i <= last && pos < words && !ended; i += step) {
    Parameter_c& p = copyIndex_[copy][i];
    const int32_t left = words - pos;  // >= 1
    const uint8_t* at = in + 4 * static_cast<size_t>(pos);
    if (p.desc == nullptr) {
      // The word is skipped without being stored, which keeps pos in step with the writer.
      pos += 1;
      continue;
    }
    switch (p.desc->type) {
      case ParamType::Enumeration:
      case ParamType::Text: {
        const int32_t g = getWord(at);
        // One of the words left is the size word itself, hence left - 1. The 64-bit product cannot
        // overflow for a large word count.
        const bool valid = g >= 4 && static_cast<int64_t>(g) <= 4 * static_cast<int64_t>(left - 1);
        // An entry chosen by its text derives every form and replaces the text, as a reset
        // would; a free text keeps its value, which only the reset sets.
        if (!valid || p.desc->type != ParamType::Enumeration) p.reset();
        if (!valid) {
          ended = true;
          break;
        }
        const std::string t = fieldText(at + 4, g);
        if (p.desc->type == ParamType::Enumeration)
          p.setEnumByText(t.c_str());
        else
          p.setText(t.c_str());
        pos += 1 + g / 4;
        break;
      }
      case ParamType::String: {
        // Reset before reading, because readStringWords changes nothing when it refuses the field
        // and the parameter has to end up reset.
        p.reset();
        const int32_t used = readStringWords(at, left, p);
        if (used < 0) {
          ended = true;
          break;
        }
        pos += used;
        break;
      }
      case ParamType::IntArray: {
        const int32_t n = getWord(at);
        if (n < 0 || n > left - 1) {
          p.reset();
          ended = true;
          break;
        }
        p.setValue(p.desc->defaultValue);  // the rest of a reset; the elements follow
        int32_t* a = p.intArray();
        // The smaller of the declared width and the real length bounds the stores, so a mismatch
        // between them cannot write past the array.
        int32_t slots = p.desc->width < p.intArrayLength() ? p.desc->width : p.intArrayLength();
        if (a == nullptr) slots = 0;
        // The audio thread may read the array meanwhile (the tuning table), so each element
        // gets its final value in one store, never a zero from a reset first: surplus words
        // all land in the last element, elements without a word become 0.
        for (int32_t i = 0; i < slots; ++i) {
          // With 3 slots and the words 10 20 30 40 50, the array becomes 10, 20, 50, since the
          // last slot takes word n - 1. With only 10 20 it becomes 10, 20, 0.
          const int32_t j = i < slots - 1 ? i : n - 1;
          const int32_t v = i < n ? getWord(at + 4 * (static_cast<size_t>(j) + 1)) : 0;
          p.storeIntElement(i, v);
        }
        // Moves by the words in the chunk and not by the slots filled, so the next field is found
        // even when the two differ.
        pos += 1 + n;
        break;
      }
      case ParamType::Transient:
        // The writer emits nothing for this type, so pos stays; consuming a word here would shift
        // all later fields.
        p.reset();
        break;
      default: {
        // setValue derives every form a reset would set (a number has no buffer to reset).
        int32_t v = getWord(at);
        // A stored number outside the descriptor's range is limited, not refused, and the chunk
        // reads on.
        if (v < p.desc->min) v = p.desc->min;
        if (v > p.desc->max) v = p.desc->max;
        p.setValue(v);
        pos += 1;
        break;
      }
    }
  }
  if (whole != nullptr) *whole = !ended;
  // Also returned when a field ended the chunk early; only whole tells the difference.
  return bytes;
}

int32_t ParaSet_c::readCopyChunk(const void* src, int32_t bytes, int copy) {
  return readChunk(src, bytes, copy, 0, count_ - 1, 1);
}

// ---- scrambled header ---------------------------------------------------------------

int32_t scrambleChunkSize(int32_t size) {
  const uint32_t in = static_cast<uint32_t>(size);
  uint32_t out = in;
  // All 16 movable bits are cleared first, so the next loop only has to set those that arrive.
  // Bits 11 to 13 and 19 to 31 keep their places.
  for (int k = 0; k < 16; ++k) out &= ~(1u << kScrambleBits[k]);
  // For size 12, bit 2 moves to bit 3 and bit 3 to bit 18, giving 0x40008; the mask then turns
  // that into 0x45A34.
  for (int k = 0; k < 16; ++k)
    if (in & (1u << kScrambleBits[k])) out |= 1u << kScrambleBits[kScramblePerm[k]];
  return static_cast<int32_t>(out ^ kScrambleMask);
}

int32_t unscrambleChunkSize(int32_t scrambled) {
  // The steps are undone in reverse order: the mask comes off first, because it was applied after
  // the bits had moved.
  const uint32_t in = static_cast<uint32_t>(scrambled) ^ kScrambleMask;
  uint32_t out = in;
  for (int k = 0; k < 16; ++k) out &= ~(1u << kScrambleBits[k]);
  // Source and target bit are swapped against scrambleChunkSize, so the same tables serve both
  // ways and no inverse table has to be kept in step.
  for (int k = 0; k < 16; ++k)
    if (in & (1u << kScrambleBits[kScramblePerm[k]])) out |= 1u << kScrambleBits[k];
  return static_cast<int32_t>(out);
}

int32_t ParaSetMCFACT_c::writeCopyChunk(void* dest, int32_t capacity, int copy) const {
  // Naming the base class gets the plain chunk; an unqualified call would come back to this
  // override without end.
  const int32_t bytes = ParaSet_c::writeCopyChunk(dest, capacity, copy);
  // After a failure the header is left alone, since dest then holds no chunk.
  if (bytes <= 0) return bytes;
  uint8_t* out = static_cast<uint8_t*>(dest);
  putWord(out + 4, scrambleChunkSize(bytes));
  // The order is read back from the buffer, where a negative one has already become 0, so an unset
  // order ends up as -1. The fields stay plain, and since readChunk does not examine the header it
  // can still read this chunk.
  putWord(out + 8, ~getWord(out + 8));
  return bytes;
}
