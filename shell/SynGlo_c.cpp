/*
 * Declares the parameters of the synth-wide part and of the instrument-slot part from tables, and
 * keeps two slot parameters in step with others when a value changes. A row's position in its
 * table is the parameter index, so the tables and the Param enumerations in the header must change
 * together. The rows are written into copy 0 before initCopies runs, and a set already initialised
 * is left alone. Some bounds and entry texts come from the part's own fields at that moment, so
 * set those fields before the part is declared.
 */
#include "shell/SynGlo_c.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char* kOnOff = "OffOn ";
constexpr uint32_t kNoteNames = ParaDesc_c::FlagNoteNames;
constexpr uint32_t kMinusInf = ParaDesc_c::FlagMinusInfinity;
constexpr uint32_t kFileTitle = ParaDesc_c::FlagFileNameOnly | ParaDesc_c::FlagNoExtension;

// "link", then "  0 " .. " 24 ": the pitch-bend-down choices.
const char* pitchBendDownEntries() {
  // Built once and kept for the rest of the process, because the descriptors are given the bare
  // pointer. "link" and each "%3d " are four characters wide, which makes 26 entries for the
  // values -1 to 24.
  static const std::string text = [] {
    std::string s = "link";
    char buf[8];
    for (int k = 0; k <= 24; ++k) {
      std::snprintf(buf, sizeof buf, "%3d ", k);
      s += buf;
    }
    return s;
  }();
  return text.c_str();
}

// Thirteen entries of three characters for the values 0 to 12, so value 4 starts at offset 12 and
// reads " 1 ". The alias text below has to keep the same count, order and width.
constexpr const char* kChokeEntries = " - me prvnxt 1  2  3  4  5  6  7  8  9 ";
constexpr const char* kChokeAlias = "0  X  P  N  1  2  3  4  5xx6xx7xx8xx9xx";
const char* const kChokeAliases[] = {kChokeAlias, nullptr};

// The helpers and tables fill this by position, so a field put in the middle shifts the brace
// lists; add new ones at the end with a default.
struct Decl {
  ParamType type;
  const char* name;
  int32_t min, max, def;
  int width;  // decimals, or the entry width of enumerations and on/off
  const char* entries = nullptr;
  const char* unit = "";
  uint32_t flags = 0;
  const char* const* aliases = nullptr;
};

Decl onOff(const char* name, int32_t def) { return {ParamType::OnOff, name, 0, 1, def, 3, kOnOff}; }
// The value stays a whole number and the decimals only place the point: 4400 with one decimal
// stands for 440.0.
Decl integer(const char* name, int32_t min, int32_t max, int32_t def, int decimals, const char* unit = "") {
  return {ParamType::Integer, name, min, max, def, decimals, nullptr, unit};
}
Decl text(const char* name, uint32_t flags = 0) { return {ParamType::Text, name, 0, 0, 0, 0, nullptr, "", flags}; }
Decl noteNumber(const char* name, int32_t def) { return {ParamType::Note, name, 0, 127, def, 0, nullptr, "", kNoteNames}; }
Decl level(const char* name) { return {ParamType::Level, name, -121, 30, 0, 0, nullptr, "dB", kMinusInf}; }
Decl pitchBendDown() {
  return {ParamType::Enumeration, "Pitch Bend Down Amount", -1, 24, -1, 4, pitchBendDownEntries(), "semitones"};
}

// Declares parameter i of copy 0 from its row: the descriptor, the value buffer of the type
// and the default value.
void declare(ParaSet_c* set, int i, const Decl& d) {
  Parameter_c* p = set->getParameter(0, i);
  if (p == nullptr || p->desc == nullptr) return;
  p->declare(d.type, d.name, d.unit, d.min, d.max, d.def, d.width, d.entries, d.aliases, d.flags);
  // The text rows carry no entries, so they start as an empty string rather than a null pointer.
  if (d.type == ParamType::Text) p->setText(d.entries != nullptr ? d.entries : "");
  p->reset();
}

}  // namespace

// ---- SynGlo_c -------------------------------------------------------------------------------

int32_t SynGlo_c::getId() const { return kPartId; }

// The copy count is ignored: the registry passes its number of instrument stores, yet these
// settings exist once.
void SynGlo_c::declareParameters(ParaSet_c** slot, int) { declareGlobalParameters(slot); }

void SynGlo_c::declareGlobalParameters(ParaSet_c** slot) {
  createParaSet(slot, 1, kParameterCount);
  // The parts of one registry row are declared in turn against the same set pointer. This check
  // keeps a later one from putting the defaults back over values in use.
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  const Decl rows[kParameterCount] = {
      integer("Version", 200, 9900, 200, 2),
      integer("Edit Ins", 0, 64, 0, 0),
      onOff("Undo/Redo", 0),
      integer("Glo Tune", 4153, 4662, 4400, 1),
      onOff("Unused CCAssignActive", 0),
      onOff("Saved or Loaded Presets", 0),
      integer("Unused CPU Load", 0, 1000, 0, 1, "%"),
      integer("Unused", 10, 100, 100, 2),
      integer("VelCurve", 0, 9, 5, 0),
      onOff("Unused", 0),
      integer("keyboard", 0, 1000000, 0, 0),
      integer("Unused Stereo Outs", 0, stereoOutputs, 1, 0),
      integer("Unused Mono Outs", 0, stereoOutputs, 0, 0),
      {ParamType::Enumeration, "RM Ins MPD", 0, 2, 0, 5, "Pan  LevelTune "},
      {ParamType::Enumeration, "Unused", 0, 2, 0, 8, "Circular Linear KitVers5"},
      onOff("Unused", 0),
      integer("Generation Range", 0, 100, 5, 2, "%"),
      text("ECS Save Path"),
      text("ECS Load Path"),
      text("Unused Version string to display"),
      integer("Unused System Error Code", 0, 65535, 0, 0),
      onOff("Unused SynthEdited", 0),
      onOff("Choke", 1),
      {ParamType::Enumeration, "Sample Display", 0, 1, 0, 4, "Off Norm"},
      text("Kit Name Display", kFileTitle),
      integer("Edit Page", 0, 99, 0, 0),
      integer("Unused Multi Program", 0, 207, 0, 0),
      integer("Unused Multi Bank", 0, 207, 0, 0),
      level("Master Vol"),
      text("Unused Multi Save"),
      text("Unused Multi Load"),
      integer("Pitch Bend Up Amount", 0, 24, 2, 0, "semitones"),
      pitchBendDown(),
      {ParamType::Enumeration, "MIDI CC Mode", 0, 1, 1, 12, "receive onlyreceive+send"},
      onOff("Lock Arp to Song Position", 1),
  };
  for (int i = 0; i < kParameterCount; ++i) declare(paraSet, i, rows[i]);
  paraSet->initCopies();
}

// ---- SynGloIns_c ----------------------------------------------------------------------------

SynGloIns_c::~SynGloIns_c() {
  // The set's descriptors point into the names; the set goes with the part (or its holder).
  delete[] outputNames_;
}

int32_t SynGloIns_c::getId() const { return kPartId; }

const char* SynGloIns_c::buildOutputNames() {
  // Allocated once and refilled in place, so descriptors that point into the buffer keep a valid
  // address when the names are built again.
  if (outputNames_ == nullptr) outputNames_ = new (std::nothrow) char[kOutputNamesBytes];
  if (outputNames_ == nullptr) return nullptr;
  std::memset(outputNames_, 0, kOutputNamesBytes);
  // 80 bytes less the terminator leave room for 79 / 3 = 26 entries. With 20 pairs and 10 single
  // outputs the text ends at M06 and the rest are dropped silently.
  constexpr int kMaxChoices = (kOutputNamesBytes - 1) / 3;
  int pos = 0;
  auto put = [&](char kind, int k) {
    if (pos / 3 >= kMaxChoices) return;
    outputNames_[pos++] = kind;
    outputNames_[pos++] = static_cast<char>('0' + (k / 10) % 10);
    outputNames_[pos++] = static_cast<char>('0' + k % 10);
  };
  for (int k = 1; k <= stereoPairs; ++k) put('S', k);
  for (int m = 1; m <= monoOutputs; ++m) put('M', m);
  outputNames_[pos] = '\0';
  return outputNames_;
}

void SynGloIns_c::declareParameters(ParaSet_c** slot, int copies) {
  createParaSet(slot, copies, kParameterCount);
  if (paraSet == nullptr || !paraSet->isValid() || paraSet->isInitialised()) return;
  const int32_t last = presetsPerList - 1;
  // The row that uses this text takes its range from outputChoices, so the two must describe the
  // same number of outputs: the defaults give "S01S02" for the choices 0 and 1.
  const char* outputs = buildOutputNames();
  const Decl rows[kParameterCount] = {
      integer("Version", 200, 9900, 200, 2),
      integer("Program", 0, last, 0, 0),
      onOff("Unused", 1),
      integer("Program on GUI", -1, last, -1, 0),
      onOff("Mute", 0),
      onOff("Solo", 0),
      integer("NotesOn", 0, 8, 0, 0),
      {ParamType::Enumeration, "Choke", 0, 12, 0, 3, kChokeEntries, "", 0, kChokeAliases},
      {ParamType::MidiChannel, "InsChIdx", 0, 16, 16, 0},
      integer("Unused", -99999999, 99999999, 0, 0),
      onOff("Edited", 0),
      onOff("Legato", 0),
      integer("Pitch Bend Up Amount", 0, 24, 2, 0, "semitones"),
      text("Unused"),
      text("Preset Load Path"),
      text("Preset Save Path"),
      text("Global Display"),
      noteNumber("Trigger", 36),
      integer("Bank", 0, last, 0, 0),
      noteNumber("Note Lo", 0),
      noteNumber("Note Lo", 127),
      integer("Velo Lo", 1, 127, 1, 0),
      integer("Velo Hi", 1, 127, 127, 0),
      integer("Unused", -24, 24, 0, 0),
      integer("Unused", -127, 127, 0, 0),
      pitchBendDown(),
      onOff("Unused", 1),
      onOff("Unused", 1),
      onOff("Unused", 1),
      onOff("Unused", 1),
      level("Master Vol"),
      {ParamType::Enumeration, "Output Selection", 0, outputChoices - 1, 0, 3, outputs},
      integer("MIDI Mod Wheel", 0, 127, 0, 0),
      onOff("Usage Velocity", 0),
      onOff("Usage ModWheel", 0),
      onOff("Usage PitWheel", 0),
      onOff("Usage AT/Pressure", 0),
      onOff("Indicator Any-MIDI-Received", 0),
      onOff("Glo Display Active", 0),
      text("Preset Display"),
  };
  for (int i = 0; i < kParameterCount; ++i) {
    if (i == OutputSelection && outputs == nullptr) continue;  // no names, no parameter
    declare(paraSet, i, rows[i]);
  }
  paraSet->initCopies();
}

void SynGloIns_c::parameterChanged(int copy, int index) {
  if (paraSet == nullptr || !paraSet->isValidCopy(copy)) return;
  // Index -1 stands for a change of all parameters at once. A negative Program on GUI, its
  // default, leaves Program as it is.
  if (index == -1 || index == ProgramOnGui) {
    const int32_t onGui = paraSet->getValue(copy, ProgramOnGui);
    if (onGui >= 0) paraSet->setValue(copy, Program, onGui);
  }
  if (index == -1 || index == PresetLoadPath) {
    std::string path;
    paraSet->getString(copy, PresetLoadPath, path);
    paraSet->setText(copy, PresetDisplay, path.c_str());
  }
  // The base class comes last, so it runs with Program and the display text already updated.
  Part_c::parameterChanged(copy, index);
}
