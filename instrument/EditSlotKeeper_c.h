#pragma once
// Keeps the edit slot's program and the browser's place in the preset lists for a scope: the
// tools that load preset after preset into the edit slot (the check pass, collecting sound ids,
// the bank-folder conversion) give the user back the sound being edited, and the preset the
// browser showed, however they end.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/PathName_c.h"

class Synth;

class EditSlotKeeper_c {
 public:
  explicit EditSlotKeeper_c(Synth& synth);
  ~EditSlotKeeper_c();
  EditSlotKeeper_c(const EditSlotKeeper_c&) = delete;
  EditSlotKeeper_c& operator=(const EditSlotKeeper_c&) = delete;

 private:
  Synth& s_;
  std::vector<uint8_t> program_;
  int32_t bank_ = 0, programIndex_ = 0, onGui_ = -1;
  std::string path_, display_;
  PathName_c bankFolder_;  // the library the bank list showed (a load elsewhere rescans it)
};
