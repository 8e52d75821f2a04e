// The volume tool: plays a preset's test notes, measures the peak of the output while they
// sound, and corrects the preset's main volume so that the peak lands at -3 dB, saving the
// preset over its file and going on to the next one, so a bank can be levelled preset by preset.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "framework/Note_c.h"
#include "framework/ParaSet_c.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "voice/ModalGuard_c.h"

namespace {

constexpr const char* kCaption = "Adjust Volume and Save to Disk";
// "Main Vol." moves in steps of 0.2 dB; a peak at P dB moves it by trunc(P x -5 - 15) steps.
constexpr double kStepsPerDb = -5.0;
constexpr double kStepsToHeadroom = -15.0;

struct TestNote {
  int key;
  int velocity;
};
constexpr TestNote kMonoNotes[] = {{57, 120}};
constexpr TestNote kPolyNotes[] = {{55, 100}, {60, 100}, {64, 100}};

// The marks the synth keeps while a set sounds (0: none).
enum NoteSetMark : int32_t { kNoSet = 0, kMonoSet = 1, kPolySet = 2 };

struct NoteSet {
  const char* name;
  const TestNote* notes;
  int count;
};
NoteSet noteSet(int32_t mark) {
  return mark == kPolySet ? NoteSet{"Poly", kPolyNotes, 3} : NoteSet{"Mono", kMonoNotes, 1};
}

// Through the audio ring, as the editor's notes go: they start or end at the next block.
void sendNotes(Veltrane_c& synth, const NoteSet& set, bool on) {
  for (int i = 0; i < set.count; ++i) {
    NoteC_c note(set.notes[i].key, on ? set.notes[i].velocity : 0, 0, -1);
    synth.queueGuiNote(0, note, on);
  }
}

// A second press finishes the set the first press started, whichever button it comes from:
// releasing another set would leave the started notes hanging and name the wrong measure.
void startOrFinish(Veltrane_c& synth, int32_t mark) {
  const int32_t started = synth.volumeTestNotes();
  if (started == kNoSet) {
    synth.setLevelMeter(true);  // the peak counts from 0, before the notes reach the audio
    sendNotes(synth, noteSet(mark), true);
    synth.setVolumeTestNotes(mark);
    return;
  }
  const NoteSet set = noteSet(started);
  sendNotes(synth, set, false);
  synth.adjustVolume(set.name);
}

}  // namespace

void Veltrane_c::startOrFinishMono() { startOrFinish(*this, kMonoSet); }

void Veltrane_c::startOrFinishPoly() { startOrFinish(*this, kPolySet); }

bool Veltrane_c::adjustVolume(const char* name) {
  setVolumeTestNotes(kNoSet);
  const float peak = levelPeak();
  setLevelMeter(false);
  ParaSet_c* set = glo_.getParaSet();
  const ParaDesc_c* desc = set != nullptr ? set->getDesc(VeltraneGlo_c::MainVol) : nullptr;
  if (desc == nullptr) return false;
  // A silent measure has no level in dB to correct from.
  if (!(peak > 0.0f) || !std::isfinite(peak)) {
    showMessage(kCaption, (std::string("No sound was measured for ") + name +
                           ", so there is no level to adjust from. The volume is unchanged.")
                              .c_str());
    return false;
  }
  const double db = 20.0 * std::log10(static_cast<double>(peak));
  char text[96];
  std::snprintf(text, sizeof text, "Adjust %s from %2.1f dB ?", name, db);
  const bool yes = ModalGuard_c::askYesNo(kCaption, text);
  messageShown_ = true;  // the box took the mouse
  if (!yes) return false;

  // Clamped before it becomes an integer: a very loud or very quiet measure only reaches the end.
  const double target = glo_.getValue(0, VeltraneGlo_c::MainVol) + std::trunc(db * kStepsPerDb + kStepsToHeadroom);
  const double clamped = std::clamp(target, static_cast<double>(desc->min), static_cast<double>(desc->max));
  setPartValue(&glo_, 0, VeltraneGlo_c::MainVol, static_cast<int32_t>(clamped));

  const int slot = getEditInstrument();
  PathName_c path;
  synGloIns().getPath(slot, SynGloIns_c::PresetLoadPath, path);
  if (!path.empty() && !isOwnFormatFile(path)) {
    // A sister preset, or one read only in part, would lose what was not taken over.
    showMessage(kCaption, ("The preset is not in this plug-in's own format or did not load completely, so\n" +
                           path.text() + "\nis left as it was. The new volume stays in the sound being edited.")
                              .c_str());
    return true;
  }
  fxpSaved_.store(false);
  tellSaveFailures = false;  // said below, with what becomes of the correction
  setMappedTextRecord(tags::kPresetSavePath, path);
  tellSaveFailures = true;
  if (!fxpSaved_.load()) {
    // The next preset would replace the sound and the correction with it.
    const std::string where = path.empty() ? "The sound has no preset file to be saved to."
                                           : "The preset could not be saved to\n" + path.text();
    showMessage(kCaption, (where + "\nThe new volume stays in the sound being edited.").c_str());
    return true;
  }
  stepPreset(slot, true);
  return true;
}
