#pragma once
// Module presets: one copy (instrument slot) of one part saved to and loaded from a module
// file ("*.mod", exactly one parameter-set chunk), copied to and pasted from two clipboards
// that every plug-in instance of the process shares, or reset to its defaults.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "framework/PathName_c.h"

class Lock_c;
class Part_c;
class Synth;

class ModuleManager_c {
 public:
  static constexpr int32_t kClipboardBytes = 16384;
  static constexpr int32_t kChunkHeaderBytes = 12;
  enum Operation { Load = 0, Save = 1, CopyA = 2, PasteA = 3, Reset = 4, CopyB = 5, PasteB = 6 };
  enum Clipboard { ClipboardA = 0, ClipboardB = 1 };

  explicit ModuleManager_c(Synth* synth);
  virtual ~ModuleManager_c();
  ModuleManager_c(const ModuleManager_c&) = delete;
  ModuleManager_c& operator=(const ModuleManager_c&) = delete;

  // initialFolder: relative to the library folder ("..\Modules\..."); null or empty: the
  // folder remembered in the settings value "Veltrane_MOD_" + name.
  void perform(Part_c* part, int slot, int operation, const char* name, const PathName_c* initialFolder);

  bool loadFile(Part_c* part, const PathName_c& path, int slot);
  bool saveFile(Part_c* part, const PathName_c& path, int slot);
  bool paste(Part_c* part, int slot, int clipboard);
  // Opens the module's file dialog beside the host's GUI thread (Synth::openCommandDialog);
  // then takes the chosen path. Nothing opens when a modal dialog may not open now, or
  // without a synth or name; nothing happens on cancel.
  void chooseModuleFile(const char* name, bool load, const PathName_c* initialFolder,
                        std::function<void(const PathName_c&)> then);
  // Writes the default folder of a module (the plug-in folder, the effect name with
  // " Banks" when the suffix is on, "Modules", the name) into its settings value unless the
  // value already exists.
  void registerModuleFolder(const char* name);
  std::string folderValueName(const char* name) const;

  // The product leaves " Banks" out of the module folders.
  void setBanksSuffix(bool on) { banksSuffix_ = on; }

  // The process-wide clipboards (kClipboardBytes each; zero at start). Every plug-in instance
  // of the process shares them: readers and writers hold clipboardLock() while they touch them.
  static uint8_t* clipboard(int which);
  static Lock_c& clipboardLock();
  // The part id heading a clipboard (0 when the lock could not be had).
  static int32_t clipboardPartId(int which);

 private:
  Synth* synth_;
  bool banksSuffix_ = true;
};

// True when the part's copy chunk was written to the clipboard (below kClipboardBytes).
bool copyModuleToClipboard(Part_c* part, int slot, int clipboard);
// Raw bytes to a file through a temporary file renamed over it, so a failed write leaves the
// old file as it was; false for a length of 0 or less or when not every byte was written.
bool writeFileBytes(const PathName_c& path, const void* bytes, int64_t length);
// Writes the path into the settings value only when the value cannot be read yet.
bool writeRegistryValueIfAbsent(const std::string& valueName, const PathName_c& path);
