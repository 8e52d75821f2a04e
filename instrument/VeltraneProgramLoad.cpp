// Program loading of the product: programs written by the three sibling plug-ins of the early
// format, the renamed part ids of older effect versions, records no part of ours claims (for
// the import mapper), and the migration of a program from the engine version it was stored
// with to the current one.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/ParaSet_c.h"
#include "framework/TextUtil.h"
#include "instrument/Veltrane_c.h"
#include "shell/EditorLink.h"
#include "shell/BankChunk.h"

namespace {

struct TagRename {
  int32_t stored;
  int32_t current;
};
constexpr TagRename kTagRenames[] = {
    {chunk::tag('V', 'C', 'H', '0'), chunk::tag('V', 'C', 'H', '5')},
    {chunk::tag('V', 'C', 'H', '2'), chunk::tag('V', 'C', 'H', '3')},
    {chunk::tag('V', 'C', 'P', '0'), chunk::tag('V', 'C', 'P', '5')},
    {chunk::tag('V', 'C', 'X', '1'), chunk::tag('V', 'C', 'X', '5')},
    {chunk::tag('V', 'D', 'M', '3'), chunk::tag('V', 'D', 'M', '5')},
    {chunk::tag('V', 'D', 'P', '1'), chunk::tag('V', 'D', 'P', '5')},
    {chunk::tag('V', 'D', 'S', '1'), chunk::tag('V', 'D', 'S', '5')},
    {chunk::tag('V', 'G', 'T', '1'), chunk::tag('V', 'G', 'T', '5')},
    {chunk::tag('V', 'E', 'Q', '3'), chunk::tag('V', 'E', 'Q', '5')},
    {chunk::tag('V', 'F', 'L', '1'), chunk::tag('V', 'F', 'L', '5')},
    {chunk::tag('V', 'G', 'F', '1'), chunk::tag('V', 'G', 'F', '5')},
    {chunk::tag('V', 'P', 'H', '0'), chunk::tag('V', 'P', 'H', '5')},
    {chunk::tag('V', 'R', '0', '1'), chunk::tag('V', 'R', '0', '5')},
    {chunk::tag('V', 'W', 'W', '1'), chunk::tag('V', 'W', 'W', '5')},
};

// The wet parameter an effect type kept before its current one (-1: the type had none).
struct WetMove {
  int retired;
  int current;
};
constexpr WetMove kWetMoves[VeltraneInst_c::kEffectTypes] = {
    {6, 12},   // CHORUS 1
    {4, 6},    // CHORUS 2
    {7, 8},    // COMPRESSOR
    {11, 13},  // CRUSHER
    {3, 12},   // DELAY (MOD)
    {11, 13},  // DELAY PING PONG
    {9, 14},   // DELAY STEREO
    {-1, -1},  // EQ (PARAM.)
    {2, 11},   // FILTER
    {2, 12},   // FLANGER
    {6, 7},    // GATOR
    {2, 11},   // PHASER
    {6, 11},   // REVERB
    {2, 9},    // WAH-WAH
};

constexpr int kCut3Envelope = 6, kCut4Envelope = 7;

bool containsNoCase(const std::string& text, const char* part) {
  const size_t n = std::strlen(part);
  if (n > text.size()) return false;
  for (size_t at = 0; at + n <= text.size(); ++at) {
    size_t k = 0;
    while (k < n && lowerAscii(text[at + k]) == lowerAscii(part[k]))
      ++k;
    if (k == n) return true;
  }
  return false;
}

// An amount scaled in single precision the way older versions stored the change.
int32_t scaledAmount(int32_t amount, float factor) {
  const float s = static_cast<float>(amount) / 10000.0f;
  return static_cast<int32_t>(std::trunc(s * factor * 10000.0f + 0.1f));
}

}  // namespace

bool Veltrane_c::acceptsPresetId(int32_t id) const {
  return Synth::acceptsPresetId(id) || matchAcceptedId(kEarlyFormatIds, id);
}

int32_t Veltrane_c::translateChunkTag(int32_t tag) {
  for (const TagRename& r : kTagRenames)
    if (r.stored == tag) return r.current;
  return tag;
}

int32_t Veltrane_c::mapForeignRecord(int32_t tag, int32_t order, const uint8_t* record, int32_t size, int slot) {
  return mapper_.mapPreset(tag, order, record, size, slot);
}

int32_t Veltrane_c::loadUnknownChunk(int32_t tag, int32_t order, const uint8_t* record, int32_t size, int slot) {
  ++unclaimedRecords_;
  const int32_t used = mapForeignRecord(tag, order, record, size, slot);
  // A record the mapper could not use whole is skipped, one it could map only in part still
  // sounds as far as it maps; the converter leaves the file of either.
  const bool inPart = mapper_.takeUnsuccessful();
  if (used != size || inPart) mappedCompletely_ = false;
  return used == size ? size : 0;
}

int32_t Veltrane_c::setProgramChunk(int slot, const void* data, int32_t size, const char* name) {
  // The migration and the refresh after the load belong to it: no block sees them half done.
  AudioHold hold(*this);
  const bool early = matchAcceptedId(kEarlyFormatIds, fxpIdBeingLoaded());
  earlyFormat_ = early;
  loadedEarlyFormat_ = early;
  packChunks = !early;  // early programs were stored unpacked
  // The load sets every part of the slot back to its defaults before it reads the program,
  // the editor state too.
  const int32_t page = tmp_.getValue(0, VeltraneTmp_c::GuiEditPage);
  const int32_t title = tmp_.getValue(0, VeltraneTmp_c::LoadPageTitle);
  const int32_t result = Synth::setProgramChunk(slot, data, size, name);
  if (ParaSet_c* set = tmp_.getParaSet()) {
    set->setValue(0, VeltraneTmp_c::GuiEditPage, page);
    set->setValue(0, VeltraneTmp_c::LoadPageTitle, title);
    // The page's flag too: the page's CLOSE toggles it, and a flag left at its default made
    // the first CLOSE after a load (the setup's startup sound, chosen by PATH) reopen the page.
    for (int k = VeltraneTmp_c::SetupVisible; k <= VeltraneTmp_c::SoundSelectorVisible; ++k)
      set->setValue(0, k, page == k ? 1 : 0);
  }
  packChunks = true;
  // A program kept waiting for the render lock is migrated when it is applied; it must still
  // be read as the format it came in.
  if (early && result > 0 && isProgramLoadPending(slot)) earlyPending_ = true;

  setInstrumentActive(0, false);
  Lock_c& lock = instrument_.renderLock();
  const bool held = lock.lock();  // bounded; without it the refresh goes on regardless
  refreshInstruments(0, instrumentSlots());
  // The effect rows of the destination list follow the slots' effect types of this program
  // (the steps after the load have mostly built that list already).
  matrix_.refreshDestinations();
  if (EditorLink* link = getEditorLink()) link->rebuildMenus();
  earlyFormat_ = false;
  if (tmp_.getValue(0, VeltraneTmp_c::GuiEditPage) == VeltraneTmp_c::kPageSoundId) showSoundIdHistory();
  refreshEditorPage();
  if (getHostKind() != 0) updateHostDisplay();
  setInstrumentActive(0, true);
  if (held) lock.unlock();
  return result;
}

int32_t Veltrane_c::parseProgramChunk(int slot, int kind) {
  // A sister preset's module records follow the routing of its own global record only.
  if (kind == 0) mapper_.beginProgram();
  const int32_t result = Synth::parseProgramChunk(slot, kind);
  if (kind != 0 || slot != 0 || result <= 0) return result;
  // The migration runs where the program is applied, under the same render lock, so a program
  // applied later (its lock was taken) is migrated as well.
  const bool early = earlyFormat_ || earlyPending_;
  earlyPending_ = false;
  const bool wasEarly = earlyFormat_;
  earlyFormat_ = early;
  if (early) {
    for (int m : {kCut3Envelope, kCut4Envelope})
      if (ParaSet_c* set = tones_[0].envelope[m].getParaSet()) set->resetCopy(0);
    if (ParaSet_c* set = glo_.getParaSet()) set->setValue(0, VeltraneGlo_c::DspVersion, 0);
  }
  migrateProgram();
  earlyFormat_ = wasEarly;
  return result;
}

void Veltrane_c::migrateProgram() {
  ParaSet_c* glo = glo_.getParaSet();
  ParaSet_c* mx = matrix_.getParaSet();
  if (glo == nullptr || mx == nullptr || !mx->isValidCopy(0)) return;
  const int32_t v = glo->getValue(0, VeltraneGlo_c::DspVersion);
  const bool own = !earlyFormat_;
  const Parameter_c* rows = mx->getCopy(0);
  VeltraneTone_c& voice = tones_[0];
  auto source = [&](int r) { return rows[Matrix_c::kSourceParam + r].value; };
  auto dest = [&](int r) { return rows[Matrix_c::kDestParam + r].value; };
  auto amount = [&](int r) { return rows[Matrix_c::kAmountParam + r].value; };
  auto text = [&](int index) {
    std::string t;
    rows[index].getEntryText(t);
    return t;
  };
  auto scale = [&](int r, float factor) { mx->setValue(0, Matrix_c::kAmountParam + r, scaledAmount(amount(r), factor)); };
  auto depthRow = [&](int r) { return VeltraneTone_c::isDepthDestination(dest(r)); };

  // 1: envelope times came to act twice as long.
  if (v < 951) {
    static const char* const kTimes[] = {"Env$Attack",  "Env$Hold",  "Env$Decay",  "Env$Release",
                                         "Env $Attack", "Env $Hold", "Env $Decay", "Env $Release"};
    for (int r = 0; r < Matrix_c::kRows; ++r) {
      const std::string d = text(Matrix_c::kDestParam + r);
      for (const char* t : kTimes)
        if (containsNoCase(d, t)) {
          scale(r, 0.5f);
          break;
        }
    }
  }
  // 2: unipolar sources came to act on a row's depth at half strength.
  if (v < 955 && own)
    for (int r = 0; r < Matrix_c::kRows; ++r)
      if (voice.isUnipolarSource(source(r)) && depthRow(r)) scale(r, 2.0f);
  // 3: a depth row follows the doubling of the row its chain ends at. The flags come from
  // this program's rows, so the same program always migrates the same way.
  if (v < 964 && own) {
    bool halve[Matrix_c::kRows] = {};
    for (int r = 0; r < Matrix_c::kRows; ++r) halve[r] = depthRow(r) && voice.rowDoublingFlag(rows, r);
    for (int r = 0; r < Matrix_c::kRows; ++r)
      if (halve[r]) scale(r, 0.5f);
  }
  // 4: the negative mod wheel and the unipolar sources on non-pitch rows.
  if (v < 970 && own) {
    for (int r = 0; r < Matrix_c::kRows; ++r)
      if (containsNoCase(text(Matrix_c::kSourceParam + r), "Mod Wheel Sub")) scale(r, 0.5f);
    for (int r = 0; r < Matrix_c::kRows; ++r) {
      const int32_t s = source(r);
      if (!voice.isUnipolarSource(s) || VeltraneTone_c::amountRange(rows, r, 0) != 0) continue;
      if (voice.isNegativeSource(s) || !voice.isAdditiveDestination(dest(r))) scale(r, 2.0f);
    }
  }
  // 5: the effect wet rows name their slot's effect.
  if (v < 1011 && own) {
    static const char kOldFx[] = "Effects  $Fx ";
    for (int r = 0; r < Matrix_c::kRows; ++r) {
      const std::string d = text(Matrix_c::kDestParam + r);
      const size_t at = d.find(kOldFx);
      if (at == std::string::npos) continue;
      const size_t digit = at + sizeof kOldFx - 1;
      const char c = digit < d.size() ? d[digit] : '0';
      const int slot = c < '1' ? 0 : (c > '6' ? 5 : c - '1');
      int type = matrixEffectType(slot);
      if (type < 0 || type >= VeltraneInst_c::kEffectTypes) type = 0;
      char renamed[64];
      std::snprintf(renamed, sizeof renamed, "Fx%d %5s$Wet       ", slot + 1, matrix_.effectNames(type).shortName);
      mx->setText(0, Matrix_c::kDestParam + r, renamed);
    }
  }
  // 6: the effects' wet moved to a parameter of its own, with twice the range.
  if (v < 1070 && own)
    for (int type = 0; type < VeltraneInst_c::kEffectTypes; ++type) {
      const WetMove& m = kWetMoves[type];
      if (m.retired < 0) continue;
      for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s) {
        VariatorInst_c* fx = instrument_.effectInstance(type, s);
        ParaSet_c* set = fx != nullptr ? fx->getParaSet() : nullptr;
        if (set != nullptr && set->isValidCopy(0)) set->setValue(0, m.current, set->getValue(0, m.retired) / 2);
      }
    }
  // 7: a constant-rate glide time came to count in steps 48 times as long.
  if (v < 1072 && own)
    if (ParaSet_c* g = voice.glide.getParaSet(); g != nullptr && g->isValidCopy(0)) {
      const int32_t mode = g->getValue(0, RampGlide_c::kGlideMode);
      if ((mode == RampGlide_c::kHeld || mode == RampGlide_c::kOn) &&
          g->getValue(0, RampGlide_c::kConst) == RampGlide_c::kConstRate)
        g->setValue(0, RampGlide_c::kTime, g->getValue(0, RampGlide_c::kTime) / 48);
    }
  // 8: the LFOs of the first engine.
  if (v < kCurrentDspVersion) {
    glo->setValue(0, VeltraneGlo_c::DspVersionSwitch, 0);
    applyLfoVersion();
  }
  glo->setValue(0, VeltraneGlo_c::DspVersion, kCurrentDspVersion);
}

void Veltrane_c::applyLfoVersion() {
  const int32_t engine = glo_.getParaSet() != nullptr ? glo_.getValue(0, VeltraneGlo_c::DspVersionSwitch) : 1;
  // The voices read the LFOs' instance index as the engine whose phase behaviour they keep.
  const int index = engine >= 1 ? 6 : 5;
  for (VeltraneTone_c& t : tones_)
    for (LFO5_c& l : t.lfo) l.setInstanceIndex(index);
}
