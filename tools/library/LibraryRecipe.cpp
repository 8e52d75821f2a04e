/*
 * Turns recipe text into instrument programs and wraps them as FXP files. readRecipe handles only
 * the structure: it splits the text into presets, expands "like" and records ratings, but does not
 * check parameter names or values. These are judged when applyPreset runs each stored line through
 * applyLine on a live builder, where a handler that fails leaves its reason in "why" and the file
 * and line are put in front. The caller then takes the builder's chunk for fxpFile, and
 * manifestLine reads the same builder, so both must follow applyPreset. The name table behind the
 * parameter lines is shared by all builders of the process.
 */
#include "tools/library/LibraryRecipe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "framework/Parameter_c.h"
#include "framework/Part_c.h"
#include "framework/PathName_c.h"
#include "framework/TextUtil.h"
#include "instrument/HostParamTable.h"
#include "instrument/Veltrane_c.h"
#include "oscillator/HarmonicAnalysis.h"
#include "oscillator/WaveImport.h"
#include "oscillator/WaveROMVeltrane_c.h"
#include "oscillator/WaveSample_c.h"
#include "shell/EPAS_c.h"
#include "tools/programs/ProgramBuilder.h"
#include "voice/StepString.h"

namespace vlib {
namespace {

// Takes its argument by value because trimSpaces edits in place; the caller's string stays as it
// was.
std::string trimmed(std::string s) {
  trimSpaces(s);
  return s;
}

std::string lowered(const std::string& s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

// Splits at blanks.
std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Accepts the text only if strtod uses up all of it, so "12x" fails, and so do "inf" and "nan",
// which strtod itself would parse. "out" is written even when the result is false, so callers must
// test the result first.
bool number(const std::string& text, double& out) {
  const std::string t = trimmed(text);
  char* end = nullptr;
  out = std::strtod(t.c_str(), &end);
  return !t.empty() && end == t.c_str() + t.size() && std::isfinite(out);
}

// Editor tags a recipe names: per oscillator and filter (k = 0..3, 17 tags apart) and single ones.
struct Alias {
  const char* name;  // "%d" is the oscillator's number
  int entry;         // for k = 0
  // Added once per oscillator: "Osc 3 XMod 1 Type" is 1381 + 17 * 2 = 1415. Zero marks a single
  // name that is entered just once.
  int stride;
};
constexpr Alias kAliases[] = {
    {"Osc %d XMod 1 Type", 1381, 17}, {"Osc %d XMod 1 Src", 1382, 17}, {"Osc %d XMod 2 Type", 1383, 17},
    {"Osc %d XMod 2 Src", 1384, 17},  {"Fil %d XMod 1 Type", 1386, 17}, {"Fil %d XMod 1 Src", 1387, 17},
    {"Fil %d XMod 2 Type", 1388, 17}, {"Fil %d XMod 2 Src", 1389, 17},  {"Fil %d Route 1", 1390, 17},
    {"Fil %d Route 2", 1391, 17},     {"Arp Mode", 1574, 0},            {"Arp Resolution", 1575, 0},
    {"Arp Length", 1576, 0},          {"Pitch Bend Up", 1291, 0},       {"Pitch Bend Down", 1292, 0},
};

// Lowered name -> entry: the host parameters by the names a host shows, then the aliases.
const std::map<std::string, int>& entryNames(vprog::ProgramBuilder& b) {
  // Filled from the first builder passed in and reused for every later one, so entry numbers have
  // to mean the same in each instance. Being ordered, the map also gives parameterNames its sorted
  // listing.
  static std::map<std::string, int> names;
  if (!names.empty()) return names;
  // Editor tags with a name of their own ("Arp Gate") as well.
  for (int e = 0; e < hostparams::kEntries; ++e) {
    // Entries without a part or parameter cannot be set, and names of one character or none are
    // too short to look up, so both are left out.
    const EPAS_c* m = b.synth().mapEntry(e);
    if (m != nullptr && m->name != nullptr && m->part != nullptr && m->parameter >= 0 &&
        trimmed(m->name).size() > 1)
      names.emplace(lowered(m->name), e);  // the first of equal names
  }
  for (const Alias& a : kAliases) {
    for (int k = 0; k < (a.stride > 0 ? 4 : 1); ++k) {
      char text[64];
      // Names without "%d" get the number as a surplus argument, which the printf family ignores.
      std::snprintf(text, sizeof text, a.name, k + 1);
      // Assignment, unlike the emplace above, replaces an entry of the same name: an alias wins
      // over a mapped name.
      names[lowered(text)] = a.entry + a.stride * k;
    }
  }
  return names;
}

const Parameter_c* entryParameter(vprog::ProgramBuilder& b, int entry) {
  // These starting values mean "not found"; unless resolveMapEntry replaces both, the caller gets
  // a null pointer and must test for it.
  Part_c* part = nullptr;
  int parameter = -1, copy = 0;
  b.synth().resolveMapEntry(entry, part, parameter, copy);
  return part != nullptr && parameter >= 0 ? part->getParameter(0, parameter) : nullptr;
}

// The value of a list entry by its text, compared without blanks and case; false when none.
bool listValue(const Parameter_c& p, const std::string& text, int32_t& out) {
  // The texts form one packed table of fixed-width cells, with the cell of value v at (v - min) *
  // width: with min 0 and width 6, value 2 starts at character 12. Each cell is therefore cut out
  // by length and not read up to a terminator.
  const ParaDesc_c* d = p.desc;
  if (d == nullptr || d->entryTexts == nullptr || d->width <= 0) return false;
  auto squeeze = [](const std::string& s) {
    std::string o;
    for (char c : s)
      if (c != ' ') o += lowerAscii(c);
    return o;
  };
  // Squeezing both sides lets "lp +24" find a cell "LP+24 ". The whole text has to agree, not just
  // its beginning, and the lowest matching value wins.
  const std::string want = squeeze(text);
  for (int32_t v = d->min; v <= d->max; ++v) {
    const std::string entry(d->entryTexts + static_cast<size_t>(v - d->min) * d->width, d->width);
    if (squeeze(entry) == want) {
      out = v;
      return true;
    }
  }
  return false;
}

bool isList(const ParaDesc_c* d) { return d->type == ParamType::Enumeration || d->type == ParamType::OnOff; }

// Stored steps per unit of the number the editor shows: levels go in 0.2 dB steps, pans and
// percentages of two decimals are shown as stored, other numbers with their decimals.
double unitsPerShown(const ParaDesc_c* d) {
  // With 5 steps per dB, -6 dB is stored as -30. The result stays above zero in every branch,
  // which parameterNames needs because it divides by it.
  if (d->type == ParamType::Level) return 5.0;
  if (d->type == ParamType::Pan || (d->width == 2 && d->unit != nullptr && d->unit[0] == '%')) return 1.0;
  return d->divisor > 0 ? d->divisor : 1.0;
}

// A value in the units shown: number x divisor; levels in dB are steps of 0.2 dB.
bool parameterValue(const Parameter_c& p, const std::string& text, int32_t& out) {
  const ParaDesc_c* d = p.desc;
  if (d == nullptr) return false;
  // Lists are settled first, so for them "oo" is looked up as an entry's text and not taken as the
  // end of the range.
  if (isList(d)) return listValue(p, text, out);
  if (lowered(trimmed(text)) == "oo" || lowered(trimmed(text)) == "-oo") {
    out = trimmed(text)[0] == '-' ? d->min : d->max;
    return true;
  }
  double x = 0.0;
  if (!number(text, x)) return false;
  x *= unitsPerShown(d);
  // Rounding matters because decimal input is inexact in binary: 0.29 * 100 comes out just below
  // 29 and would be cut to 28. The limits are in stored steps, so they are compared after scaling.
  out = static_cast<int32_t>(std::lround(x));
  return out >= d->min && out <= d->max;
}

// A text parameter through the map's entry, with the reactions of a change.
bool setText(vprog::ProgramBuilder& b, int entry, const std::string& text) {
  Part_c* part = nullptr;
  int parameter = -1, copy = 0;
  b.synth().resolveMapEntry(entry, part, parameter, copy);
  if (part == nullptr || parameter < 0) return false;
  part->setString(0, parameter, text);
  b.synth().onGlobalParameterChanged(0, part, parameter);
  // Reading the text back after the change reactions have run shows whether the part kept it
  // exactly; a shortened or altered text counts as a failure.
  std::string back;
  part->getString(0, parameter, back);
  return back == text;
}

bool wave(vprog::ProgramBuilder& b, const std::vector<std::string>& w, const std::string& waveFolder,
          std::string& why) {
  // wave <osc> <A|B> <kind> ...
  double osc = 0;
  // The size test comes first so that the words it guards exist when the later tests read them.
  if (w.size() < 4 || !number(w[1], osc) || osc < 1 || osc > 4 || (w[2] != "A" && w[2] != "B")) {
    why = "expected: wave <1..4> <A|B> stock|harmonics|import ...";
    return false;
  }
  // Recipes count oscillators from 1, the wave stores from 0.
  WaveROMVeltrane_c* store = b.synth().waveStore(static_cast<int>(osc) - 1);
  const int curve = w[2] == "A" ? CurveWaveA : CurveWaveB;
  if (store == nullptr) {
    why = "no wave store";
    return false;
  }
  if (w[3] == "stock") {
    double n = 0;
    if (w.size() != 5 || !number(w[4], n) || n < 0 || n > 100) {
      why = "stock wave 0..100";
      return false;
    }
    if (!store->loadStockWave(curve, static_cast<int>(n))) {
      why = WaveROMVeltrane_c::kEditRefusedText;
      return false;
    }
    return true;
  }
  if (w[3] == "harmonics") {
    // The reset comes before the listed levels, so a harmonic that is not named keeps the reset
    // level. With no levels listed, the loop does not run and the plain reset curve is pasted.
    LevelArray_c levels(WaveROMVeltrane_c::kWavePoints, true);
    levels.reset();
    for (size_t i = 4; i < w.size(); ++i) {
      // "3:-12" gives harmonic 3 at -12 dB. Levels above 0 dB are refused, so harmonics can only
      // be lowered from full level.
      const size_t colon = w[i].find(':');
      double h = 0, db = 0;
      if (colon == std::string::npos || !number(w[i].substr(0, colon), h) || !number(w[i].substr(colon + 1), db) ||
          h < 1 || h > 256 || db > 0 || db < -96) {
        why = "harmonic levels are <1..256>:<dB -96..0>, not " + w[i];
        return false;
      }
      levels.setLevelDb(static_cast<int>(h), static_cast<float>(db));
    }
    // Pasted over the whole wave, as the harmonic editor's paste does.
    if (!store->putCurve(curve, 0, WaveROMVeltrane_c::kWavePoints - 1, &levels, HarmonicMask::all())) {
      why = WaveROMVeltrane_c::kEditRefusedText;
      return false;
    }
    // After putCurve the changed curve is rebuilt first and the two waves are mixed second; the
    // import branch below makes neither call itself.
    store->rebuildWave(curve);
    store->mixWaves();
    return true;
  }
  // The line was split at blanks, so the file name must be a single word; a name with a blank
  // gives six words and ends in the message at the bottom.
  if (w[3] == "import" && w.size() == 5) {
    auto loader = std::make_unique<WaveSample_c>();
    auto analysis = std::make_unique<HarmonicAnalysis>();
    const WaveImportResult r =
        importAnalysedWave(*loader, *analysis, *store, PathName_c(waveFolder + "/" + w[4]), curve, 0,
                           WaveROMVeltrane_c::kWavePoints - 1, HarmonicMask::all());
    // A busy store gets the same refusal text as the other sources; any other failure is described
    // from the loader's code.
    if (!r.applied)
      why = w[4] + ": " + (r.busy ? WaveROMVeltrane_c::kEditRefusedText : describeImportFailure(r.loaderCode));
    return r.applied;
  }
  why = "unknown wave source " + w[3];
  return false;
}

bool row(vprog::ProgramBuilder& b, const std::string& rest, std::string& why) {
  // <n> = <source> > <destination> : <amount>
  const size_t eq = rest.find('='), gt = rest.find('>'), colon = rest.rfind(':');
  double n = 0, amount = 0;
  if (eq == std::string::npos || gt == std::string::npos || colon == std::string::npos || gt < eq || colon < gt ||
      !number(rest.substr(0, eq), n) || n < 1 || n > 24 || !number(rest.substr(colon + 1), amount) ||
      std::fabs(amount) > 1.0) {
    why = "expected: row <1..24> = <source> > <destination> : <amount>";
    return false;
  }
  const std::string source = trimmed(rest.substr(eq + 1, gt - eq - 1));
  const std::string destination = trimmed(rest.substr(gt + 1, colon - gt - 1));
  // The source list is read from the first row's parameter and used for all 24 rows, which relies
  // on the rows sharing one list.
  const Parameter_c* sources = entryParameter(b, vprog::matrixSourceTag(0));
  int32_t s = 0;
  if (sources == nullptr || !listValue(*sources, source, s)) {
    why = "no modulation source \"" + source + "\"";
    return false;
  }
  // Destinations are "Group    $Name" in the current list: given as "Group $Name".
  const size_t dollar = destination.find('$');
  if (dollar == std::string::npos) {
    why = "a destination is \"<group> $<name>\"";
    return false;
  }
  // Rebuilds the fixed 20-character code: "Osc 1 $Pitch" becomes "Osc 1" padded to 9, then
  // "$Pitch", then five blanks. A group that already fills 9 characters, such as "LFO Speed", is
  // followed directly by '$'. The max keeps resize from cutting a longer group.
  std::string code = trimmed(destination.substr(0, dollar));
  code.resize(std::max<size_t>(code.size(), 9), ' ');
  code += destination.substr(dollar);
  code.resize(20, ' ');
  // The code is compared exactly, so unlike a source name the destination must have the right
  // upper and lower case. It is looked up in the current list, so a row aimed at an effect's input
  // has to come after the line that gives the slot its type.
  if (!b.setRow(static_cast<int>(n) - 1, s, amount, code)) {
    why = "no modulation destination \"" + destination + "\"";
    return false;
  }
  return true;
}

bool steps(vprog::ProgramBuilder& b, const std::vector<std::string>& w, std::string& why) {
  // Words 0 and 1 are "steps" and "=", so word i holds step i - 1. Steps beyond the last one
  // listed keep their contents, and "Arp Length" is not touched.
  for (size_t i = 2; i < w.size(); ++i) {
    const size_t slash = w[i].find('/');
    double offset = 0, velocity = 0;
    // The limit of 32 also protects the neighbouring entries: the last step goes to 1542 + 31 =
    // 1573, and 1574 is already "Arp Mode".
    if (i - 2 >= 32 || slash == std::string::npos || !number(w[i].substr(0, slash), offset) ||
        !number(w[i].substr(slash + 1), velocity) || velocity < 0 || velocity > 127 || std::fabs(offset) > 48) {
      why = "steps are <offset>/<velocity 0..127>, at most 32: " + w[i];
      return false;
    }
    StepFields f;
    f.position = 0;
    f.noteOffset = static_cast<int32_t>(offset);
    f.velocity = static_cast<int32_t>(velocity);
    char text[StepString::kLength + 1];
    StepString::format(f, text);
    if (!setText(b, 1542 + static_cast<int>(i) - 2, text)) {
      why = "step " + std::to_string(i - 1) + " did not take";
      return false;
    }
  }
  return true;
}

bool gator(vprog::ProgramBuilder& b, const std::vector<std::string>& w, std::string& why) {
  if (w.size() != 3 || w[1].size() != 16 || w[2].size() != 16 ||
      w[1].find_first_not_of("01") != std::string::npos || w[2].find_first_not_of("01") != std::string::npos) {
    why = "expected: gator <16 of 0/1> <16 of 0/1>";
    return false;
  }
  // Both patterns go to all six slots without asking which effect a slot holds; the right
  // pattern's entry directly follows the left one's.
  for (int slot = 0; slot < 6; ++slot) {
    const int left = vprog::fxEntry(slot, 103);
    if (!setText(b, left, w[1]) || !setText(b, left + 1, w[2])) {
      why = "the gate pattern did not take";
      return false;
    }
  }
  return true;
}

bool applyLine(vprog::ProgramBuilder& b, const std::string& text, const std::string& waveFolder, std::string& why) {
  // The first word selects the handler before any parameter lookup, so a parameter whose name
  // began with "wave", "row", "gator" or "shape" as a word could not be reached from a recipe.
  const std::vector<std::string> w = words(text);
  if (w.empty()) return true;
  if (w[0] == "rating" || w[0] == "pattern" || w[0] == "like") return true;  // read by the parser
  if (w[0] == "wave") return wave(b, w, waveFolder, why);
  // Cutting three characters assumes that the text starts with "row"; this holds because
  // readRecipe stores lines already trimmed.
  if (w[0] == "row") return row(b, text.substr(3), why);
  // The "=" must stand as a word of its own; otherwise the line falls through and is looked up as
  // a parameter called "steps".
  if (w[0] == "steps" && w.size() >= 3 && w[1] == "=") return steps(b, w, why);
  if (w[0] == "gator") return gator(b, w, why);
  if (w[0] == "shape") {
    double osc = 0, n = 0;
    WaveROMVeltrane_c* store = nullptr;
    // The store is fetched in the last operand, so it is asked for only once the oscillator number
    // is known to be 1 to 4.
    if (w.size() != 3 || !number(w[1], osc) || !number(w[2], n) || osc < 1 || osc > 4 || n < 0 || n > 13 ||
        (store = b.synth().waveStore(static_cast<int>(osc) - 1)) == nullptr) {
      why = "expected: shape <1..4> <0..13>";
      return false;
    }
    if (!store->setFilterPreset(static_cast<int>(n))) {
      why = WaveROMVeltrane_c::kEditRefusedText;
      return false;
    }
    store->rebuildAll();
    return true;
  }
  const size_t eq = text.find('=');
  if (eq == std::string::npos) {
    why = "not a recipe line";
    return false;
  }
  const std::string name = trimmed(text.substr(0, eq)), value = trimmed(text.substr(eq + 1));
  const auto& names = entryNames(b);
  const auto it = names.find(lowered(name));
  if (it == names.end()) {
    why = "no parameter \"" + name + "\"";
    return false;
  }
  const Parameter_c* p = entryParameter(b, it->second);
  int32_t v = 0;
  if (p == nullptr || !parameterValue(*p, value, v)) {
    why = "\"" + value + "\" is no value of " + name;
    return false;
  }
  // The builder reads the parameter back after writing, and stores the value directly if the
  // normalised form landed on another step. False therefore means that the value did not hold,
  // even though it was within range.
  if (!b.set(it->second, v)) {
    why = name + " did not take " + value;
    return false;
  }
  return true;
}

}  // namespace

bool readRecipe(const std::string& path, SoundSet& out, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot be read";
    return false;
  }
  // Cleared only once the file is open. If a later line fails, "out" keeps what was read up to
  // there, so callers should use it only after a true result.
  out = SoundSet{};
  std::map<std::string, std::vector<Line>> known;  // templates and presets by name
  // Points at the block being filled, either "scratch" for a template or the lines of the newest
  // preset. Null means that no block has begun; "preset" is null inside a template as well.
  std::vector<Line>* target = nullptr;
  Preset* preset = nullptr;
  std::string key;
  // This local hides the function of the same name, which is why the calls below are written
  // vlib::number.
  int number = 0;
  auto fail = [&](const std::string& what) {
    error = path + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  auto close = [&]() {
    // Stores a copy when the next block begins, so "like" finds only blocks that have ended, and
    // later changes to "scratch" do not reach them.
    if (target != nullptr) known[key] = *target;
  };
  std::vector<Line> scratch;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    // The cut is made wherever '#' stands, so names, values and file names in a recipe cannot
    // contain one.
    const size_t hash = raw.find('#');
    const std::string text = trimmed(hash == std::string::npos ? raw : raw.substr(0, hash));
    if (text.empty()) continue;
    const size_t space = text.find(' ');
    const std::string head = text.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : trimmed(text.substr(space + 1));
    // "folder" and "set" are keywords only until the first define or preset. After that they are
    // stored like any other line and left to applyLine, so they must come before the templates
    // too.
    if (head == "folder" && target == nullptr) {
      out.folder = rest;
    } else if (head == "set" && target == nullptr) {
      double id = 0;
      if (!vlib::number(rest, id) || id < 1 || id > 8) return fail("a sound-set id is 1..8");
      out.id = static_cast<int>(id);
    } else if (head == "define" || head == "preset") {
      if (rest.empty()) return fail("a name is missing");
      if (known.count(rest) != 0) return fail("\"" + rest + "\" is named twice");
      close();
      key = rest;
      if (head == "define") {
        // Reusing the one buffer works because close() has just copied the previous block out of
        // it; clearing it earlier would lose a template.
        scratch.clear();
        target = &scratch;
        preset = nullptr;
      } else {
        if (out.folder.empty() || out.id == 0) return fail("folder and set come before the presets");
        out.presets.push_back(Preset{});
        preset = &out.presets.back();
        preset->name = rest;
        target = &preset->lines;
      }
    } else if (target == nullptr) {
      return fail("a line outside any preset");
    } else if (head == "like") {
      const auto it = known.find(rest);
      if (it == known.end()) return fail("no template or earlier preset \"" + rest + "\"");
      // The copied lines keep their own file and number, so an error points to where the line was
      // written. As lines apply in order, settings written after "like" override the inherited
      // ones.
      target->insert(target->end(), it->second.begin(), it->second.end());
      // Copied lines do not pass through the branch below, so their rating and pattern are picked
      // up here. The plain atoi is enough because each rating was checked when first read. The
      // latest rating wins: a "like" placed after the preset's own rating replaces it.
      if (preset != nullptr)
        for (const Line& l : it->second) {
          const std::vector<std::string> w = words(l.text);
          if (!w.empty() && w[0] == "pattern") preset->pattern = true;
          if (w.size() == 2 && w[0] == "rating") preset->stars = std::atoi(w[1].c_str());
        }
    } else {
      if (head == "rating") {
        double stars = 0;
        if (!vlib::number(rest, stars) || stars < 1 || stars > 5) return fail("a rating is 1..5 stars");
        if (preset != nullptr) preset->stars = static_cast<int>(stars);
      }
      if (head == "pattern" && preset != nullptr) preset->pattern = true;
      // Ratings and patterns are stored as lines too, although applyLine skips them, because this
      // is how a template hands them to a preset through "like".
      target->push_back(Line{text, path, number});
    }
    // The presets vector may have moved: point at the current preset's lines again.
    if (preset != nullptr) {
      preset = &out.presets.back();
      target = &preset->lines;
    }
  }
  close();
  if (out.folder.empty() || out.id == 0) return fail("folder and set are missing");
  for (const Preset& p : out.presets)
    if (p.stars == 0) {
      error = path + ": \"" + p.name + "\" has no rating";
      return false;
    }
  return true;
}

bool applyPreset(vprog::ProgramBuilder& builder, const SoundSet& set, const Preset& preset,
                 const std::string& waveFolder, std::string& error) {
  if (!builder.ok()) {
    error = "the program builder did not open";
    return false;
  }
  // Stops at the first line that fails and leaves the earlier ones in force, so after a false
  // result the builder holds half a preset and should be dropped.
  for (const Line& l : preset.lines) {
    std::string why;
    if (!applyLine(builder, l.text, waveFolder, why)) {
      error = l.file + ":" + std::to_string(l.number) + ": " + preset.name + ": " + why;
      return false;
    }
  }
  // Finishes rebuilds that the lines left pending before the caller can take the chunk;
  // oscillators without a store are passed over.
  for (int k = 0; k < 4; ++k)
    if (WaveROMVeltrane_c* store = builder.synth().waveStore(k)) store->finishPendingRebuilds();
  builder.synth().globals().setSoundSetId(set.id);
  return true;
}

std::vector<uint8_t> fxpFile(const std::vector<uint8_t>& chunk, const std::string& name, int stars) {
  std::vector<uint8_t> file(60 + chunk.size(), 0);
  // Writes the highest byte first: a chunk of 300 bytes (0x12C) gives 00 00 01 2C at 56 to 59.
  auto big = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  big(0, 0x43636E4B);   // "CcnK"
  big(8, 0x46504368);   // "FPCh": a program chunk
  big(12, 1);
  big(16, 0x54575631);  // "TWV1"
  big(20, 1);
  // Three stars are written as 4; the clamp turns an unset rating of 0 into one star, written as
  // 2.
  big(24, static_cast<uint32_t>(std::clamp(stars, 1, 5) - 1 + 2));
  // The name field runs from byte 28 to 55. Copying at most 27 bytes into the zeroed buffer leaves
  // a terminator at its end.
  std::copy_n(name.begin(), std::min<size_t>(name.size(), 27), file.begin() + 28);
  big(56, static_cast<uint32_t>(chunk.size()));
  std::copy(chunk.begin(), chunk.end(), file.begin() + 60);
  return file;
}

std::string parameterNames(vprog::ProgramBuilder& b) {
  std::ostringstream out;
  for (const auto& [name, entry] : entryNames(b)) {
    const Parameter_c* p = entryParameter(b, entry);
    if (p == nullptr || p->desc == nullptr) continue;
    const EPAS_c* m = b.synth().mapEntry(entry);
    // Host parameters appear in the spelling of the map, the others by their lowered key; a recipe
    // may use either, since lookup ignores case.
    std::string shown = m != nullptr && m->name != nullptr && entry < hostparams::kHostParameters ? m->name : name;
    out << entry << '\t' << shown << '\t';
    const ParaDesc_c* d = p->desc;
    if (isList(d)) {
      for (int32_t v = d->min; v <= d->max; ++v)
        out << (v > d->min ? " | " : "")
            << trimmed(std::string(d->entryTexts + static_cast<size_t>(v - d->min) * d->width, d->width));
    } else {
      // The inverse of the scaling in parameterValue, so the limits printed are numbers a recipe
      // can contain: a level stored as -30 is listed as -6.
      const double scale = 1.0 / unitsPerShown(d);
      out << d->min * scale << " .. " << d->max * scale << ' ' << (d->unit != nullptr ? d->unit : "");
    }
    out << '\n';
  }
  // The matrix rows' destinations as the default program lists them (an effect's own appear
  // once its slot has that type).
  const CodedEnuData_c& list = b.synth().matrix().currentDestinations();
  const char* codes = list.getCodes();
  out << "row destinations:";
  // Starts at 1 because the first code is the one the builder numbers -1, ahead of the
  // destinations counted from 0.
  for (int i = 1; codes != nullptr && i < list.getCount(); ++i) {
    std::string code(codes + i * VeltraneMatrix_c::kDestinationWidth, VeltraneMatrix_c::kDestinationWidth);
    const size_t dollar = code.find('$');
    // Closes up the padding, so "Osc 1    $Pitch     " is printed as "Osc 1 $Pitch", the form a
    // row line takes.
    if (dollar != std::string::npos) code = trimmed(code.substr(0, dollar)) + " " + trimmed(code.substr(dollar));
    out << (i > 1 ? " | " : " ") << code;
  }
  out << '\n';
  return out.str();
}

std::string manifestLine(vprog::ProgramBuilder& b, const SoundSet& set, const Preset& preset) {
  // The voice ends with the main envelope; the amplitude envelopes of the oscillators in use
  // may ring on no longer than it does.
  const Parameter_c* release = entryParameter(b, vprog::envelopeEntry(11, 5));
  // The stored value counts thousandths, so 2500 gives 2.5 seconds; a release that cannot be found
  // gives 0. It is read from the live builder, so the preset must already have been applied to it.
  const double seconds = release != nullptr ? release->value * 0.001 : 0.0;
  std::ostringstream out;
  out << set.id << '\t' << set.folder << '\t' << preset.name << '\t' << preset.stars << '\t'
      << (preset.pattern ? 1 : 0) << '\t' << seconds;
  return out.str();
}

}  // namespace vlib
