// Veltrane_c: what follows a parameter change that spans parts. The polyphony from "Voices",
// the effect each FX slot runs, the LFO modes, the generators' FM high-pass mode, the routes of
// the patch bay, the editor's usage marks and controller lamps, the level editors' settings,
// and the effect targets that connect matrix rows to the inputs of the effects. Everything runs on the thread that changed
// the parameter; a change through the host map holds the instrument's render lock meanwhile.
#include <algorithm>
#include <cstring>
#include <string>

#include "framework/TextUtil.h"
#include "instrument/GuiTags.h"
#include "instrument/HostParamTable.h"
#include "instrument/Veltrane_c.h"

#include "shell/EditorLink.h"
#include "shell/SynGlo_c.h"
#include "shell/SysGlo_c.h"
#include "voice/ECS3_c.h"

namespace {

constexpr int kPolyphony[14] = {1, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32};

// The lamps of "Usage Velocity", "Usage ModWheel", "Usage PitWheel", "Usage AT/Pressure".
constexpr int kUsageLampTags[4] = {tags::kUsageVelocity, tags::kUsageModWheel, tags::kUsagePitchWheel,
                                     tags::kUsageAftertouch};

constexpr int kMatrixRows = Tone_c::kRows;
constexpr int kPitchDestinations[] = {0, 11, 22, 33, 80};
constexpr int kFirstDepthDestination = 150;
constexpr int kRangeSemitones = 48;
constexpr int kLfoSyncOff = -13;  // "Frequency" (Notes) at its minimum: the LFO runs in Hz

std::string lowered(const char* text, size_t width) {
  std::string s(text != nullptr ? text : "", text != nullptr ? strnlen(text, width) : 0);
  for (char& c : s) c = lowerAscii(c);
  return s;
}

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The digit at position 4 of a source text ("LFO 3", "Mod 2 Envelope"), 1..highest, else 0.
int fifthDigit(const std::string& s, int highest) {
  if (s.size() < 5 || s[4] < '1' || s[4] > '0' + highest) return 0;
  return s[4] - '0';
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---- The hub ---------------------------------------------------------------------------------

void Veltrane_c::onGlobalParameterChanged(int copy, Part_c* part, int n) {
  Synth::onGlobalParameterChanged(copy, part, n);
  if (!isOpened() || glo_.getParaSet() == nullptr) return;
  const bool all = n == -1;
  VeltraneTone_c& first = tones_[0];
  Part_c* generator = &first.generator;
  const bool glo = part == &glo_;
  const auto in = [n](int lo, int hi) { return n >= lo && n <= hi; };

  // 1. What the editor marks as used and the controller lamps.
  if (all || part == &matrix_ || part == &first.glide || (glo && in(VeltraneGlo_c::GlideToOscPitch, 50)) ||
      (part == generator && (in(GenVeltrane_c::POn, GenVeltrane_c::POn + 3) ||
                             in(GenVeltrane_c::PFilOn, GenVeltrane_c::PFilOn + 3) ||
                             in(GenVeltrane_c::PFilVelTrack, GenVeltrane_c::PFilVelTrack + 3)))) {
    updateUsageIndicators();
    updateControllerUsage();
  }
  // 2. An oscillator switched on gets its frames, one switched off lets them go: here, or at the
  // next idle when the change came on the audio thread (which never builds).
  if (all || (part == generator && in(GenVeltrane_c::POn, GenVeltrane_c::POn + 3))) {
    const bool audio = onHostAudioThread();
    for (int k = 0; k < kWaveStores; ++k) {
      WaveROMVeltrane_c* store = waveStores_[k];
      if (store == nullptr || (!all && n != GenVeltrane_c::POn + k)) continue;
      if (audio)
        store->noteSoundingChanged();
      else
        store->followSounding();
    }
  }
  // 3. The arpeggiator's step controls after its step count changed.
  if (n == 3 && part != nullptr && part == instrument_.sequencer(0))
    for (int step = 2; step < 32; ++step) notifyParameterChanged(tags::kFirstArpStep + step, false, false);
  // 4. The editor state.
  if (part == &tmp_ || all) editorStateChanged(n);
  // 5. The sound.
  if (glo || all) soundParameterChanged(copy, n);
  // 6. The preset browser: a bank chosen on the bank page shows its sounds; a sound chosen
  // closes the browser when the setup asks for it. The Ok button follows whether a preset
  // path is known.
  if (part == &synGloIns() && tmp_.getParaSet() != nullptr) {
    ParaSet_c* set = tmp_.getParaSet();
    if (n == SynGloIns_c::Bank && tmp_.getValue(0, VeltraneTmp_c::BankSelectorVisible) != 0) {
      set->setValue(0, VeltraneTmp_c::SoundSelectorVisible, 1);
      showBrowserPage(VeltraneTmp_c::SoundSelectorVisible);
    }
    if (n == SynGloIns_c::ProgramOnGui && tmp_.getValue(0, VeltraneTmp_c::SoundSelectorVisible) != 0 &&
        systemSetting(SysGlo_c::CloseOnPresetSelect, 0) != 0) {
      set->setValue(0, VeltraneTmp_c::SoundSelectorVisible, 0);
      clearAudition();
      showBrowserPage(VeltraneTmp_c::SoundSelectorVisible);
    }
    const Parameter_c* path = synGloIns().getParameter(0, SynGloIns_c::PresetDisplay);
    const char* text = path != nullptr ? path->textBuffer() : nullptr;
    const bool known = text != nullptr && (std::strlen(text) > 1 || (text[0] != '\0' && text[0] != ' '));
    if (set->getValue(0, VeltraneTmp_c::BrowserOkEnabled) != (known ? 1 : 0)) {
      set->setValue(0, VeltraneTmp_c::BrowserOkEnabled, known ? 1 : 0);
      notifyParameterChanged(tags::kBrowserOk, false, false);
    }
  }
  // 7. The arpeggiator follows the song position or not.
  if ((all || (part == &synGlo() && n == SynGlo_c::LockArpToSongPosition)) && instrument_.sequencer(0) != nullptr)
    instrument_.sequencer(0)->setLockToSongPosition(synGlo().getValue(clampInt(copy, 0, instrumentSlots() - 1),
                                                                      SynGlo_c::LockArpToSongPosition) != 0);
  // 8. The start-phase displays.
  for (int i = 0; i < VeltraneTone_c::kPairs; ++i)
    if (all || (part == generator && (n == GenVeltrane_c::PFreeRun + i || n == GenVeltrane_c::PPhase + i))) {
      updateStartPhaseDisplay(i);
      notifyParameterChanged(tags::kStartPhase + tags::kOscillatorStride * i, false, false);
    }
  // 9. The routes of the filters and of the FX slots.
  const bool fxRoute = glo && n >= VeltraneGlo_c::fxRouteIndex(0) && n <= VeltraneGlo_c::fxRouteIndex(5) &&
                       (n - VeltraneGlo_c::fxRouteIndex(0)) % 4 == 0;
  if (all || fxRoute || (part == generator && in(GenVeltrane_c::PRoute1, GenVeltrane_c::PRoute2 + 3)))
    patchBay().fire(copy);
  // 9, 10. The setup's file settings act at once.
  if (all || (part != nullptr && part == sysGloPart_)) setupSettingChanged(copy, n);
  // 12. The LFO modes: a change of the mode itself starts the LFO afresh.
  for (int l = 0; l < VeltraneTone_c::kLfos; ++l) {
    const bool mode = all || (glo && n == VeltraneGlo_c::LfoMode + l);
    const bool timing = part == &first.lfo[l] && (n == LFO5_c::kFrequency || n == LFO5_c::kFrequencySync ||
                                                   n == LFO5_c::kPhase || n == LFO5_c::kFreeRun);
    if (mode || timing) setLfoMode(copy, VeltraneGlo_c::LfoMode + l, l, mode);
  }
  // 13. A wave store whose waves changed shows their mix while no level editor is open.
  if (n == 6)
    for (int i = 0; i < kWaveStores; ++i)
      if (part != nullptr && part == waveStores_[i] && tmp_.getParaSet() != nullptr &&
          tmp_.getValue(0, VeltraneTmp_c::ShowWaveform) < VeltraneTmp_c::kShowMix &&
          tmp_.getValue(0, VeltraneTmp_c::EditorOffFilGen) == VeltraneTmp_c::kNoEditor) {
        tmp_.getParaSet()->setValue(0, VeltraneTmp_c::ShowWaveform, VeltraneTmp_c::kShowMix);
        notifyParameterChanged(tags::kShowWaveform + tags::kOscillatorStride * i, false, false);
      }
}

bool Veltrane_c::changeReallocates(Part_c* part, int parameter) const {
  if (part != &glo_) return false;
  if (parameter == VeltraneGlo_c::Voices) return true;
  for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s)
    if (parameter == VeltraneGlo_c::fxTypeIndex(s)) return true;
  return false;
}

void Veltrane_c::soundParameterChanged(int copy, int n) {
  const bool all = n == -1;
  if (all || n == VeltraneGlo_c::Voices) applyVoiceCount();
  // A whole new sound (a program load) sets all six slots first and rebuilds what follows
  // from them once: the destination list depends on every slot.
  bool slotsChanged = false;
  for (int s = 0; s < VeltraneInst_c::kFxSlots; ++s)
    if (all || n == VeltraneGlo_c::fxTypeIndex(s))
      slotsChanged |= chooseSlotEffect(s, glo_.getValue(clampInt(copy, 0, instrumentSlots() - 1), VeltraneGlo_c::fxTypeIndex(s)));
  if (slotsChanged) effectSlotsChanged(all);
  if (all || n == VeltraneGlo_c::VelToVol || n == VeltraneGlo_c::PitchBendUp || n == VeltraneGlo_c::PitchBendDown)
    updateControllerUsage();
  if (all || n == VeltraneGlo_c::OscFmHpMode) {
    const int mode = glo_.getValue(0, VeltraneGlo_c::OscFmHpMode);
    for (VeltraneTone_c& t : tones_) t.generator.setFmHighPassMode(mode);
  }
  // The LFOs keep the phase behaviour of the engine the sound was made with.
  if (all || n == VeltraneGlo_c::DspVersionSwitch) applyLfoVersion();
}

void Veltrane_c::editorStateChanged(int n) {
  using Tmp = VeltraneTmp_c;
  ParaSet_c* set = tmp_.getParaSet();
  if (set == nullptr) return;
  // The page switches: setup, controller assignments, the two preset browsers.
  if (n == Tmp::EcsEditorVisible) {
    if (controllerTable() != nullptr) controllerTable()->saveToRegistry();
    showBrowserPage(n);
    return;
  }
  if (n == Tmp::SetupVisible) {
    showBrowserPage(n);
    return;
  }
  if (n == Tmp::BankSelectorVisible || n == Tmp::SoundSelectorVisible) {
    if (tmp_.getValue(0, n) != 0) {
      if (!isAuditioning()) beginAudition(0);
      showBrowserPage(n);
    } else if (hasPresetPath()) {
      showBrowserPage(n);
      clearAudition();
    } else {
      set->setValue(0, n, 1);  // nothing to return to: the browser stays
    }
    return;
  }
  // The controller page's tool menu: three ways to sort, and clearing all (after a question).
  if (n == Tmp::EcsTool) {
    if (ECS3_c* table = controllerTable()) {
      const int tool = tmp_.getValue(0, Tmp::EcsTool);
      if (tool <= ECS3_c::SortByTarget)
        table->sortEntries(tool);
      else
        table->confirmClearAll();
    }
    enableControllerRows();
    refreshEditorPage();
    return;
  }
  // A file chosen on a browser page: loaded, or read to blend toward.
  if (n >= Tmp::LoadedGenIndex && n <= Tmp::BlendFilIndex) {
    loadOrBlendChosenFile(n);
    if (n >= Tmp::BlendGenIndex) {
      setEditorValue(Tmp::GuiEditPage, Tmp::kPageNone);
      updatePageFlags();
      refreshEditorPage();
    } else if (systemSetting(SysGlo_c::CloseOnPresetSelect, 0) != 0) {
      closePage();
    }
  }
  // The "File IO" menus of the module panels: the chosen copy, paste or init.
  if (n >= Tmp::FileIo && n <= Tmp::FileIo + 30) fileIoAction(n);
  const bool switchWithGenerator = systemSetting(SysGlo_c::SwitchEnvWithGen, 0) != 0;
  const bool editorShown = tmp_.getValue(0, Tmp::EditorOffFilGen) >= Tmp::kFilterEditor;
  if (n == Tmp::OscFilSelect && editorShown) {
    // A blend in progress on the newly selected oscillator's curve is kept.
    if (tmp_.getValue(0, Tmp::WaveBlendAmount) >= 1)
      if (WaveROMVeltrane_c* store = waveStore(selectedOscillator()))
        store->keepCurveEdit(std::clamp(commandView(), static_cast<int>(CurveFilter), static_cast<int>(CurveWaveB)));
    // The open level editor edits the oscillator now selected.
    chooseWaveDisplay();
    if (switchWithGenerator) selectModulators(tmp_.getValue(0, Tmp::OscFilSelect));
    // The previous/next file buttons belong to the oscillator that was shown.
    clearLevelFileStepEnables();
  }
  if (n == Tmp::ShowWaveform && editorShown) chooseWaveDisplay();
  if ((n == Tmp::LeftModSelect || n == Tmp::RightModSelect) && switchWithGenerator) {
    const int v = tmp_.getValue(0, n);
    if (v < 4) selectModulators(v);
  }
  // The level editors follow their edit modes, pattern, drawing curve and selection tool.
  const bool mask = n == Tmp::OscEditMode || n == Tmp::FilEditMode ||
                    (n >= Tmp::EditPatternUse && n <= Tmp::EditPatternCount1);
  if (mask || n == Tmp::EditToolOn) resetEditToolStart();
  if (mask || n == Tmp::EditToolOn || n == Tmp::EditingCurve || n == Tmp::EditorOffFilGen ||
      (n >= Tmp::EditToolGenStart && n <= Tmp::EditToolFilEnd) || n == -1)
    handLevelEditorSettings(false);
  if (n == Tmp::EditToolOn)
    if (EditorLink* link = getEditorLink()) link->setEditTool(tmp_.getValue(0, Tmp::EditToolOn) != 0);
  // A program load (or any change of every value) leaves the page flags as the page is.
  if (n == -1) updatePageFlags();
}

void Veltrane_c::setupSettingChanged(int copy, int n) {
  // The Save Sound dialog starts in "my sounds" while the setup says so.
  if (n == -1 || n == SysGlo_c::SaveToMySounds)
    if (EditorLink* link = getEditorLink()) link->saveFolderSettingChanged();
  if (n == -1) return;
  if (n == SysGlo_c::DefaultPresetPath) {
    // The startup sound just chosen plays at once.
    const PathName_c path = sysGlo().presetPathValue();
    if (!path.empty() && !loadFxp(clampInt(copy, 0, instrumentSlots() - 1), path))
      showMessage("Tarnwel Load Error", loadErrorText(path.text()).c_str());
  }
  // A library folder just chosen is what the browser lists.
  if (n == SysGlo_c::DefaultLibraryPath) showLibrary(0, true);
  if (n == SysGlo_c::BrowserFilterLow || n == SysGlo_c::BrowserFilterHigh) {
    // The preset browser lists the ratings now asked for.
    if (FileList_c* list = presetList(0)) {
      list->filterLow = systemSetting(SysGlo_c::BrowserFilterLow, list->filterLow);
      list->filterHigh = systemSetting(SysGlo_c::BrowserFilterHigh, list->filterHigh);
      const PathName_c folder = list->folder;
      if (!folder.empty()) list->scanFolder(folder, false);
      findCurrentPreset();
    }
    notifyParameterChanged(tags::kPresetTable, false, false);
  }
  refreshEditorPage();
}

void Veltrane_c::handLevelEditorSettings(bool everything) {
  EditorLink* link = getEditorLink();
  if (link == nullptr || tmp_.getParaSet() == nullptr) return;
  // Bar i of the wave editor is mask index i; the filter-shape editor's bar i is band i + 60,
  // mask index i + 59: its pattern turns by that much.
  constexpr int kFilterFirstMaskIndex = 59;
  for (const int view : {0, -1}) {
    const HarmonicMask m = computeEditPattern(view);
    const int period = m.period < 1 ? 1 : (m.period > 32 ? 32 : m.period);
    const int turn = view < 0 ? kFilterFirstMaskIndex % period : 0;
    uint32_t bits = 0;
    for (int r = 0; r < period; ++r)
      if ((m.bits >> ((r + turn) % period)) & 1u) bits |= 1u << r;
    link->setLevelEditMask(view < 0 ? tags::kFilterLevelEditor : tags::kWaveLevelEditor, m.mode, bits, period);
  }
  link->setEditingCurve(static_cast<float>(tmp_.getValue(0, VeltraneTmp_c::EditingCurve)) * 0.01f);
  if (!everything) return;
  for (const int which : {VeltraneTmp_c::kWaveEditor, VeltraneTmp_c::kFilterEditor}) {
    const VeltraneTmp_c::EditorView view = tmp_.fitEditorView(which);
    levelEditorViewChanged(which, view.zoom, view.position);
  }
  link->setEditTool(tmp_.getValue(0, VeltraneTmp_c::EditToolOn) != 0);
}

void Veltrane_c::levelEditorViewChanged(int which, float zoom, float position) {
  if (EditorLink* link = getEditorLink())
    link->setLevelEditorView(which < 0 ? tags::kFilterLevelEditor : tags::kWaveLevelEditor, zoom, position);
}

void Veltrane_c::timingChanged() {
  if (glo_.getParaSet() == nullptr) return;
  for (int l = 0; l < VeltraneTone_c::kLfos; ++l) shareLfo(l, glo_.getValue(0, VeltraneGlo_c::LfoMode + l) == 1);
}

// ---- Voices ----------------------------------------------------------------------------------

void Veltrane_c::applyVoiceCount() {
  if (glo_.getParaSet() == nullptr) return;
  const int v = glo_.getValue(0, VeltraneGlo_c::Voices);
  // A value beyond the list is a count of its own.
  instrument_.setPolyphony(v < 0 ? kPolyphony[0] : (v > 13 ? v : kPolyphony[v]));
  instrument_.setMono(v == 0);
}

// ---- FX slots --------------------------------------------------------------------------------

void Veltrane_c::setEffectSlotType(int slot, int type) {
  if (chooseSlotEffect(slot, type)) effectSlotsChanged(false);
}

bool Veltrane_c::chooseSlotEffect(int slot, int type) {
  if (!isOpened()) return false;
  slot = clampInt(slot, 0, VeltraneInst_c::kFxSlots - 1);
  type = clampInt(type, 0, VeltraneInst_c::kEffectTypes - 1);
  VariatorInst_c* chosen = getEffectInstance(type, slot);
  if (chosen == nullptr) return false;
  VariatorInst_c* old = instrument_.currentEffect(slot);
  if (chosen != old) {
    // The old effect frees its lines only once the audio thread has left it.
    if (old != nullptr) old->disable();
    instrument_.setCurrentEffect(slot, chosen);
    chosen->enable();
  }
  return true;
}

void Veltrane_c::effectSlotsChanged(bool wholeSound) {
  if (wholeSound) matrix_.refreshDestinations();
  else matrix_.rebuildDestinations();
  // The destination menus show the new list (built on the editor's thread).
  if (EditorLink* link = getEditorLink()) link->rebuildMenus();
  updateUsageIndicators();
  updateControllerUsage();
  refreshEditorPage();
}

void Veltrane_c::setEffectSlotTypeById(int slot, int32_t partId) {
  if (!isOpened() || glo_.getParaSet() == nullptr) return;
  slot = clampInt(slot, 0, VeltraneInst_c::kFxSlots - 1);
  for (int type = 0; type < VeltraneInst_c::kEffectTypes; ++type) {
    const VariatorInst_c* fx = getEffectInstance(type, 0);
    if (fx == nullptr || fx->getId() != partId) continue;
    glo_.getParaSet()->setValue(0, VeltraneGlo_c::fxTypeIndex(slot), type);
    setEffectSlotType(slot, type);
    return;
  }
}

// ---- LFO modes -------------------------------------------------------------------------------

void Veltrane_c::setLfoMode(int copy, int index, int l, bool reset) {
  if (glo_.getParaSet() == nullptr) return;
  copy = clampInt(copy, 0, instrumentSlots() - 1);
  l = clampInt(l, 0, VeltraneTone_c::kLfos - 1);
  const int mode = glo_.getValue(copy, index);
  if (reset) {
    instrument_.clearLfoStartValues(l);
    for (VeltraneTone_c& t : tones_) t.lfo[l].setOneShot(mode == 2);
  }
  for (VeltraneTone_c& t : tones_) t.lfo[l].setFadeInReset(mode == 1);
  shareLfo(l, mode == 1);
  instrument_.setLfoInUse(l, tones_[0].lfo[l].getValue(copy, LFO5_c::kFrequencySync) > kLfoSyncOff);
}

void Veltrane_c::shareLfo(int l, bool shared) {
  Instrument_c::SharedLfoSync& record = instrument_.lfoSync(l);
  if (!shared) {
    record = Instrument_c::SharedLfoSync{};
    return;
  }
  LfoSyncInfo info;
  tones_[0].lfo[l].syncInfo(info);
  record.rate = info.rate;
  record.startPhase = info.startPhase;
  // An LFO that follows the song position keeps its phase when a note starts.
  record.restart = info.songPosition == 0;
}

// ---- Usage marks and lamps -------------------------------------------------------------------

void Veltrane_c::updateUsageIndicators() {
  ParaSet_c* tmp = tmp_.getParaSet();
  if (tmp == nullptr || matrix_.getParaSet() == nullptr) return;
  int mark[VeltraneTmp_c::GlideUsed + 1] = {};
  bool page[2] = {false, false};
  bool glideCurve = false;
  for (int r = 0; r < kMatrixRows; ++r) {
    if (!matrix_.isRowActive(r)) continue;
    page[r < 12 ? 0 : 1] = true;
    const Parameter_c* p = matrix_.getParameter(0, Matrix_c::kSourceParam + r);
    const std::string s = lowered(p != nullptr ? p->textBuffer() : nullptr, VeltraneMatrix_c::kSourceWidth);
    if (has(s, "envelope") && has(s, "mod") && fifthDigit(s, 3) > 0) mark[20 + fifthDigit(s, 3)] = 1;
    if (has(s, "envelope") && has(s, "osc") && fifthDigit(s, 4) > 0) mark[8 + fifthDigit(s, 4)] = 1;
    if (has(s, "envelope") && has(s, "fil") && fifthDigit(s, 4) > 0) mark[16 + fifthDigit(s, 4)] = 1;
    if (has(s, "lfo ") && fifthDigit(s, 5) > 0) mark[23 + fifthDigit(s, 5)] = 1;
    if (has(s, "glide ")) glideCurve = true;
  }
  const RampGlide_c& glide = tones_[0].glide;
  const int glideMode = glide.getValue(0, RampGlide_c::kGlideMode);
  if (glideMode != RampGlide_c::kOff) {
    const Parameter_c* m = glide.getParameter(0, RampGlide_c::kGlideMode);
    const bool bendMode = has(lowered(m != nullptr ? m->textBuffer() : nullptr, 32), "bend");
    bool routed = false;
    for (int i = VeltraneGlo_c::GlideToOscPitch; i <= VeltraneGlo_c::GlideToFilCutoff + 3; ++i)
      routed = routed || glo_.getValue(0, i) != 0;
    const bool bendless = bendMode && glide.getValue(0, RampGlide_c::kBend) == 0;
    mark[VeltraneTmp_c::GlideUsed] = glideCurve || (!bendless && routed);
  }
  const GenVeltrane_c& g = tones_[0].generator;
  for (int i = 0; i < VeltraneTone_c::kPairs; ++i) {
    const bool osc = g.getValue(0, GenVeltrane_c::POn + i) != 0;
    if (osc) mark[VeltraneTmp_c::OscUsed + i] = 1;
    if (osc && g.getValue(0, GenVeltrane_c::PFilOn + i) != 0) mark[VeltraneTmp_c::FilUsed + i] = 1;
  }
  for (int t = VeltraneTmp_c::OscUsed; t <= VeltraneTmp_c::GlideUsed; ++t) {
    if (t >= VeltraneTmp_c::OscPhaseUsed && t < VeltraneTmp_c::FilUsed) continue;
    if (tmp->getValue(0, t) == mark[t]) continue;
    tmp->setValue(0, t, mark[t]);
    const bool left = t <= VeltraneTmp_c::OscUsed + 3 || (t >= VeltraneTmp_c::ModEnvUsed && t < VeltraneTmp_c::LfoUsed) ||
                      t == VeltraneTmp_c::GlideUsed;
    notifyParameterChanged(left ? tags::kLeftModulators : tags::kRightModulators, false, false);
  }
  tmp->setValue(0, VeltraneTmp_c::MatrixPageAUsed, page[0] ? 1 : 0);
  tmp->setValue(0, VeltraneTmp_c::MatrixPageBUsed, page[1] ? 1 : 0);
  notifyParameterChanged(tags::kMatrixPages, false, false);
  if (EditorLink* link = getEditorLink()) link->colourMatrixRows();
}

void Veltrane_c::updateControllerUsage() {
  ParaSet_c* lamps = synGloIns().getParaSet();
  if (lamps == nullptr || glo_.getParaSet() == nullptr || matrix_.getParaSet() == nullptr) return;
  bool usedSource[VeltraneTone_c::kSourceCount] = {};
  for (int r = 0; r < kMatrixRows; ++r) {
    const int source = matrix_.getValue(0, Matrix_c::kSourceParam + r);
    if (source < 0 || source >= VeltraneTone_c::kSourceCount) continue;
    if (matrix_.getValue(0, Matrix_c::kDestParam + r) < 0 || matrix_.getValue(0, Matrix_c::kAmountParam + r) == 0) continue;
    usedSource[source] = true;
  }
  const GenVeltrane_c& g = tones_[0].generator;
  bool velocity = glo_.getValue(0, VeltraneGlo_c::VelToVol) != 0 || usedSource[1];
  for (int i = 0; i < VeltraneTone_c::kPairs; ++i)
    velocity = velocity || (g.getValue(0, GenVeltrane_c::PFilVelTrack + i) != 0 &&
                            g.getValue(0, GenVeltrane_c::PFilOn + i) != 0 && g.getValue(0, GenVeltrane_c::POn + i) != 0);
  bool bendRouted = false;
  for (int i = VeltraneGlo_c::PitchBendToGen; i <= VeltraneGlo_c::PitchBendToFilter + 3; ++i)
    bendRouted = bendRouted || glo_.getValue(0, i) != 0;
  const bool bendRange = glo_.getValue(0, VeltraneGlo_c::PitchBendUp) > 0 || glo_.getValue(0, VeltraneGlo_c::PitchBendDown) > 0;
  const bool lamp[4] = {velocity, usedSource[2] || usedSource[3],
                        (bendRange && bendRouted) || usedSource[6] || usedSource[7] || usedSource[8],
                        usedSource[4] || usedSource[5]};
  for (int k = 0; k < 4; ++k) {
    lamps->setValue(0, SynGloIns_c::UsageVelocity + k, lamp[k] ? 1 : 0);
    notifyParameterChanged(kUsageLampTags[k], false, false);
  }
}

void Veltrane_c::selectModulators(int k) {
  ParaSet_c* tmp = tmp_.getParaSet();
  if (tmp == nullptr) return;
  k = clampInt(k, 0, 3);
  for (int i : {VeltraneTmp_c::OscFilSelect, VeltraneTmp_c::LeftModSelect, VeltraneTmp_c::RightModSelect}) tmp->setValue(0, i, k);
  for (int tag : {tags::kModSelect, tags::kLeftModulators, tags::kRightModulators}) notifyParameterChanged(tag, false, false);
}

void Veltrane_c::updateStartPhaseDisplay(int i) {
  ParaSet_c* tmp = tmp_.getParaSet();
  if (tmp == nullptr) return;
  i = clampInt(i, 0, VeltraneTone_c::kPairs - 1);
  const GenVeltrane_c& g = tones_[0].generator;
  const bool free = g.getValue(0, GenVeltrane_c::PFreeRun + i) != 0;
  tmp->setValue(0, VeltraneTmp_c::OscPhaseUsed + i, free ? 0 : g.getValue(0, GenVeltrane_c::PPhase + i));
}

// ---- Effect targets --------------------------------------------------------------------------

VariatorInst_c* Veltrane_c::targetInstance(int type, int slot) {
  // Only the six slots that exist: a seventh would read past the bank.
  if (type < 0 || slot < 0 || slot >= VeltraneInst_c::kFxSlots) return nullptr;
  return getEffectInstance(type, slot);
}

void Veltrane_c::releaseEffectTarget(EffectTarget& t) {
  if (t.effect != nullptr) t.effect->disconnectModInput(t.input);
  t = EffectTarget{};
}

void Veltrane_c::clearEffectTargets() {
  for (VeltraneTone_c& t : tones_) t.setBoundEffectTargets(0);
  for (EffectTarget& t : effectTargets_) releaseEffectTarget(t);
}

void Veltrane_c::bindEffectTarget(int n, int destination, int type, int slot, int input) {
  n = clampInt(n, 0, kEffectTargets - 1);
  const VariatorInst_c* fx = targetInstance(type, slot);
  if (fx == nullptr) return;
  const bool additive = fx->isModInputAdditive(input);
  // Every voice writes the row's modulation into value n; the newest voice hands it on.
  for (VeltraneTone_c& t : tones_) {
    t.registerDestination(destination, n, additive);
    if (t.boundEffectTargets() < n + 1) t.setBoundEffectTargets(n + 1);
  }
}

void Veltrane_c::setEffectTarget(int n, int type, int slot, int input) {
  n = clampInt(n, 0, kEffectTargets - 1);
  EffectTarget& t = effectTargets_[n];
  releaseEffectTarget(t);
  t.effect = targetInstance(type, slot);
  t.input = t.effect != nullptr ? input : -1;
  if (t.effect != nullptr) t.effect->connectModInput(input, effectRecord(n));
  for (VeltraneTone_c& v : tones_) v.setBoundEffectTargets(n + 1);
}

// ---- Matrix amounts --------------------------------------------------------------------------

int Veltrane_c::matrixAmountRange(int row, int depth) {
  if (matrix_.getParaSet() == nullptr) return 0;
  for (;;) {
    row = clampInt(row, 0, kMatrixRows - 1);
    if (depth > kMatrixRows) return 0;
    const int d = matrix_.getValue(0, Matrix_c::kDestParam + row);
    for (int pitch : kPitchDestinations)
      if (d == pitch) return kRangeSemitones;
    if (d < kFirstDepthDestination || d >= kFirstDepthDestination + kMatrixRows) return 0;
    row = d - kFirstDepthDestination;
    ++depth;
  }
}
