#pragma once
#include <cstdint>
#include <string>

#include "framework/ParaDesc_c.h"
#include "framework/Parameter_c.h"

class PathName_c;

// The parameters of one module class times a number of copies. All copies share one
// descriptor per parameter; each copy owns its values and buffers. Parameter i of copy c
// is element c * count + i. Accessors take (copy, index): a copy outside the set makes
// setters do nothing and getters return a neutral value; the index is limited to
// 0..count-1.
//
// Chunk layout (little-endian int32 words): part id, total byte size, order, then one
// field per parameter by type (see ParaSet_c.cpp).
class ParaSet_c {
public:
  static constexpr int32_t kStringMarker = 1000000;  // string field: 1000000 + length

  ParaSet_c(int32_t partId, int copies, int count);
  ParaSet_c(const ParaSet_c&) = delete;
  ParaSet_c& operator=(const ParaSet_c&) = delete;
  virtual ~ParaSet_c();

  virtual void resetCopy(int copy);
  virtual void resetCopies(int first, int end);
  virtual void resetRange(int copy, int first, int last, int step);
  virtual void resetAll();
  virtual void setOrder(int32_t order);
  virtual void initCopies();
  virtual bool isInitialised() const;
  virtual bool isValidCopy(int copy) const;
  virtual void setNormalizedValue(int copy, int index, float x);
  virtual float getNormalizedValue(int copy, int index) const;
  virtual void setValue(int copy, int index, int32_t v);       // limited to min..max
  virtual void setMaxValue(int copy, int index, int32_t m);
  virtual void setMinValue(int copy, int index, int32_t m);
  virtual float getScaledValue(int copy, int index) const;
  virtual int32_t getValue(int copy, int index) const;
  virtual void setBool(int copy, int index, bool flag);
  virtual bool getBool(int copy, int index) const;
  virtual float getDefaultNormalized(int copy, int index) const;
  virtual int32_t findEnumValue(int copy, int index, const char* text) const;
  virtual float getGain(int copy, int index) const;
  virtual void setText(int copy, int index, const char* text);
  virtual void getText(int copy, int index, std::string& out) const;  // types 2 and 7 only
  virtual void setString(int copy, int index, const std::string& s);
  virtual void getString(int copy, int index, std::string& out) const;
  void setPath(int copy, int index, const PathName_c& path);
  void getPath(int copy, int index, PathName_c& out) const;
  virtual float getStep(int index, int direction);             // always measured on copy 0
  virtual void getUnit(int copy, int index, std::string& out) const;   // at most 23 chars
  virtual void formatNormalized(int copy, int index, float x, std::string& out) const;
  virtual void getDisplayText(int copy, int index, std::string& out) const;
  virtual void getName(int copy, int index, std::string& out) const;   // at most 23 chars
  virtual Parameter_c* getCopy(int copy) const;                // first parameter of the copy

  // Chunks. `step` is at least 1. The writer needs chunkSize() bytes at `dest` and is given
  // the bytes there as `capacity`; it returns 0 (a failure, the bytes at `dest` are then no
  // chunk) when a field would not fit, as when a text grew after the sizing.
  virtual int32_t chunkSize(int copy, int first, int last, int step) const;
  virtual int32_t copyChunkSize(int copy) const;
  virtual int32_t writeChunk(void* dest, int32_t capacity, int copy, int first, int last, int step) const;
  virtual int32_t writeCopyChunk(void* dest, int32_t capacity, int copy) const;
  // Reads a whole chunk (header included, header not examined) of `bytes` bytes into one
  // copy. Returns `bytes`, or 0 for invalid arguments. A text or string byte count below 4,
  // or a field whose count or size runs past the end, ends the chunk there: that parameter
  // is reset, the ones before it keep what was read and the ones after it are left as they
  // were, as for a chunk of an older version with fewer parameters.
  virtual int32_t readChunk(const void* src, int32_t bytes, int copy, int first, int last, int step);
  virtual int32_t readCopyChunk(const void* src, int32_t bytes, int copy);
  // readCopyChunk, answering whether no field ended the chunk early (for containers that
  // refuse a damaged body, such as module files).
  bool readCopyChunkWhole(const void* src, int32_t bytes, int copy);

  // String field of one parameter. The writer returns the words written (dest needs
  // 4 * (1 + length) bytes), or 0 when they do not fit in `capacity` bytes (nothing is
  // written then); the reader returns the words consumed, or -1 when the field does not
  // fit in `availableWords` (nothing is changed then).
  int32_t writeStringWords(void* dest, int32_t capacity, const Parameter_c& p) const;
  int32_t readStringWords(const void* src, int32_t availableWords, Parameter_c& p) const;

  // Direct access.
  bool isValid() const { return valid_; }
  int getCount() const { return count_; }
  int getCopies() const { return copies_; }
  int32_t getPartId() const { return partId_; }
  int32_t getOrder() const { return order_; }
  ParaDesc_c* getDesc(int index) const;                 // shared descriptor, index limited
  Parameter_c* getParameter(int copy, int index) const; // null for an invalid copy

protected:
  virtual void buildCopyIndex();
  Parameter_c* param(int copy, int index) const;        // null for an invalid copy
  // The reader; `whole` (when given) tells whether every field up to the end was complete.
  int32_t readFields(const void* src, int32_t bytes, int copy, int first, int last, int step, bool* whole);

  Parameter_c* parameters_ = nullptr;
  bool valid_ = false;
  bool initialised_ = false;
  int32_t partId_ = 0;
  int32_t count_ = 1;
  int32_t order_ = -1;
  int32_t copies_ = 1;
  ParaDesc_c* descs_ = nullptr;
  Parameter_c** copyIndex_ = nullptr;
};

// A set whose whole-copy chunks carry a scrambled size word and a complemented order word.
class ParaSetMCFACT_c : public ParaSet_c {
public:
  using ParaSet_c::ParaSet_c;
  int32_t writeCopyChunk(void* dest, int32_t capacity, int copy) const override;  // returns the plain size
};

// Scrambling of the size word of a scrambled header; unscrambleChunkSize undoes it.
int32_t scrambleChunkSize(int32_t size);
int32_t unscrambleChunkSize(int32_t scrambled);
