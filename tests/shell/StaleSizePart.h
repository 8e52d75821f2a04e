#pragma once
// A part whose parameter set measures its copy chunk a chosen number of bytes short (or long),
// as the size looks to a caller when a text grows (or shrinks) on another thread between its
// sizing and its write; and that refuses its next reads on demand, as a record that turns out
// unreadable only when it is applied.
#include <cstdint>
#include <memory>

#include "framework/ParaDesc_c.h"
#include "framework/ParaSet_c.h"
#include "framework/Part_c.h"

class StaleSizeSet : public ParaSet_c {
 public:
  using ParaSet_c::ParaSet_c;
  int32_t copyChunkSize(int copy) const override { return ParaSet_c::copyChunkSize(copy) - shortBy; }
  int32_t readCopyChunk(const void* src, int32_t bytes, int copy) override {
    if (failReads > 0) {
      --failReads;
      return 0;
    }
    return ParaSet_c::readCopyChunk(src, bytes, copy);
  }
  int32_t shortBy = 0;
  int failReads = 0;
};

class StaleSizePart : public Part_c {
 public:
  int32_t getId() const override { return 0x5354414C; }  // 'STAL'
  void declareParameters(ParaSet_c** slot, int copies) override {
    if (set_ == nullptr) set_ = std::make_unique<StaleSizeSet>(getId(), copies, 1);
    ParaSet_c* own = set_.get();
    createParaSet(&own, copies, 1);  // the set stays this object's to delete
    if (slot != nullptr) *slot = own;
    if (paraSet->isInitialised()) return;
    ParaDesc_c* d = paraSet->getDesc(0);
    d->type = ParamType::Text;
    d->name = "Text";
    d->unit = "";
    paraSet->setText(0, 0, "a text of some length");
    paraSet->initCopies();
  }
  StaleSizeSet& set() { return *set_; }

 private:
  std::unique_ptr<StaleSizeSet> set_;
};
