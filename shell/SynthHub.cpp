// The parameter-changed hub (the shell's reactions to the three global sets), the base
// command and key handlers, and the value hints shown in an instrument's display text.
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/CommandCodes.h"
#include "framework/RegistryStore.h"
#include "framework/TextUtil.h"
#include "platform/os/Files.h"
#include "shell/EditorLink.h"
#include "shell/Synth.h"
#include "voice/ECS3_c.h"
#include "voice/Instrument_c.h"

namespace {

// tickValueHint counts these down by one per idle, so at 25 ms an idle 160 ticks last about 4 s
// and 9999 about 250 s, long enough to hold the hint while the control stays touched.
constexpr int kHintTicks = 160;
constexpr int kHintHeldTicks = 9999;
constexpr int kNoticeTicks = 400;  // about 10 s of 25 ms idles

// The code is narrowed to one byte: 256 would become 0, which both command handlers drop without a
// word. Codes must stay within 1 to 255.
RingCommand command(int code, int a, int b) {
  RingCommand c;
  c.code = static_cast<uint8_t>(code);
  c.a = a;
  c.b = b;
  return c;
}

// Only the space counts as blank; an empty string gives false and a tab gives true.
bool hasVisibleCharacter(const std::string& s) {
  for (char ch : s)
    if (ch != ' ') return true;
  return false;
}

}  // namespace

std::string Synth::loadErrorText(const std::string& path) {
  std::string shown = path;
  // Up to 48 bytes the path is shown whole. Beyond that the start and the end are kept: for a
  // 60-byte ASCII path the tail begins at byte 31, giving 16 + 3 + 29 = 48 bytes. A tail that
  // would begin inside a UTF-8 character moves forward, so it may be a little shorter.
  if (shown.size() > 48) {
    // Both cuts fall where a character begins: a part of one is text no box can show (Windows
    // shows the box empty).
    size_t tail = shown.size() - 29;
    while (tail < shown.size() && (static_cast<unsigned char>(shown[tail]) & 0xC0) == 0x80) ++tail;
    shown = shown.substr(0, utf8Cut(shown, 16)) + "..." + shown.substr(tail);
  }
  return "Could not load this preset!\n" + shown;
}

void Synth::applyTuneAndCcMode(bool tune, bool ccMode) {
  if (tune) {
    const double v = synGlo_.getValue(0, SynGlo_c::GloTune);  // tenths of a hertz
    // This is log2(v / 4400) / 4, an offset in units of four octaves: 4400 (440 Hz) gives 0 and
    // 8800 gives 0.25. A value of zero or less has no logarithm, so the previous factor stays.
    if (v > 0.0) tuningFactor_ = static_cast<float>(std::log(v / 4400.0) / (4.0 * std::log(2.0)));
  }
  if (ccMode) {
    const int32_t mode = synGlo_.getValue(0, SynGlo_c::MidiCcMode);
    // Only the step from mode 0 to mode 1 with audio already running asks for feedback; b = -1
    // makes the audio handler send all of it. The old mode has to be compared before the store
    // below overwrites it.
    if (midiCcMode_.load() == 0 && mode == 1 && samplesSinceAudioStart() > 0)
      pushAudioCommand(command(cmd::kFeedback, -1, -1), CmdBuffer_c::PushReplace);
    midiCcMode_.store(mode);
  }
}

// The part's address tells which global set changed, and parameter -1 means the whole set. The
// copy matters for the per-instrument set alone, where it is the slot.
void Synth::onGlobalParameterChanged(int copy, Part_c* part, int parameter) {
  const bool all = parameter == -1;
  if (part == nullptr) {
    // A loaded program or bank replaced the global set without naming a parameter.
    if (all) applyTuneAndCcMode(true, true);
    return;
  }
  if (part == sysGloPart_) {
    // The resize is put off by about 20 idles, half a second, and a further change restarts the
    // count. runIdle reads the setting again when the count reaches 0, so the last choice wins; -1
    // means no resize is due.
    if ((all || parameter == SysGlo_c::GuiResolution) && isOpened() && editorLink_ != nullptr &&
        editorLink_->getGuiSize() != sysGlo_.getValue(0, SysGlo_c::GuiResolution))
      guiSizeCountdown_ = 20;
    if ((all || parameter == SysGlo_c::AcceptMidiVolume) && isOpened()) {
      const bool on = sysGlo_.getValue(0, SysGlo_c::AcceptMidiVolume) != 0;
      for (int i = 0; i < instrumentSlots_; ++i)
        if (Instrument_c* instrument = instrumentObject(i)) instrument->setAcceptVolume(on);
    }
    return;
  }
  if (part == &synGlo_) {
    if (parameter == SynGlo_c::EditIns) {
      const int v = synGlo_.getValue(0, SynGlo_c::EditIns);
      // Inside a host call or during initialising the switch happens at once. Otherwise it goes
      // through the idle ring, where handleIdleCommand makes the same call while holding the part
      // state.
      if (hostCallDepth() > 0 || initialising_.load() > 0)
        selectEditInstrument(v);
      else
        pushIdleCommand(command(cmd::kEditInstrument, v, 0), CmdBuffer_c::PushPlain);
      return;
    }
    applyTuneAndCcMode(all || parameter == SynGlo_c::GloTune, all || parameter == SynGlo_c::MidiCcMode);
    return;
  }
  if (part != &synGloIns_) return;
  const int slot = clampSlot(copy);
  switch (parameter) {
    case SynGloIns_c::Solo: updateMuteSolo(slot, true, 0, instrumentSlots_ - 1, false); return;
    case SynGloIns_c::Mute: updateMuteSolo(slot, false, 0, instrumentSlots_ - 1, false); return;
    case SynGloIns_c::OutputSelection: applyOutputSelection(slot); return;
    case SynGloIns_c::Bank:
      // Posted rather than run here: the idle drains it under the part state, as it does the
      // program load posted below.
      pushIdleCommand(command(cmd::kBankOnGui, slot, synGloIns_.getValue(slot, SynGloIns_c::Bank)), CmdBuffer_c::PushPlain);
      return;
    case SynGloIns_c::ProgramOnGui:
      // curProgram follows the edited instrument, even when the change came from another slot.
      curProgram = synGloIns_.getValue(clampSlot(editInstrument_), SynGloIns_c::Program);
      pushIdleCommand(command(cmd::kProgramOnGui, slot, synGloIns_.getValue(slot, SynGloIns_c::Program)), CmdBuffer_c::PushPlain);
      return;
    case SynGloIns_c::PresetSavePath: {
      PathName_c path;
      synGloIns_.getPath(slot, SynGloIns_c::PresetSavePath, path);
      // Drops any fault an earlier write left, so that a reason told below belongs to this save.
      plat::files::clearWriteFault();
      // The sound stays what the name bar shows; the user learns it is not stored.
      if (path.empty()) return;
      const bool saved = saveFxp(slot, path);
      // With the flag off the save has still been made; it only goes without any message, on
      // success as on failure.
      if (!tellSaveFailures) return;
      if (saved) {
        // The filter is the user's choice and stays; a sound saved out of its sight is told.
        if (ratingFilterHides(slot, path)) showNotice("Save Sound: saved - the browser's rating filter hides it");
        tellSaveSideEffects(path);
      } else {
        tellNotSaved("Save Sound", "The sound", path);
      }
      return;
    }
    case SynGloIns_c::PresetLoadPath: {
      PathName_c path;
      synGloIns_.getPath(slot, SynGloIns_c::PresetLoadPath, path);
      if (path.empty()) return;
      if (!loadFxp(slot, path)) {
        showMessage("Tarnwel Load Error", loadErrorText(path.text()).c_str());
      }
      return;
    }
    default: return;
  }
}

// ---- Commands and keys ----------------------------------------------------------------------

bool Synth::handleCommand(int code, int a, int b, void* item) {
  HostCallScope scope(*this);
  // -1 stands for the edited instrument; any other value is passed on as given, unclamped.
  const int s = a == -1 ? clampSlot(editInstrument_) : a;
  switch (code) {
    // b packs two bytes: 0x010D arrives as key 13 and a third argument of 1. handleKey looks at
    // the key alone, so this one steps to the next preset.
    case cmd::kKeyDown: return handleKey(a, b & 0xFF, (b >> 8) & 0xFF);
    case cmd::kPresetPathToEntry: {
      PathName_c path;
      synGloIns_.getPath(clampSlot(editInstrument_), SynGloIns_c::PresetLoadPath, path);
      setMappedTextRecord(a, path);
      return true;
    }
    case cmd::kNextPreset: stepPreset(s, true); return true;
    case cmd::kPreviousPreset: stepPreset(s, false); return true;
    case cmd::kRefreshPage: refreshEditorPage(); return true;
    case cmd::kShowLibrary: sysGlo_.libraryPath().showInExplorer(); return true;
    case cmd::kPlayGuiNote:
      if (item != nullptr) playGuiNote(*static_cast<const Note_c*>(item));
      return true;
    case cmd::kForgetLearned: {
      // Removes the assignments of the control last touched for learning.
      int slot = -1, entry = -1;
      if (controllerTable_ != nullptr && controllerTable_->pendingTarget(slot, entry))
        controllerTable_->deleteMatching(clampSlot(editInstrument_), entry);
      return true;
    }
    case cmd::kNoAction: return true;
    default: return false;
  }
}

bool Synth::handleKey(int, int virtualKey, int) {
  switch (virtualKey) {
    case 11:
    case 12: return handleCommand(cmd::kPreviousPreset, 0, 0, nullptr);
    case 13:
    case 14: return handleCommand(cmd::kNextPreset, 0, 0, nullptr);
    default: return false;
  }
}

// ---- Value hints ----------------------------------------------------------------------------

void Synth::addValueHint(int row, int entry, int firstInstrument, int endInstrument, int style, int mode) {
  // A row outside 0 and 1 is ignored, and a second call for a row replaces its hint. The
  // instrument range is half open: endInstrument itself is not covered.
  if (row < 0 || row > 1) return;
  valueHints_[row] = ValueHint{entry, firstInstrument, endInstrument, style, mode};
}

// Resolves the host index to a part, parameter and slot, then writes the value's text into the
// display of each hint row that covers the slot. The countdown and the active flag are touched
// only if some row was written.
void Synth::showValueHint(int hostIndex) {
  const int entry = hostIndex % kHostStride;
  const EPAS_c* e = isOpened() ? mapEntry(entry) : nullptr;
  if (e == nullptr) return;
  Part_c* part = nullptr;
  int parameter = -1, copy = 0;
  resolveMapEntry(entry, part, parameter, copy);
  if (parameter < 0) return;
  // A negative copy means the parameter is tied to no slot, so the edited instrument's display is
  // used.
  const int slot = clampSlot(copy < 0 ? editInstrument_.load() : copy);
  bool shown = false;
  for (const ValueHint& h : valueHints_) {
    // A negative entry marks a row without a hint.
    if (h.entry < 0 || slot < h.firstInstrument || slot >= h.endInstrument) continue;
    if (entry == h.entry) {
      // The display itself changed: let the hint end soon, write nothing.
      if (valueHintCountdown_ > 3) valueHintCountdown_ = 3;
      continue;
    }
    if (!e->valueHint || part == nullptr) continue;
    std::string name, value, unit;
    char hostName[kHostTextBytes] = {};
    getParameterName(hostIndex, hostName);
    name = hostName;
    // Value and unit are fetched for each slot, while the name stays that of the host index. With
    // "Cutoff", "50" and "%", mode 3 gives "Cutoff 50 %" either way; the other modes give "50 %",
    // except that alt adds the unit in mode 2 only and otherwise gives "50".
    auto textFor = [&](int s, int mode, bool alt) {
      part->getDisplayText(s, parameter, value);
      part->getUnit(s, parameter, unit);
      if (!alt) return mode == 3 && hasVisibleCharacter(name) ? name + " " + value + " " + unit : value + " " + unit;
      if (mode == 2) return value + " " + unit;
      if (mode == 3) return name + " " + value + " " + unit;
      return value;
    };
    // Style 0 writes the one slot and notifies the hint's own entry. Other styles write every slot
    // in the range, each with its own value, and redraw the page instead.
    if (h.style == 0) {
      synGloIns_.setString(slot, SynGloIns_c::GlobalDisplay, textFor(slot, h.mode, false));
      notifyParameterChanged(h.entry, hostCallDepth() > 0, true);
    } else {
      for (int s = h.firstInstrument; s < h.endInstrument && s < instrumentSlots_; ++s)
        synGloIns_.setString(s, SynGloIns_c::GlobalDisplay, textFor(s, h.mode, true));
      refreshEditorPage();
    }
    shown = true;
  }
  if (!shown) return;
  {
    // The hint takes over the bar, so the text kept under an earlier notice is given up: with the
    // cover off, uncoverNameBar and putStoredNameBar do nothing.
    ScopedLock_c held(nameBarCoverLock_);
    nameBarCover_.on = false;
  }
  valueHintCountdown_ = entry == touchedEntry_ ? kHintHeldTicks : kHintTicks;
  synGloIns_.setValue(0, SynGloIns_c::GloDisplayActive, 1);
  if (editorLink_ != nullptr) editorLink_->applyVisibilityRules(-1);
  refreshEditorPage();
}

void Synth::updateValueHint(int entry) { showValueHint(entry); }

void Synth::tellNotSaved(const char* caption, const std::string& what, const PathName_c& path,
                         plat::files::WriteFault fault) {
  const std::string reason = plat::files::writeFaultText(fault);
  std::string text = what + " was not saved: " + reason + ".";
  if (!path.empty()) text += "\n" + path.text() + "\nAn earlier file of that name is unchanged.";
  showMessage(caption, text.c_str());
}

void Synth::showNotice(const std::string& text) {
  // The editor reads the text and flag between its idles: never from the audio thread.
  if (AudioThreadScope::active()) return;
  // Line breaks and tabs become spaces so the notice stays on one line.
  std::string line = text;
  for (char& c : line)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  const int slot = clampSlot(editInstrument_);
  // Must come before the flag is set: coverNameBar keeps the flag's earlier value for
  // putStoredNameBar.
  coverNameBar(slot, line);
  valueHintCountdown_ = kNoticeTicks;
  synGloIns_.setValue(0, SynGloIns_c::GloDisplayActive, 1);
  for (const ValueHint& h : valueHints_)
    if (h.entry >= 0) notifyParameterChanged(h.entry, hostCallDepth() > 0, true);
  if (editorLink_ != nullptr) editorLink_->applyVisibilityRules(-1);
  refreshEditorPage();
}

// Above 0 the count runs down, at 0 the display is switched off and the name bar restored, and -1
// means nothing is left to end.
void Synth::tickValueHint() {
  if (valueHintCountdown_ > 0) {
    --valueHintCountdown_;
    return;
  }
  if (valueHintCountdown_ < 0) return;
  synGloIns_.setValue(0, SynGloIns_c::GloDisplayActive, 0);
  uncoverNameBar();
  if (editorLink_ != nullptr) editorLink_->applyVisibilityRules(-1);
  refreshEditorPage();
  valueHintCountdown_ = -1;
}

void Synth::coverNameBar(int slot, const std::string& notice) {
  // The bar is written outside the cover's lock: its change notices reach the hub.
  std::string live;
  int restoreSlot = -1;
  std::string restoreText;
  {
    ScopedLock_c held(nameBarCoverLock_);
    NameBarCover& c = nameBarCover_;
    if (c.on) synGloIns_.getString(c.slot, SynGloIns_c::GlobalDisplay, live);
    // A load since the last notice replaced the bar: what it holds now is what is stored.
    if (c.on && live != c.shown) c.on = false;
    // Only one slot can be covered at a time; a notice for another slot first gives the old one
    // its text back.
    if (c.on && c.slot != slot) {
      restoreSlot = c.slot;
      restoreText = c.stored;
      c.on = false;
    }
    // The text is stored only when no cover is on. If "Pad" is covered by one notice and then a
    // second, the stored text is still "Pad", not the first notice.
    if (!c.on) {
      synGloIns_.getString(slot, SynGloIns_c::GlobalDisplay, c.stored);
      c.storedActive = synGloIns_.getValue(0, SynGloIns_c::GloDisplayActive);
      c.slot = slot;
    }
  }
  if (restoreSlot >= 0) synGloIns_.setString(restoreSlot, SynGloIns_c::GlobalDisplay, restoreText);
  synGloIns_.setString(slot, SynGloIns_c::GlobalDisplay, notice);
  ScopedLock_c held(nameBarCoverLock_);
  // Read back instead of copied from the notice, so the later comparisons hold even if the set
  // keeps the text in altered form.
  synGloIns_.getString(slot, SynGloIns_c::GlobalDisplay, nameBarCover_.shown);
  nameBarCover_.on = true;
}

void Synth::uncoverNameBar() {
  std::string live, stored;
  int slot = -1;
  {
    ScopedLock_c held(nameBarCoverLock_);
    if (!nameBarCover_.on) return;
    nameBarCover_.on = false;
    synGloIns_.getString(nameBarCover_.slot, SynGloIns_c::GlobalDisplay, live);
    // A bar that no longer shows the notice was rewritten meanwhile, and the newer text must not
    // be replaced by the stored one.
    if (live != nameBarCover_.shown) return;
    slot = nameBarCover_.slot;
    stored = nameBarCover_.stored;
  }
  synGloIns_.setString(slot, SynGloIns_c::GlobalDisplay, stored);
}

// Puts the covered text and flag back for a moment. True means the lock is still held and the
// caller must follow with putNoticeBack; after false nothing was changed and putNoticeBack must
// not be called.
bool Synth::putStoredNameBar() {
  if (!nameBarCoverLock_.lock()) return false;
  ParaSet_c* set = synGloIns_.getParaSet();
  std::string live;
  if (nameBarCover_.on && set != nullptr) synGloIns_.getString(nameBarCover_.slot, SynGloIns_c::GlobalDisplay, live);
  if (!nameBarCover_.on || set == nullptr || live != nameBarCover_.shown) {
    nameBarCoverLock_.unlock();
    return false;
  }
  // Plain values: nothing reacts to a bar that shows the same notice again at once.
  set->setString(nameBarCover_.slot, SynGloIns_c::GlobalDisplay, nameBarCover_.stored);
  set->setValue(0, SynGloIns_c::GloDisplayActive, nameBarCover_.storedActive);
  return true;  // held until putNoticeBack
}

// Relies on putStoredNameBar having returned true: that call checked the set for null and took the
// lock released here.
void Synth::putNoticeBack() {
  ParaSet_c* set = synGloIns_.getParaSet();
  set->setString(nameBarCover_.slot, SynGloIns_c::GlobalDisplay, nameBarCover_.shown);
  set->setValue(0, SynGloIns_c::GloDisplayActive, 1);
  nameBarCoverLock_.unlock();
}

// Both rows give the edited instrument's display text; any other row gives an empty one.
void Synth::formatValueHint(int row, std::string& text) {
  text.clear();
  if (row >= 0 && row < 2) synGloIns_.getString(clampSlot(editInstrument_), SynGloIns_c::GlobalDisplay, text);
}

void Synth::formatValueHintAlt(int row, std::string& text) { formatValueHint(row, text); }
