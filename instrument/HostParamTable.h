#pragma once
// The product's host-parameter map as data: what each of the 2584 entries is called and which
// part and parameter it addresses (entries 0..1240 are what a host sees and automates, the rest
// are editor tags), then the links between entries, the entries kept out of the undo history
// and the special entries the synth is told about. `fillHostParameterMap` binds it at open.
#include <cstdint>
#include <functional>

class Part_c;
class Synth;

namespace hostparams {

constexpr int kEntries = 2584;
constexpr int kHostParameters = 1241;

// The part an entry addresses, before it is bound to an object.
enum class Target : uint8_t {
  None,         // a command tag, or a tag this product does not use
  Generator,    // the voices' harmonic generator
  WaveStore,    // instance = oscillator 0..3
  Envelope,     // instance = 0..11: Amp 1-4, Cut 1-4, Mod 1-3, Main
  Lfo,          // instance = 0..4
  Glide,
  Globals,      // the global sound part
  EditorState,
  Matrix,
  Effect,       // instance = FX slot 0..5, effectType = 0..13
  MasterEq,
  Arpeggiator,
  ChordMemory,
  SynGlo,
  SynGloIns,
  SysGlo,
  Controllers,  // the controller-assignment table
  Tuning,
};

struct Entry {
  // The name: "group number item" with the number shown one up, "group item" without a
  // number, or just `item` without a group.
  const char* group = nullptr;
  int16_t number = -1;
  const char* item = nullptr;  // every entry of the table has one
  Target target = Target::None;
  int8_t instance = 0;
  int8_t effectType = -1;
  int16_t parameter = -1;
  int8_t code = -1;  // 0: instrument copy 0; -1: the edit instrument
  bool hint = false;
  bool hidden = false;
};

// The entries in map order (kEntries of them).
const Entry* table();

// The object of a target (null when it does not exist).
using PartFinder = std::function<Part_c*(Target target, int instance, int effectType)>;

// Fills the synth's map from the table, in entry order, then its links, undo exclusions and
// special entries. An entry whose part is missing, or lacks the parameter (parts still to come),
// keeps its name and flags but addresses nothing, so setting it does nothing.
void fillHostParameterMap(Synth& synth, const PartFinder& find);

// The host parameter that tells a host a sound was saved or loaded (the editor tags code names
// are in instrument/GuiTags.h).
constexpr int kSavedOrLoadedEntry = 1240;

}  // namespace hostparams
