// Hands arbitrary records of the sister format to the product's import mapper: the first byte
// picks the part id (one of the sister modules, or any id), the next four the order word, the
// rest is the record's body after its header. With bit 1 of the first byte, a module record
// follows a well-formed global record whose generators, routes, filter and envelope kinds come
// from bytes 5 to 9, so the module mappings run on routings a sister preset can have. A record
// is either refused or consumed; a global record that is refused leaves the sound exactly as it
// was; a module record is always consumed.
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzInputs.h"
#include "FuzzProduct.h"
#include "shell/BankChunk.h"
#include "tests/import/SisterRecord.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

using fuzzinput::kSisterIds;
constexpr size_t kIdCount = fuzzinput::kSisterIdCount;

std::vector<int32_t> soundValues(Veltrane_c& s) {
  std::vector<int32_t> v;
  for (Part_c* p : {static_cast<Part_c*>(&s.globals()), static_cast<Part_c*>(&s.matrix()),
                    static_cast<Part_c*>(&s.tone(0).generator)})
    for (int i = 0; i < p->getParaSet()->getCount(); ++i) v.push_back(p->getValue(0, i));
  return v;
}

// A global record from five bytes: which generators are on, their kinds and routes, the two
// filters' kinds and switches, and which envelopes have five stages.
Bytes globalRecordFrom(const uint8_t* b) {
  static const char* const kGenTypes[] = {" Analog       ", " Digital      ", " Noise        ", " Audio Input  "};
  static const char* const kVarTypes[] = {" Silk           ", " Cream          ", " Scream         ", " Comb           "};
  GlobalRecord g;
  for (int n = 0; n < 4; ++n) {
    g.set(DumelornGlo_c::genOn(n), (b[0] >> n) & 1);
    g.set(DumelornGlo_c::genType(n), kGenTypes[(b[1] >> (2 * n)) & 3]);
    g.set(DumelornGlo_c::genRoute(n), (b[2] >> (2 * n)) & 3);
  }
  for (int k = 0; k < 2; ++k) {
    g.set(DumelornGlo_c::varType(k), kVarTypes[(b[3] >> (2 * k)) & 3]);
    g.set(DumelornGlo_c::varOn(k), (b[3] >> (4 + k)) & 1);
  }
  for (int e = 0; e < 8; ++e) g.set(DumelornGlo_c::EnvType + e, (b[4] >> e) & 1 ? " 5 Stage      " : " ADSFR        ");
  return g.bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5 || size > (1u << 16)) return 0;
  static Veltrane_c* const synth = [] {
    Veltrane_c* s = &fuzzProduct();
    // A folder that does not exist: the log is tried but never written.
    s->mapper().setLogFolder(PathName_c("\\nonexistent-veltrane-fuzz-log"));
    return s;
  }();
  Mapper_c& mapper = synth->mapper();
  const int32_t id = data[0] < 2 * kIdCount ? kSisterIds[data[0] % kIdCount] : static_cast<int32_t>(data[0] * 0x01010101u);
  const int32_t order = chunk::readWord(data + 1);
  std::vector<uint8_t> record(12 + (size - fuzzinput::kSisterBodyAt));
  chunk::writeWord(record.data(), id);
  chunk::writeWord(record.data() + 4, static_cast<int32_t>(record.size()));
  chunk::writeWord(record.data() + 8, order);
  std::copy(data + fuzzinput::kSisterBodyAt, data + size, record.begin() + 12);
  if (data[0] & fuzzinput::kSisterNewProgram) mapper.beginProgram();
  if ((data[0] & fuzzinput::kSisterAfterGlobal) && size >= 10 && id != partId("SYG2")) {
    const Bytes global = globalRecordFrom(data + fuzzinput::kSisterBodyAt);
    mapper.mapPreset(partId("SYG2"), 0, global.data(), static_cast<int32_t>(global.size()), 0);
  }

  const std::vector<int32_t> before = soundValues(*synth);
  const int32_t bytes = static_cast<int32_t>(record.size());
  const int32_t result = mapper.mapPreset(id, order, record.data(), bytes, order);
  Part_c* module = mapper.module(id);
  if (module == nullptr) check(result == -1);
  else if (id == partId("SYG2")) check(result == bytes || result == -1);
  else check(result == bytes);
  if (result == -1) check(soundValues(*synth) == before);
  // The routing never names a generator or filter that does not exist.
  const Mapper_c::Routing& r = mapper.routing();
  for (int j = 0; j < Mapper_c::kSlotEntries; ++j) {
    check(r.slotGenerator[j] >= -1 && r.slotGenerator[j] < Mapper_c::kGenerators);
    check(r.slotFilter[j] >= -1 && r.slotFilter[j] < Mapper_c::kFilters);
  }
  return 0;
}
