/*
 * Keeps the computer-wide settings in step with the registry and derives the library folder and
 * default preset path from them. declareGlobalParameters() has to build the set before load() can
 * fill it from the stored blob. Around a change, parameterWillChange() first re-reads the blob and
 * parameterChanged() afterwards writes the whole set, so the new value has to go in between the
 * two. Both parts share loaded_: until it is set, a change is not stored. The full preset path has
 * a registry value of its own, while the set holds it split into bank, name and library folder.
 */
#include "shell/SysGlo_c.h"

#include <new>
#include <vector>

#include "framework/LibraryFolder.h"
#include "framework/ParaSet_c.h"
#include "framework/RegistryStore.h"

namespace {

// Choice lists have no separators: each entry is padded with spaces to the width given in its row,
// here 3, so "Off" and "On " are two entries. An edited text has to keep its columns.
constexpr const char* kOnOff = "OffOn ";
constexpr const char* kSources =
    "Mod Wheel    Aftertouch   Breath Contr.Expression C.Foot Contr.  MIDI CC 16   MIDI CC 17   "
    "MIDI CC 18   MIDI CC 19   ";
// Six columns of 9 characters for the six values -1 to 4, so UNRATED goes with -1 and the five
// stars with 4.
constexpr const char* kRatings = "UNRATED  *        * *      * * *    * * * *  * * * * *";

struct Row {
  int index;
  ParamType type;
  const char* name;
  int32_t min, max, def;
  int width;
  const char* entries = nullptr;
  uint32_t flags = 0;
};

Row onOff(int i, const char* name, int32_t def) { return {i, ParamType::OnOff, name, 0, 1, def, 3, kOnOff}; }

// A row whose index has no parameter or descriptor is skipped silently. reset() comes last because
// it needs the new descriptor in place.
void declareRow(ParaSet_c* set, const Row& r) {
  Parameter_c* p = set->getParameter(0, r.index);
  if (p == nullptr || p->desc == nullptr) return;
  p->declare(r.type, r.name, "", r.min, r.max, r.def, r.width, r.entries, nullptr, r.flags);
  if (r.type == ParamType::Text) p->setText("");
  p->reset();
}

}  // namespace

// ---- SysGloBase_c ---------------------------------------------------------------------------

SysGloBase_c::SysGloBase_c(const char* productName)
    : valueName_(std::string(productName != nullptr ? productName : "") + "SysGlo") {}

bool SysGloBase_c::load() {
  if (paraSet == nullptr) return false;
  if (!loaded_) readFromRegistry();
  return loaded_;
}

bool SysGloBase_c::readFromRegistry() {
  bool found = false;
  if (paraSet != nullptr) {
    std::vector<uint8_t> bytes;
    if (readRegistryBlob(valueName_, bytes) && !bytes.empty()) {
      // The chunk reader checks every size against the byte count it is given.
      paraSet->readCopyChunk(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
      found = true;
    }
  }
  // Set even when nothing was stored, so that load() tries the registry once and the declared
  // defaults then stand.
  loaded_ = true;
  return found;
}

bool SysGloBase_c::writeToRegistry() {
  if (paraSet == nullptr) return false;
  const int32_t size = paraSet->copyChunkSize(0);
  if (size <= 0) return false;
  std::vector<uint8_t> buffer;
  try {
    buffer.assign(static_cast<size_t>(size) + 65, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The writer gets the same limit as the buffer, size + 65; a result of zero, below zero or above
  // that limit counts as a failure and leaves the stored value as it was.
  const int32_t written = paraSet->writeCopyChunk(buffer.data(), size + 65, 0);
  if (written <= 0 || written > size + 65) return false;
  // Set before the outcome of the write is known: otherwise a later load() would read the older
  // stored value over the current settings.
  loaded_ = true;
  return writes_.writeBlob(valueName_, buffer.data(), static_cast<size_t>(written));
}

void SysGloBase_c::parameterWillChange(int, int) {
  // The store lacks this session's changes while its writes fail: the next write that
  // succeeds stores them all.
  if (!writes_.failing()) readFromRegistry();
}

// ---- SysGlo_c -------------------------------------------------------------------------------

SysGlo_c::SysGlo_c(const char* productName)
    : SysGloBase_c(productName),
      presetValueName_(std::string(productName != nullptr ? productName : "") + "_SPP") {}

int32_t SysGlo_c::getId() const { return kPartId; }

void SysGlo_c::declareGlobalParameters(ParaSet_c** slot) {
  createParaSet(slot, 1, kParameterCount);
  // An initialised set is left alone, so a repeated call does not put the settings back to their
  // defaults.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  // Rows 1, 9 and 13 are not declared: they keep the default descriptor and one field each.
  const Row rows[] = {
      {Version, ParamType::Integer, "Version", 200, 9900, 200, 2},
      {2, ParamType::Enumeration, "unused", 0, 1, 1, 8, "Circular Linear "},
      onOff(NoteDisplayType, "NoteDisplayType", 0),
      onOff(PadVelocity, "Pad Velocity", 1),
      {PanMode, ParamType::Enumeration, "PanMode", 0, 1, 1, 5, "EqVolEqPow"},
      onOff(JumpToSaveDir, "Jump To Save Dir", 1),
      {7, ParamType::Enumeration, "unused", 0, 2, 0, 8, "Red     LightRedWhite   "},
      {DefaultPresetPath, ParamType::Text, "Default Preset Path", 0, 0, 0, 0},
      {10, ParamType::Integer, "unused", 0, 9, 0, 0},
      {DataPath, ParamType::Text, "Data Path", 0, 0, 0, 0, nullptr,
       ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension},
      {VersionString, ParamType::Text, "Version string to display", 0, 0, 0, 0},
      onOff(14, "EditIns follows Morp", 0),
      onOff(EcsFollowsEditIns, "ECS follows EditIns", 0),
      {DefaultLibraryPath, ParamType::String, "Default Library Path", 0, 0, 0, 0},
      onOff(17, "Unused", 1),
      onOff(CloseOnPresetSelect, "Close on Preset Select", 1),
      {GuiResolution, ParamType::Enumeration, "GUI Resolution", 0, 2, 0, 2, "M L XL"},
      onOff(SwitchEnvWithGen, "Switch Env With Gen", 1),
      onOff(AllowHostProgram, "Allow Host to set program", 1),
      {VelCurve, ParamType::Integer, "Vel Curve", 0, 9, 9, 0},
      {MwSource, ParamType::Enumeration, "MW Source", 0, 8, 0, 13, kSources},
      {AtSource, ParamType::Enumeration, "AT Source", 0, 8, 1, 13, kSources},
      onOff(AcceptProgramChange, "Accept Program Change", 1),
      onOff(AcceptMidiVolume, "Accept MIDI Vol CC 7", 1),
      onOff(SaveToMySounds, "When saving go to MySounds", 1),
      {BrowserFilterLow, ParamType::Enumeration, "Browser Filter Low", -1, 4, -1, 9, kRatings},
      {BrowserFilterHigh, ParamType::Enumeration, "Browser Filter High", -1, 4, 4, 9, kRatings},
  };
  for (const Row& r : rows) declareRow(paraSet, r);
  paraSet->initCopies();
}

// The path from the separate value replaces whatever the blob held for the default preset, and
// normalizePresetPath() then splits it again. loaded_ is already true by then, so a nested load()
// returns at once.
bool SysGlo_c::load() {
  if (loaded_) return loaded_;
  readFromRegistry();
  PathName_c path;
  readRegistryPath(presetValueName_, path);
  if (paraSet != nullptr) paraSet->setPath(0, DefaultPresetPath, path);
  normalizePresetPath();
  return loaded_;
}

// For example, C:\Sounds\Bank\Lead.ext becomes Bank\Lead in the preset setting and C:\Sounds in
// the library setting. The result is relative, so a second call returns at the isAbsolute() test
// and does not overwrite the stored full path with the short one.
void SysGlo_c::normalizePresetPath() {
  if (paraSet == nullptr) return;
  PathName_c p;
  paraSet->getPath(0, DefaultPresetPath, p);
  if (!p.isAbsolute()) return;
  const PathName_c bankFolder = p.folder();
  paraSet->setPath(0, DefaultPresetPath, joinPath(bankFolder.fileName(), p.fileName().withoutExtension()));
  paraSet->setString(0, DefaultLibraryPath, bankFolder.folder().text());
  writeToRegistry();
  writes_.writePath(presetValueName_, p);
}

void SysGlo_c::parameterChanged(int copy, int index) {
  // Changes made before the first load are not written, as they would replace the stored settings
  // with a set that is still mostly defaults.
  if (!loaded_) return;
  if (index == DefaultPresetPath) normalizePresetPath();
  load();
  Part_c::parameterChanged(copy, index);
  writeToRegistry();
}

const PathName_c& SysGlo_c::libraryPath() {
  load();
  std::string text;
  if (paraSet != nullptr) paraSet->getString(0, DefaultLibraryPath, text);
  library_ = library::resolveLibraryFolder(text, moduleFolder());
  // The product's own library, once chosen, stays the library (also for other instances).
  if (text.empty() && !library_.empty() && paraSet != nullptr) {
    // Stored only when the setting was empty and a folder was found; a folder the user has set is
    // not replaced by the resolved one.
    paraSet->setString(0, DefaultLibraryPath, library_.text());
    writeToRegistry();
  }
  return library_;
}

// Reads the registry on each call, so it also sees a path that another instance has stored since.
const PathName_c& SysGlo_c::presetPathValue() {
  load();
  presetPath_ = PathName_c();
  readRegistryPath(presetValueName_, presetPath_);
  return presetPath_;
}
