#include "shell/ModuleManager_c.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "framework/FileDialog_c.h"
#include "framework/Lock_c.h"
#include "framework/ParaSet_c.h"
#include "framework/Part_c.h"
#include "framework/RegistryStore.h"
#include "platform/os/Files.h"
#include "shell/Synth.h"
#include "voice/ECS3_c.h"
#include "voice/Instrument_c.h"
#include "voice/ModalGuard_c.h"

namespace {

alignas(4) uint8_t gClipboards[2][ModuleManager_c::kClipboardBytes] = {};

int32_t readWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

std::string effectName(Synth* synth) {
  char name[64] = {};
  synth->getEffectName(name);
  name[sizeof name - 1] = 0;
  return name;
}

// Runs f while the part is held still: the controller table under its own lock, since the
// audio thread reads it while a module loads.
template <class F>
auto withPartHeld(Part_c* part, F&& f) {
  std::optional<ScopedLock_c> hold;
  if (auto* table = dynamic_cast<ECS3_c*>(part)) hold.emplace(table->tableLock());
  return f();
}

// Reads a chunk into a copy.
int32_t readCopy(Part_c* part, const uint8_t* data, int32_t size, int slot) {
  return withPartHeld(part, [&] { return part->getParaSet()->readCopyChunk(data, size, slot); });
}

// One copy of a part's parameters, duplicated from the part's set: a chunk read into it shows
// whether every field is whole without changing the part.
class TrialSet : public ParaSet_c {
 public:
  TrialSet(const ParaSet_c& from, int copy) : ParaSet_c(from.getPartId(), 1, from.getCount()) {
    if (!valid_) return;
    copy = copy < 0 ? 0 : (copy >= from.getCopies() ? from.getCopies() - 1 : copy);
    for (int i = 0; i < count_; ++i)
      if (const Parameter_c* p = from.getParameter(copy, i)) parameters_[i].copyFrom(*p);
  }
};

// Whether the whole chunk reads into the slot's copy; a body damaged past its header (a field
// running past the end) would otherwise be applied up to that field.
bool readsWhole(Part_c* part, const uint8_t* data, int32_t size, int slot) {
  const std::unique_ptr<TrialSet> trial(
      withPartHeld(part, [&] { return new (std::nothrow) TrialSet(*part->getParaSet(), slot); }));
  return trial != nullptr && trial->isValid() && trial->readCopyChunkWhole(data, size, 0);
}

}  // namespace

uint8_t* ModuleManager_c::clipboard(int which) { return gClipboards[which == ClipboardB ? 1 : 0]; }

Lock_c& ModuleManager_c::clipboardLock() {
  static Lock_c lock;
  return lock;
}

int32_t ModuleManager_c::clipboardPartId(int which) {
  ScopedLock_c hold(clipboardLock());
  return hold.held() ? readWord(clipboard(which)) : 0;
}

ModuleManager_c::ModuleManager_c(Synth* synth) : synth_(synth) {}

ModuleManager_c::~ModuleManager_c() = default;

void ModuleManager_c::perform(Part_c* part, int slot, int operation, const char* name, const PathName_c* folder) {
  if (synth_ == nullptr || part == nullptr || name == nullptr) return;
  const bool hasFolder = folder != nullptr && !folder->empty();
  switch (operation) {
    // The dialogs answer at a later idle; the part and slot are those the operation was asked for.
    case Load: {
      if (!hasFolder) registerModuleFolder(name);
      chooseModuleFile(name, true, folder, [this, part, slot, module = std::string(name)](const PathName_c& path) {
        if (!loadFile(part, path, slot)) {
          synth_->showMessage("Module Load Error", ("Could not load " + path.text() + "\nas " + module + " parameters.").c_str());
          return;
        }
        synth_->refreshEditorPage();
      });
      return;
    }
    case Save: {
      if (!hasFolder) registerModuleFolder(name);
      chooseModuleFile(name, false, folder, [this, part, slot, module = std::string(name)](const PathName_c& path) {
        plat::files::clearWriteFault();
        if (!saveFile(part, path, slot)) synth_->tellNotSaved("Module Save Error", "The " + module + " module", path);
      });
      return;
    }
    case CopyA:
    case CopyB: copyModuleToClipboard(part, slot, operation == CopyA ? ClipboardA : ClipboardB); return;
    case PasteA:
    case PasteB:
      if (!paste(part, slot, operation == PasteA ? ClipboardA : ClipboardB)) {
        synth_->showMessage("Paste", (std::string("The clipboard holds no ") + name + " parameters.").c_str());
        return;
      }
      break;
    case Reset: part->resetCopies(slot, slot + 1); break;
    default: return;
  }
  part->update(UpdateCopyReplaced, slot, -1);
  synth_->refreshEditorPage();
}

bool ModuleManager_c::loadFile(Part_c* part, const PathName_c& path, int slot) {
  if (synth_ == nullptr || part == nullptr || path.empty() || part->getParaSet() == nullptr) return false;
  const int slots = synth_->instrumentSlots();
  if (slots < 1) return false;
  slot = slot < 0 ? 0 : (slot >= slots ? slots - 1 : slot);
  Instrument_c* instrument = synth_->instrumentObject(slot);
  if (instrument == nullptr) return false;

  // The whole file is read and checked before anything is allocated for the chunk: the size
  // word must agree with the file, so a damaged file never sizes a buffer.
  const int64_t fileBytes = plat::files::fileSize(path.text());
  if (fileBytes < kChunkHeaderBytes || fileBytes > 0x7fffffff) return false;
  std::FILE* f = plat::files::openFile(path.text(), "rb");
  if (f == nullptr) return false;
  uint8_t header[8];
  const bool headerRead = std::fread(header, 1, sizeof header, f) == sizeof header;
  if (!headerRead || readWord(header) != part->getId()) {
    std::fclose(f);
    return false;  // a module of another part
  }
  const int32_t n = readWord(header + 4);
  if (n < kChunkHeaderBytes || n > fileBytes) {
    std::fclose(f);
    return false;
  }
  std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[static_cast<size_t>(n) + 1]);
  const bool ok = chunk != nullptr && std::fseek(f, 0, SEEK_SET) == 0 &&
                  std::fread(chunk.get(), 1, static_cast<size_t>(n), f) == static_cast<size_t>(n);
  std::fclose(f);
  if (!ok || !readsWhole(part, chunk.get(), n, slot)) return false;

  {
    // Like a program load: no block sees the module half read.
    Synth::AudioHold hold(*synth_);
    instrument->setActive(false);
    synth_->killInstrumentVoices(slot);
    readCopy(part, chunk.get(), n, slot);
    part->parameterChanged(slot, -1);
    part->update(UpdateCopyReplaced, slot, -1);
    synth_->instrumentProgramLoaded(slot);
    instrument->setActive(true);
  }
  return true;
}

bool ModuleManager_c::saveFile(Part_c* part, const PathName_c& path, int slot) {
  ParaSet_c* set = part != nullptr ? part->getParaSet() : nullptr;
  if (set == nullptr || path.empty()) return false;
  // A buffer of its own: the synth's bank buffer may still hold the chunk the host was
  // handed last, which the host reads after the call returned.
  const int32_t size = set->copyChunkSize(slot);
  if (size <= 0) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  const int32_t written = set->writeCopyChunk(buffer.data(), size, slot);
  if (written <= 0) return false;  // no partial chunk reaches the file
  return writeFileBytes(path, buffer.data(), written);
}

bool copyModuleToClipboard(Part_c* part, int slot, int clipboard) {
  ParaSet_c* set = part != nullptr ? part->getParaSet() : nullptr;
  if (set == nullptr || !set->isValidCopy(slot)) return false;
  const int32_t size = set->copyChunkSize(slot);
  if (size <= 0 || size >= ModuleManager_c::kClipboardBytes) return false;
  // Written aside first: a chunk that fails half-way must not replace what the clipboard holds.
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  const int32_t written = set->writeCopyChunk(buffer.data(), size, slot);
  if (written <= 0) return false;
  ScopedLock_c hold(ModuleManager_c::clipboardLock());
  if (!hold.held()) return false;
  std::memcpy(ModuleManager_c::clipboard(clipboard), buffer.data(), static_cast<size_t>(written));
  return true;
}

bool ModuleManager_c::paste(Part_c* part, int slot, int clipboardIndex) {
  ParaSet_c* set = part != nullptr ? part->getParaSet() : nullptr;
  if (set == nullptr || synth_ == nullptr) return false;
  // Taken out under the lock, so another instance's copy cannot change it half-way; the part
  // is then read without holding the clipboards.
  std::vector<uint8_t> chunk;
  {
    ScopedLock_c hold(clipboardLock());
    if (!hold.held()) return false;
    const uint8_t* c = clipboard(clipboardIndex);
    if (readWord(c) != part->getId()) return false;
    const int32_t n = readWord(c + 4);
    if (n < kChunkHeaderBytes || n > kClipboardBytes) return false;
    chunk.assign(c, c + n);
  }
  readCopy(part, chunk.data(), static_cast<int32_t>(chunk.size()), slot);
  synth_->instrumentProgramLoaded(slot);
  return true;
}

std::string ModuleManager_c::folderValueName(const char* name) const {
  return effectName(synth_) + "_MOD_" + (name != nullptr ? name : "");
}

void ModuleManager_c::chooseModuleFile(const char* name, bool load, const PathName_c* folder,
                                       std::function<void(const PathName_c&)> then) {
  if (synth_ == nullptr || name == nullptr) return;
  if (!ModalGuard_c::mayAsk()) {
    ModalGuard_c::noteRefused();
    return;
  }
  auto dialog = std::make_unique<FileDialog_c>(synth_);
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%s %s Parameters", load ? "Load" : "Save", name);
  dialog->title = buffer;
  std::snprintf(buffer, sizeof buffer, "%s Parameters", name);
  dialog->filterName = buffer;
  dialog->setPatterns("*.mod");
  dialog->mode = load ? FileDialog_c::Open : FileDialog_c::Save;
  if (folder != nullptr && !folder->empty()) {
    dialog->setInitialFile(*folder);
    dialog->setUseInitialFile(true);
  } else {
    dialog->setRegistryName(folderValueName(name).c_str());
    dialog->setUseInitialFile(false);
  }
  synth_->openCommandDialog(std::move(dialog), std::move(then));
}

void ModuleManager_c::registerModuleFolder(const char* name) {
  if (synth_ == nullptr || name == nullptr || *name == 0) return;
  const PathName_c& plugin = synth_->getPluginFolder();
  if (plugin.empty()) return;
  const std::string effect = effectName(synth_);
  PathName_c folder = plugin;
  folder.append(PathName_c(PathName_c::sanitise(banksSuffix_ ? effect + " Banks" : effect)));
  folder.append(PathName_c("Modules"));
  folder.append(PathName_c(PathName_c::sanitise(name)));
  writeRegistryValueIfAbsent(folderValueName(name), folder);
}

bool writeFileBytes(const PathName_c& path, const void* bytes, int64_t length) {
  if (length <= 0 || bytes == nullptr || path.empty()) return false;
  return plat::files::writeFileAtomic(path.text(), bytes, static_cast<size_t>(length));
}

bool writeRegistryValueIfAbsent(const std::string& valueName, const PathName_c& path) {
  std::string existing;
  if (readRegistryString(valueName, existing)) return false;
  return writeRegistryPath(valueName, path);
}
