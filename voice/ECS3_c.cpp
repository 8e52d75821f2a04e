/*
 * Keeps the controller assignments as entries of a parameter set, learns new ones, maps controller
 * values to parameter values and back, and stores the table in the settings store.
 * decodeController turns a message into a number and a kind, learnAssignment binds such a number
 * to a target, and the mapping functions work on a copy taken by readEntry. The Mode parameter
 * steers it all through parameterChanged: entering Learn or Clear first takes the stored table,
 * and leaving them saves. unsaved_ counts changes the store lacks, and while it is not zero the
 * stored table may not replace this one. Removals close the gaps they make, because counting and
 * sorting stop at the first free entry.
 */
#include "voice/ECS3_c.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "framework/RegistryStore.h"
#include "platform/os/Clock.h"
#include "voice/ModalGuard_c.h"

namespace {

constexpr const char* kOnOff = "OffOn ";
// Every text takes exactly 9 characters, the width given in kGlobals, so "Clear All" needs no
// padding. The entry modes below are packed the same way with a width of 10.
constexpr const char* kModeEntries = "Off      Learn    Clear    Clear AllLoad     Save     Edit     ";
constexpr const char* kEntryModeEntries = "NotYetUsedNormal    ";
constexpr const char* kClearQuestion = "Do you want to clear all Controller Assigments ?";
constexpr const char* kClearCaption = "Clear ECS";

struct Decl {
  ParamType type;
  const char* name;
  int32_t min, max, def;
  int width;
  const char* entries = nullptr;
};

void declare(ParaSet_c* set, int i, const Decl& d) {
  Parameter_c* p = set->getParameter(0, i);
  if (p == nullptr || p->desc == nullptr) return;
  p->declare(d.type, d.name, "", d.min, d.max, d.def, d.width, d.entries);
  p->reset();
}

// A row's position is its parameter number, so the order has to follow GlobalParameter.
const Decl kGlobals[ECS3_c::kFirstEntryParameter] = {
    {ParamType::Integer, "Version", 200, 9900, ECS3_c::kVersion, 2},
    {ParamType::OnOff, "On/Off Unused", 0, 1, 0, 3, kOnOff},
    {ParamType::Enumeration, "Mode", 0, 6, 0, 9, kModeEntries},
    {ParamType::Integer, "Unused", 1, 5, 1, 0},
    {ParamType::Integer, "Glo Reserved1", 0, 1, 0, 0},
    {ParamType::OnOff, "Glo Reserved Sw0", 0, 1, 0, 3, kOnOff},
    {ParamType::OnOff, "Glo Reserved Sw1", 0, 1, 0, 3, kOnOff},
};

// One row per Field value, in that order; the rows are declared again for each of the 128 entries.
// Max CC is stored as its distance from 127, so its default 0 means an upper value of 127.
const Decl kFieldDecls[ECS3_c::kFields] = {
    {ParamType::Integer, "CCIdx", 0, 16384, 0, 0},
    {ParamType::Integer, "EditIdx", -1, 9999, -1, 0},
    {ParamType::Integer, "Min Par", 0, 1000, 0, 1},
    {ParamType::Integer, "Max Par", 0, 1000, 1000, 1},
    {ParamType::Integer, "Ins Idx", 0, 1024, 0, 0},
    {ParamType::MidiChannel, "MIDI Ch", 0, 15, 0, 0},
    {ParamType::Integer, "Curve", -9, 9, 0, 0},
    {ParamType::Enumeration, "Mode", 0, 1, 0, 10, kEntryModeEntries},
    {ParamType::Integer, "Min CC", 0, 127, 0, 0},
    {ParamType::Integer, "Max CC", 0, 127, 0, 0},
    {ParamType::Integer, "Unused", 0, 5, 0, 0},
};

float clampf(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
int clampi(int x, int lo, int hi) { return x < lo ? lo : (x > hi ? hi : x); }

// The entry goes through uint32_t so that a negative one cannot spread its sign into the slot
// half. Slot 2 with entry 5 packs to 0x200000005; a slot of 0 or more never packs to a negative
// number, which leaves -1 free for "none".
int64_t packTarget(int slot, int entry) {
  return (static_cast<int64_t>(slot) << 32) | static_cast<uint32_t>(entry);
}

// Assembles the word low byte first, so the result does not depend on the byte order or alignment
// of the host.
int32_t readWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

ECS3_c::ECS3_c(const char* effectName) {
  std::memcpy(idText, "ECS2", 4);
  valueName_ = std::string(effectName != nullptr ? effectName : "") + "ECS2";
  if (valueName_.size() > 319) valueName_.resize(319);
  clearAll();
}

void ECS3_c::declareGlobalParameters(ParaSet_c** slot) {
  createParaSet(slot, 1, kParameterCount);
  if (paraSet == nullptr || !paraSet->isValid()) return;
  if (!paraSet->isInitialised()) {
    for (int i = 0; i < kFirstEntryParameter; ++i) declare(paraSet, i, kGlobals[i]);
    for (int d = 0; d < kEntries; ++d)
      for (int f = 0; f < kFields; ++f) declare(paraSet, parameterIndex(d, f), kFieldDecls[f]);
  }
}

// Has to be true before field or setField is used, as they check neither the set nor its size.
bool ECS3_c::tableReady() const {
  return paraSet != nullptr && paraSet->isValid() && paraSet->getCount() >= kParameterCount;
}

int32_t ECS3_c::field(int entry, int f) const { return paraSet->getValue(0, parameterIndex(entry, f)); }

void ECS3_c::setField(int entry, int f, int32_t v) { paraSet->setValue(0, parameterIndex(entry, f), v); }

// Writes the same values as the defaults in kFieldDecls. Entry mode 0 is what marks the entry
// free.
void ECS3_c::setEntryDefaults(int entry) {
  setField(entry, CCIdx, 0);
  setField(entry, EditIdx, -1);
  setField(entry, MinPar, 0);
  setField(entry, MaxPar, 1000);
  setField(entry, InsIdx, 0);
  setField(entry, MidiCh, 0);
  setField(entry, Curve, 0);
  setField(entry, EntryMode, 0);
  setField(entry, MinCC, 0);
  setField(entry, MaxCC, 0);
  setField(entry, FieldUnused, 0);
}

// Copies only; the source keeps its values until the caller overwrites or resets it.
void ECS3_c::moveEntry(int from, int to) {
  for (int f = 0; f < kFields; ++f) setField(to, f, field(from, f));
}

void ECS3_c::swapEntries(int a, int b) {
  for (int f = 0; f < kFields; ++f) {
    const int32_t t = field(a, f);
    setField(a, f, field(b, f));
    setField(b, f, t);
  }
}

// ---- The table ------------------------------------------------------------------------------

void ECS3_c::clearAll() {
  {
    ScopedLock_c hold(lock_);
    if (tableReady())
      for (int d = 0; d < kEntries; ++d) setEntryDefaults(d);
  }
  // The learning state is reset even when there is no table yet. The store is not touched here;
  // confirmClearAll saves afterwards.
  step_ = StepMemory{};
  nrpnSelected_ = false;
  nrpnNumber_ = 0;
  clearMode_.store(false);
  learning_.store(false);
  pending_.store(-1);
}

// An index out of range or a table that is not ready leaves out as the caller filled it, and the
// mapping functions that take an index rely on that for their defaults.
void ECS3_c::readEntry(int i, ControllerAssignment& out) const {
  if (i < 0 || i >= kEntries) return;
  ScopedLock_c hold(lock_);
  if (!tableReady()) return;
  out.mode = field(i, EntryMode);
  out.controller = field(i, CCIdx);
  out.mapEntry = field(i, EditIdx);
  out.minPar = paraSet->getNormalizedValue(0, parameterIndex(i, MinPar));
  out.maxPar = paraSet->getNormalizedValue(0, parameterIndex(i, MaxPar));
  out.minCC = field(i, MinCC);
  out.maxCC = 127 - field(i, MaxCC);
  out.slot = field(i, InsIdx);
  out.channel = field(i, MidiCh);
  out.curve = field(i, Curve);
}

void ECS3_c::writeEntry(int i, const ControllerAssignment& in) {
  if (i < 0 || i >= kEntries) return;
  ScopedLock_c hold(lock_);
  if (!tableReady()) return;
  setField(i, EntryMode, in.mode);
  setField(i, CCIdx, in.controller);
  setField(i, EditIdx, in.mapEntry);
  paraSet->setNormalizedValue(0, parameterIndex(i, MinPar), in.minPar);
  paraSet->setNormalizedValue(0, parameterIndex(i, MaxPar), in.maxPar);
  setField(i, MinCC, in.minCC);
  // The reverse of readEntry: an upper value of 100 is stored as 27 and read back as 127 - 27 =
  // 100.
  setField(i, MaxCC, 127 - in.maxCC);
  setField(i, InsIdx, in.slot);
  setField(i, MidiCh, in.channel);
  setField(i, Curve, in.curve);
}

int ECS3_c::usedEntries() const {
  ScopedLock_c hold(lock_);
  if (!tableReady()) return 0;
  int n = 0;
  while (n < kEntries && field(n, EntryMode) != 0) ++n;
  return n;
}

void ECS3_c::deleteEntry(int i) {
  if (i < 0 || i >= kEntries) return;
  {
    ScopedLock_c hold(lock_);
    if (!tableReady()) return;
    for (int d = i; d + 1 < kEntries; ++d) moveEntry(d + 1, d);
    setEntryDefaults(kEntries - 1);
  }
  // Saved after the lock is released: chunk takes the lock itself, and a lock held during the
  // store write would make learnAssignment give up meanwhile.
  saveToRegistry();
}

// Packs the surviving entries towards the front in their old order, then resets the rest. kept
// never passes d, so no entry is overwritten before it has been read. The sign of mapEntry is
// ignored. The caller holds the lock and does the saving or counting.
void ECS3_c::removeMatching(int slot, int mapEntry) {
  const int magnitude = std::abs(mapEntry);
  int kept = 0;
  for (int d = 0; d < kEntries; ++d) {
    if (field(d, InsIdx) == slot && std::abs(field(d, EditIdx)) == magnitude) continue;
    if (kept != d) moveEntry(d, kept);
    ++kept;
  }
  for (int d = kept; d < kEntries; ++d) setEntryDefaults(d);
}

void ECS3_c::deleteMatching(int slot, int mapEntry) {
  if (!tableReady()) return;
  const int mode = paraSet->getValue(0, Mode);
  if (mode != ModeLearn && mode != ModeClear) return;
  {
    ScopedLock_c hold(lock_);
    if (!hold.held()) return;
    removeMatching(slot, mapEntry);
  }
  saveToRegistry();
}

// Passes over the used entries until one makes no exchange. Every exchange counts as an unsaved
// change, but nothing is stored here. Sorting by target compares EditIdx with its sign and ignores
// the slot.
void ECS3_c::sortEntries(int kind) {
  {
    ScopedLock_c hold(lock_);
    if (!tableReady()) return;
    int used = 0;
    while (used < kEntries && field(used, EntryMode) != 0) ++used;
    for (bool changed = true; changed;) {
      changed = false;
      for (int i = 0; i + 1 < used; ++i) {
        // A stable sort by the first key, then the second: neighbours change places only when
        // the first is strictly after the second, so equal entries keep their order. (Moving
        // an entry only when both keys were out of order left most tables as they were.)
        const int32_t ch1 = field(i, MidiCh), ch2 = field(i + 1, MidiCh);
        const int32_t n1 = field(i, CCIdx), n2 = field(i + 1, CCIdx);
        bool swap = false;
        if (kind == SortByChannel) swap = ch1 > ch2 || (ch1 == ch2 && n1 > n2);
        else if (kind == SortByController) swap = n1 > n2 || (n1 == n2 && ch1 > ch2);
        else if (kind == SortByTarget) swap = field(i + 1, EditIdx) < field(i, EditIdx);
        if (swap) {
          swapEntries(i, i + 1);
          changed = true;
          unsaved_.fetch_add(1);
        }
      }
    }
  }
}

// ---- Settings -------------------------------------------------------------------------------

bool ECS3_c::loadChunk(const uint8_t* data, size_t size) {
  // The upper limit keeps the size within int32_t, the type of the size word. The word at offset 0
  // is the part id and the one at offset 4 the size.
  if (data == nullptr || size < 12 || size > 0x7fffffff) return false;
  if (readWord(data) != kPartId) return false;
  const int32_t declared = readWord(data + 4);
  // The size word may be smaller than the blob, in which case the bytes after it are not read, but
  // it may not reach past the end.
  if (declared < 12 || static_cast<size_t>(declared) > size) return false;
  ScopedLock_c hold(lock_);
  if (!hold.held() || !tableReady()) return false;
  return paraSet->readCopyChunk(data, declared, 0) == declared;
}

std::vector<uint8_t> ECS3_c::chunk() const {
  std::vector<uint8_t> out;
  ScopedLock_c hold(lock_);
  if (!tableReady()) return out;
  const int32_t n = paraSet->copyChunkSize(0);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  const int32_t written = paraSet->writeCopyChunk(out.data(), n, 0);
  // An empty vector is the failure result, and saveToRegistry refuses to store it.
  out.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return out;
}

bool ECS3_c::loadFromRegistry() {
  std::vector<uint8_t> blob;
  if (unsaved_.load() != 0)
    saveToRegistry();
  else if (readRegistryBlob(valueName_, blob) && loadChunk(blob.data(), blob.size()))
    loaded_.store(true);
  if (tableReady()) {
    // The stored chunk carries the Mode it was saved with, so Mode is put to Off before
    // parameterChanged upgrades the table and works out the learning state.
    paraSet->setValue(0, Mode, ModeOff);
    parameterChanged(0, -1);
  }
  // True once any load has succeeded in this object, even if this call read nothing.
  return loaded_.load();
}

void ECS3_c::takeStoredTable() {
  // Every instance keeps its own copy of the one stored table, and learning ends by storing the
  // whole copy: another instance's learning since this one was resumed would be overwritten.
  // So a session of learning starts from what is stored now (unless this copy is the newer).
  std::vector<uint8_t> blob;
  if (unsaved_.load() != 0 || !readRegistryBlob(valueName_, blob)) return;
  // The chunk overwrites Mode as well, so the current one is kept and written back; otherwise the
  // session just being started could end at once.
  const int32_t mode = paraSet->getValue(0, Mode);
  if (!loadChunk(blob.data(), blob.size())) return;
  loaded_.store(true);
  ScopedLock_c hold(lock_);
  paraSet->setValue(0, Mode, mode);
  upgradeOldTable();
}

// Gives free entries of a table below version 202 the target -1, as setEntryDefaults does, then
// raises the version so that this happens once per table.
void ECS3_c::upgradeOldTable() {
  if (paraSet->getValue(0, Version) >= kVersion) return;
  for (int d = 0; d < kEntries; ++d)
    if (field(d, EntryMode) == 0) setField(d, EditIdx, -1);
  paraSet->setValue(0, Version, kVersion);
}

bool ECS3_c::saveToRegistry() {
  // Counted before the chunk is taken: a change learned meanwhile stays unsaved.
  uint32_t seen = unsaved_.load();
  const std::vector<uint8_t> bytes = chunk();
  if (bytes.empty()) return false;
  if (!writes_.writeBlob(valueName_, bytes.data(), bytes.size())) {
    // Unsaved now, also after an edit no learn counted (the editor's edits save at once).
    unsaved_.fetch_add(1);
    return false;
  }
  // Resets the count only if it has not moved. With seen at 3 and one assignment learned during
  // the write, the count is 4, the exchange fails and the table stays unsaved.
  unsaved_.compare_exchange_strong(seen, 0);
  return true;
}

// ---- Controllers ----------------------------------------------------------------------------

int ECS3_c::decodeController(int controller, int value, int& kind) {
  // Follows the MIDI numbering: 99 and 98 carry the high and low seven bits of an NRPN number, 96
  // and 97 step it up and down. Controller 99 with value 1, then 98 with value 2, selects 1 * 128
  // + 2 = 130, and a following 96 returns 130 with KindIncrement.
  controller = clampi(controller, 0, 127);
  value = clampi(value, 0, 127);
  switch (controller) {
    case 96:
    case 97:
      // Until an NRPN has been selected, the value of the step message itself names the controller
      // to step.
      if (!nrpnSelected_) nrpnNumber_ = value;
      kind = controller == 96 ? KindIncrement : KindDecrement;
      return nrpnNumber_;
    case 98:
      // Replaces only the low seven bits, so the two halves may arrive in either order.
      nrpnNumber_ = (nrpnNumber_ & 0xff80) + value;
      nrpnSelected_ = true;
      kind = KindNone;
      return nrpnNumber_;
    case 99:
      nrpnNumber_ = value * 128 + (nrpnNumber_ & 0x7f);
      nrpnSelected_ = true;
      kind = KindNone;
      return nrpnNumber_;
    default:
      nrpnNumber_ = controller;
      kind = KindAbsolute;
      return controller;
  }
}

int ECS3_c::learnAssignment(int channel, int number, int slot, int mapEntry) {
  ScopedLock_c hold(lock_, ScopedLock_c::Mode::Try);
  if (!hold.held() || !tableReady()) return kEntries;
  const int magnitude = std::abs(mapEntry);
  int found = kEntries;
  for (int d = 0; d < kEntries; ++d) {
    // Takes the first entry that is free or already has this target. As used entries sit at the
    // front, an existing binding is found before a free entry, so learning a target again replaces
    // its controller.
    if (field(d, EntryMode) == 0 || (field(d, InsIdx) == slot && std::abs(field(d, EditIdx)) == magnitude)) {
      found = d;
      break;
    }
  }
  if (found == kEntries) return kEntries;
  if (!clearMode_.load()) {
    // Only the binding is written; ranges and curve stay, so a target learned again keeps its
    // settings.
    setField(found, CCIdx, number);
    setField(found, MidiCh, channel);
    setField(found, EditIdx, mapEntry);
    setField(found, InsIdx, slot);
    setField(found, EntryMode, 1);
    unsaved_.fetch_add(1);
    return found;
  }
  if (field(found, EntryMode) != 0 && field(found, InsIdx) == slot && std::abs(field(found, EditIdx)) == magnitude) {
    // On the audio thread: the settings store is written when learning ends.
    removeMatching(slot, mapEntry);
    unsaved_.fetch_add(1);
  }
  return found;
}

// ---- Mappings -------------------------------------------------------------------------------

float ECS3_c::applyCurve(const ControllerAssignment& a, float x) {
  // The clamp keeps the bases of std::pow from going negative.
  x = clampf(x, 0.0f, 1.0f);
  const int c = a.curve;
  // Positive curves bend the response down and negative ones mirror it upwards. At x = 0.5, curve
  // 5 uses the exponent 2.5 and gives about 0.18, curve -5 about 0.82; both ends stay where they
  // are.
  if (c < 0) x = 1.0f - std::pow(1.0f - x, 1.0f - 0.3f * static_cast<float>(c));
  else if (c > 0) x = std::pow(x, 1.0f + 0.3f * static_cast<float>(c));
  return a.minPar + (a.maxPar - a.minPar) * x;
}

float ECS3_c::controllerToNormalized(const ControllerAssignment& a, int v) {
  int lo = a.minCC, hi = a.maxCC;
  float sign = 1.0f;
  if (lo > hi) {
    std::swap(lo, hi);
    sign = -1.0f;
  }
  v = clampi(v, lo, hi);
  float x;
  // A range of a single value has no slope to divide by, so it stands for the middle.
  if (lo == hi) {
    x = 0.5f;
  } else {
    const int d = hi - lo;
    const int n = d + 1;
    // An odd number of steps has an exact centre and maps in a straight line. An even number is
    // split in two so that its upper middle value gives 0.5: for 0 to 127 that is 64, with 64
    // steps below it and 63 above.
    if (n % 2 != 0) {
      x = static_cast<float>(v - lo) / static_cast<float>(d);
    } else {
      const int mid = lo + n / 2;
      if (v > mid) x = (static_cast<float>(v - mid) / static_cast<float>(hi - mid) + 1.0f) * 0.5f;
      else x = static_cast<float>(v - lo) / static_cast<float>(mid - lo) * 0.5f;
    }
    x = clampf(x, 0.0f, 1.0f) * sign;
  }
  return applyCurve(a, x);
}

int ECS3_c::normalizedToController(const ControllerAssignment& a, float p) {
  const float lo = std::fmin(a.minPar, a.maxPar), hi = std::fmax(a.minPar, a.maxPar);
  const float mid = (a.minPar + a.maxPar) * 0.5f;
  p = clampf(p, lo, hi);
  // Equal ends of the parameter range would divide by zero, so the position is then taken as 1.
  const float f = a.minPar == a.maxPar ? 1.0f : clampf((p - a.minPar) / (a.maxPar - a.minPar), 0.0f, 1.0f);
  const int g = a.minCC, h = a.maxCC;
  // The number of steps, negative when the controller range runs downwards, so the sums below move
  // from g towards h in either direction.
  const int l = h > g ? h - g + 1 : h - g - 1;
  int r;
  // The factor just below 1 keeps the top step in range: for 0 to 100 the full position gives
  // 0.9961 * 101 = 100.6, cut to 100. In an even range such as 0 to 127, with parameters from 0 to
  // 1, position 0.5 gives 64 and 1 gives 64 + 63 = 127, matching controllerToNormalized.
  if (l % 2 != 0) {
    r = g + static_cast<int>(0.9961f * f * static_cast<float>(l));
  } else if (f > mid) {
    r = g + l / 2 + static_cast<int>(2.0f * (f - mid) * static_cast<float>(h - g - l / 2));
  } else {
    r = g + static_cast<int>(static_cast<float>(l) * f + 0.25f);
  }
  return clampi(r, g < h ? g : h, g < h ? h : g);
}

// The lock is held only while the entry is copied. For an invalid index the defaults of
// ControllerAssignment apply: 0 to 127 onto 0 to 1 without a curve.
float ECS3_c::controllerToNormalized(int i, int value) const {
  ControllerAssignment a;
  readEntry(i, a);
  return controllerToNormalized(a, value);
}

float ECS3_c::applyCurve(int i, float x) const {
  ControllerAssignment a;
  readEntry(i, a);
  return applyCurve(a, x);
}

int ECS3_c::normalizedToController(int i, float position) const {
  ControllerAssignment a;
  readEntry(i, a);
  return normalizedToController(a, position);
}

// Quick steps count more. Gaps up to 25 ms give 1, 50 ms gives about 0.47 squared, or 0.22, and
// from 500 ms on the result is 0.
float ECS3_c::stepSpeed(int32_t dtMs) {
  if (dtMs < 1) dtMs = 1;
  double f = (25.0 / dtMs - 0.05) * 1.0526316;
  f = f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f);
  return static_cast<float>(f * f);
}

// ---- Learning state -------------------------------------------------------------------------

void ECS3_c::setPendingTarget(int slot, int mapEntry) {
  // A negative slot or map entry clears the pending target.
  pending_.store(slot < 0 || mapEntry < 0 ? -1 : packTarget(slot, mapEntry));
}

bool ECS3_c::pendingTarget(int& slot, int& mapEntry) const {
  const int64_t p = pending_.load();
  if (p < 0) return false;
  slot = static_cast<int>(p >> 32);
  mapEntry = static_cast<int>(static_cast<uint32_t>(p));
  return true;
}

// Clears the target only if it is still the one passed in, in a single atomic step, so it is taken
// at most once.
bool ECS3_c::takePendingTarget(int slot, int mapEntry) {
  int64_t expected = packTarget(slot, mapEntry);
  return pending_.compare_exchange_strong(expected, -1);
}

// ---- Questions and modes --------------------------------------------------------------------

void ECS3_c::confirmClearAll() {
  if (ModalGuard_c::askYesNo(kClearCaption, kClearQuestion)) {
    clearAll();
    saveToRegistry();
  }
  // Mode returns to Off after a "no" as well. It is written straight into the set, so
  // parameterChanged is not entered a second time.
  if (tableReady()) {
    ScopedLock_c hold(lock_);
    paraSet->setValue(0, Mode, ModeOff);
  }
  learning_.store(false);
  clearMode_.store(false);
}

// The lock covers only the write and is released before parameterChanged, which takes it again and
// may ask a question or write the store.
void ECS3_c::setValue(int copy, int index, int32_t v) {
  if (paraSet == nullptr) return;
  parameterWillChange(copy, index);
  {
    ScopedLock_c hold(lock_);
    paraSet->setValue(copy, index, v);
  }
  markEdited(index);
  parameterChanged(copy, index);
}

void ECS3_c::setNormalizedValue(int copy, int index, float x) {
  if (paraSet == nullptr) return;
  parameterWillChange(copy, index);
  {
    ScopedLock_c hold(lock_);
    paraSet->setNormalizedValue(copy, index, x);
  }
  markEdited(index);
  parameterChanged(copy, index);
}

void ECS3_c::update(int reason, int copy, int index) {
  Part_c::update(reason, copy, index);
  // A module file chosen in a dialog arrives after the mode's own save: without this, the
  // next resume would read back the table from before the load.
  if (reason == UpdateCopyReplaced) saveToRegistry();
}

// Mode is left out because it starts the sessions: if choosing Learn counted as a change,
// takeStoredTable would see an unsaved table and never read the stored one.
void ECS3_c::markEdited(int index) {
  // An edit on the controller page is stored when the page closes or learning ends; until
  // then this copy is the newer one, which neither a resume nor a learn start may replace.
  if (index != Mode) unsaved_.fetch_add(1);
}

// Does nothing unless overridden; the Load and Save modes still store the table and return to Off.
void ECS3_c::requestModuleFile(int) {}

void ECS3_c::requestControllerEditor() {}

void ECS3_c::parameterChanged(int copy, int index) {
  Part_c::parameterChanged(copy, index);
  if (!tableReady()) return;
  if (index == -1) {
    ScopedLock_c hold(lock_);
    upgradeOldTable();
  }
  clearMode_.store(false);
  // learning_ still holds the state before this change, since it is updated only at the end. That
  // tells a new session from a switch between Learn and Clear, which must not read the store
  // again.
  const bool wasLearning = learning_.load();
  // Writes directly to the set, so modes that act once fall back to Off without running the Off
  // case below.
  const auto setModeOff = [this] {
    ScopedLock_c hold(lock_);
    paraSet->setValue(0, Mode, ModeOff);
  };
  if (index == Mode) {
    switch (paraSet->getValue(0, Mode)) {
      case ModeOff:
        if (wasLearning) saveToRegistry();
        break;
      case ModeLearn:
        if (!wasLearning) takeStoredTable();
        break;
      case ModeClear:
        if (!wasLearning) takeStoredTable();
        clearMode_.store(true);
        break;
      case ModeClearAll: confirmClearAll(); break;
      case ModeLoad:
        // The file request comes before the save, so a table it loads straight away is stored;
        // Save goes the other way round and stores the current table first.
        requestModuleFile(ModuleLoad);
        saveToRegistry();
        setModeOff();
        break;
      case ModeSave:
        saveToRegistry();
        requestModuleFile(ModuleSave);
        setModeOff();
        break;
      case ModeEdit:
        // setModeOff skips the save of the Off case, so a learning session that ends here is
        // stored first.
        if (wasLearning) saveToRegistry();
        setModeOff();
        requestControllerEditor();
        break;
      default: break;
    }
  }
  // Read again because the cases above may have turned Mode back to Off.
  const int mode = paraSet->getValue(0, Mode);
  learning_.store(mode == ModeLearn || mode == ModeClear);
}
