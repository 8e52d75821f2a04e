// libFuzzer harness for the parameter-set chunk reader: any byte string is read into a
// set holding every parameter type, then written back out.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/ParaSet_c.h"

namespace {

// Fills in the descriptors of copy 0 one parameter at a time, indices 0 to 11 matching the 12
// passed to the constructor, and calls initCopies only once they are all set up.
ParaSet_c* makeSet() {
  static const char* const kAliases[] = {"sine  tri   saw   ", nullptr};
  ParaSet_c* set = new ParaSet_c(0x4D453035, 2, 12);
  Parameter_c* p = set->getCopy(0);
  auto numeric = [](Parameter_c& q, ParamType t, int32_t lo, int32_t hi, int decimals) {
    q.desc->type = t;
    q.desc->min = lo;
    q.desc->max = hi;
    q.desc->defaultValue = lo;
    q.desc->width = static_cast<int16_t>(decimals);
    q.desc->applyDecimals();
    q.setValue(lo);
  };
  numeric(p[0], ParamType::Integer, 200, 9900, 2);
  p[1].desc->type = ParamType::Enumeration;
  p[1].desc->min = 0;
  p[1].desc->max = 2;
  p[1].desc->width = 6;
  // Entries are packed without separators, each padded or cut to the width of 6: 18 characters
  // give indices 0 to 2, matching min and max.
  p[1].desc->entryTexts = "Sine  TriangSawtoo";
  p[1].desc->aliasTables = kAliases;
  p[1].allocEntryBuffer();
  p[1].setValue(0);
  p[2].desc->type = ParamType::Text;
  p[2].desc->entryTexts = "default";
  p[2].setText("default");
  p[3].initFrequencyArray();
  p[4].desc->type = ParamType::String;
  numeric(p[5], ParamType::Level, -300, 60, 0);
  numeric(p[6], ParamType::MidiChannel, 0, 16, 0);
  numeric(p[7], ParamType::Note, 0, 12799, 2);
  p[8].initPan("Pan", 0);
  numeric(p[9], ParamType::Transient, 0, 10, 0);
  p[10].desc->type = ParamType::IntArray;  // zero elements
  numeric(p[11], ParamType::OnOff, 0, 1, 0);
  set->initCopies();
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built once and not reset here between runs.
  static ParaSet_c* set = makeSet();
  // The 1 MiB cap also keeps the casts of size to int32_t in range.
  if (size > (1u << 20)) return 0;
  // An exactly sized copy, so any read past the end is caught.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
  // For empty input the buffer still has one byte, but nothing is copied and the reader is told 0.
  if (size) std::memcpy(exact.get(), data, size);
  set->readCopyChunk(exact.get(), static_cast<int32_t>(size), 1);
  // The size is asked for after the read and allocated exactly, so a writer that exceeds its own
  // stated size overruns the heap block.
  std::vector<uint8_t> out(static_cast<size_t>(set->copyChunkSize(1)));
  set->writeCopyChunk(out.data(), static_cast<int32_t>(out.size()), 1);
  std::string s;
  // Formats whatever values the read left in copy 1.
  for (int i = 0; i < set->getCount(); ++i) set->getDisplayText(1, i, s);
  return 0;
}
