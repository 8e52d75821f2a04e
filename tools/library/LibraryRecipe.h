#pragma once
// The factory library as source: one recipe file per sound set (library/*.vlib) lists its bank
// folder, its sound-set id and its presets as readable lines, which are applied to a program
// builder (the product's own instance, through its parameter map, wave stores and import) and
// written as the FXP files the plug-in browses.
//
// Recipe lines ('#' starts a comment; leading blanks are ignored):
//   folder <bank folder name>          the set's bank folder (once, before the presets)
//   set <id>                           the sound-set id its presets carry (1..8)
//   define <name>                      a template: the lines up to the next define or preset
//   preset <name>                      a preset; its file is "<name>.fxp"
//   like <template or earlier preset>  that one's lines first
//   rating <stars 1..5>
//   pattern                            the check plays 4 s of its arpeggio or sequence
//   <parameter name> = <value>         a value in the units shown (seconds, Hz, %, dB, ...),
//                                      a list entry by its text ("LP+24", "FM", "Sine"), or
//                                      "oo" for a parameter's infinite end
//   wave <osc 1..4> <A|B> stock <n>    a built-in harmonic profile (0 sine, 1 triangle, 2 saw,
//                                      3 square, ...)
//   wave <osc> <A|B> harmonics <h>:<dB> ...   levels drawn in the harmonic editor; the
//                                      harmonics not listed are silent
//   wave <osc> <A|B> import <file>     a one-cycle audio file through "Analyse Wavefile"
//   shape <osc> <n>                    the oscillator's band-shape preset (0 flat, 1..3 low-pass,
//                                      4..6 high-pass, 7..9 band-pass, 10, 11 notch, 12, 13 comb)
//   row <1..24> = <source> > <destination> : <amount -1..1>
//   steps = <note offset>/<velocity> ...  the step pattern from step 1 on (velocity 0 rests)
//   gator <left 16 steps> <right 16 steps>  gate patterns of every Gator, as "1010..."
#include <cstdint>
#include <string>
#include <vector>

namespace vprog {
class ProgramBuilder;
}

namespace vlib {

struct Line {
  std::string text;
  std::string file;
  int number = 0;
};

struct Preset {
  std::string name;
  int stars = 0;
  bool pattern = false;
  std::vector<Line> lines;  // templates expanded, in the order they apply
};

struct SoundSet {
  std::string folder;
  int id = 0;
  std::vector<Preset> presets;
};

// Reads a recipe file; false with a message naming the file and line.
bool readRecipe(const std::string& path, SoundSet& out, std::string& error);

// Applies a preset's lines to a fresh builder; files named by "import" lines are looked for in
// waveFolder. False with a message naming the line that did not take.
bool applyPreset(vprog::ProgramBuilder& builder, const SoundSet& set, const Preset& preset, const std::string& waveFolder,
                 std::string& error);

// The FXP file of a program chunk as the plug-in writes it: a 60-byte big-endian header (the
// rating word at byte 24 holds stars - 1 + 2) and the chunk.
std::vector<uint8_t> fxpFile(const std::vector<uint8_t>& chunk, const std::string& name, int stars);

// The parameter names a recipe may use, one per line with its range, for recipe writers.
std::string parameterNames(vprog::ProgramBuilder& builder);

// The manifest line of a preset, tab-separated: set id, folder, name, stars, pattern (0/1),
// the longest release of its amplitude envelopes in seconds (for the check's tail).
std::string manifestLine(vprog::ProgramBuilder& builder, const SoundSet& set, const Preset& preset);

}  // namespace vlib
