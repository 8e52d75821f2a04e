#pragma once
// Records of the sister format as its modules write them: part id, size, order, then one
// field per parameter: a value word, or a text as its byte count and its bytes.
#include <filesystem>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shell/BankChunk.h"

using Bytes = std::vector<uint8_t>;

// A program as a host stores it: the records, packed.
Bytes packedProgram(const Bytes& records);
// An empty folder of the test's own (below VELTRANE_TEST_TMP, else the system's temporary one).
std::filesystem::path scratchFolder(const std::string& name);

class SisterRecord {
 public:
  SisterRecord(int32_t id, int32_t order = 0) : id_(id), order_(order) {}
  SisterRecord& value(int32_t v) {
    uint8_t b[4];
    chunk::writeWord(b, v);
    fields_.insert(fields_.end(), b, b + 4);
    return *this;
  }
  SisterRecord& text(const std::string& t) {
    int32_t g = static_cast<int32_t>(t.size()) + 1;
    g += (4 - g % 4) % 4;
    value(g);
    Bytes b(static_cast<size_t>(g), 0);
    std::memcpy(b.data(), t.data(), t.size());
    fields_.insert(fields_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes bytes() const {
    Bytes out;
    out.reserve(12 + fields_.size());
    out.resize(12);
    chunk::writeWord(&out[0], id_);
    chunk::writeWord(&out[4], static_cast<int32_t>(fields_.size()) + 12);
    chunk::writeWord(&out[8], order_);
    out.insert(out.end(), fields_.begin(), fields_.end());
    return out;
  }

 private:
  int32_t id_, order_;
  Bytes fields_;
};

// The global record of a sister preset: every field at the table's default unless set.
class GlobalRecord {
 public:
  static constexpr int kFields = 170;
  GlobalRecord();
  GlobalRecord& set(int index, int32_t v);
  GlobalRecord& set(int index, const std::string& text);
  // The first `fields` fields only (a record of an older, shorter table, or a cut one).
  Bytes bytes(int fields = kFields) const;

 private:
  bool isText_[kFields] = {};
  int32_t values_[kFields] = {};
  std::string texts_[kFields];
};
