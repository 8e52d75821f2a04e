/*
 * Copies the state of slot 0 into members when constructed and writes it back when destroyed. The
 * saved state is the program bytes, the bank, the program index, the list selection, the two
 * preset texts and the bank folder. The object keeps a reference to the Synth, so it must end
 * before the Synth does.
 */
#include "instrument/EditSlotKeeper_c.h"

#include "framework/FileList_c.h"
#include "shell/Synth.h"

EditSlotKeeper_c::EditSlotKeeper_c(Synth& synth) : s_(synth) {
  void* data = nullptr;
  const int32_t n = s_.getProgramChunk(0, &data);
  if (data != nullptr && n > 0) program_.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  SynGloIns_c& g = s_.synGloIns();
  bank_ = g.getValue(0, SynGloIns_c::Bank);
  programIndex_ = g.getValue(0, SynGloIns_c::Program);
  onGui_ = g.getValue(0, SynGloIns_c::ProgramOnGui);
  g.getString(0, SynGloIns_c::PresetLoadPath, path_);
  g.getString(0, SynGloIns_c::PresetDisplay, display_);
  if (const FileList_c* banks = s_.bankList(0)) bankFolder_ = banks->folder;
}

EditSlotKeeper_c::~EditSlotKeeper_c() {
  if (!program_.empty()) s_.setProgramChunk(0, program_.data(), static_cast<int32_t>(program_.size()));
  SynGloIns_c& g = s_.synGloIns();
  g.setValue(0, SynGloIns_c::Bank, bank_);
  FileList_c* banks = s_.bankList(0);
  FileList_c* presets = s_.presetList(0);
  // The bank list comes first, because entryPath(bank_) below must refer to the remembered folder.
  // A bank_ outside 0..count - 1 leaves the presets unscanned.
  if (banks != nullptr && !bankFolder_.empty()) banks->scanFolder(bankFolder_, true);
  if (banks != nullptr && presets != nullptr && bank_ >= 0 && bank_ < banks->count())
    presets->scanFolder(banks->entryPath(bank_), false);
  s_.setInstrumentProgramIndex(0, programIndex_);
  g.setValue(0, SynGloIns_c::ProgramOnGui, onGui_);
  // The path first: setting it rewrites the display, which then gets its remembered text.
  g.setString(0, SynGloIns_c::PresetLoadPath, path_);
  g.setString(0, SynGloIns_c::PresetDisplay, display_);
  s_.findCurrentPreset();
  s_.refreshEditorPage();
}
