/*
 * Fills the generic synth editor window with this instrument's pages: a static table describes the
 * frames, the layout table positions controls, and visibility rules tie control ids to the frames
 * they bring up. openFrame fetches the images and then calls the base, which comes back through
 * buildPage; from there frames are made first, then controls, then rules. The factories bind
 * controls under numeric ids, and the update functions later find them again through controlEntry
 * with the same ids. Recolouring the matrix rows or applying the save-folder setting from another
 * thread only sets an atomic flag, which idle picks up while the window is open.
 */
#include "editor/VeltraneEditor_c.h"

#include <algorithm>
#include <deque>
#include <string>

#include "editor/ArtCatalog.h"
#include "editor/CLabelTw.h"
#include "editor/CMIKnob.h"
#include "editor/CModDepthDisp.h"
#include "editor/CFileDialog4Tw.h"
#include "editor/CFileTable_c.h"
#include "editor/CMenuBase.h"
#include "editor/CModulFrameTw.h"
#include "editor/COnOffButtonTw.h"
#include "editor/CParaDisplay.h"
#include "editor/CPlusMinusDisplay.h"
#include "editor/CRadioButtonTw.h"
#include "editor/CSliderN5.h"
#include "editor/CWaveDisplay2_c.h"
#include "editor/PanelLayout.h"
#include "framework/CommandCodes.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "shell/SysGlo_c.h"

namespace {

// One row of the frame table, in design pixels, with a background image id. The defaults matter:
// entry 0 of the table stays as built here and serves as the blank answer for ids out of range.
struct FrameDef {
  const char* name = "";
  int x = 0, y = 0;
  int background = 0;
};

// The effect types in "Fx Type" order: the short name of their panels, the first frame id
// of their six type panels, and their background.
struct TypePanel {
  const char* name;
  int firstFrame;
  int background;
};
// Frame ids run in the order Dly, StD, PPD, Cho, StC, Fla, Pha, Rev, Crs, GFi, Wav, Gat, Cmp, PEQ.
constexpr const char* kPanelNames[14] = {"Dly", "StD", "PPD", "Cho", "StC", "Fla", "Pha",
                                         "Rev", "Crs", "GFi", "Wav", "Gat", "Cmp", "PEQ"};
// Background image ids in the same panel order as kPanelNames. They are not a plain run: 62 is
// skipped, so the last two entries cannot be computed from the index.
constexpr int kPanelBackgrounds[14] = {50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 64};
// Panel order index (above) of each effect type 0..13.
constexpr int kPanelOfType[14] = {3, 4, 12, 8, 0, 2, 1, 13, 9, 5, 11, 6, 7, 10};

// Built once, on first use, and indexed directly by frame id, which is why the vector has one
// element more than kFrames.
const std::vector<FrameDef>& frameTable() {
  static const std::vector<FrameDef> table = [] {
    // A deque keeps its elements in place when it grows at the end. The table stores c_str()
    // pointers into these strings, and a vector would move the strings on growth and leave
    // pointers to short names dangling.
    static std::deque<std::string> names;  // generated names live as long as the table
    std::vector<FrameDef> t(VeltraneEditor_c::kFrames + 1);
    auto named = [&](int id, std::string name, int x, int y, int bg) {
      names.push_back(std::move(name));
      t[static_cast<size_t>(id)] = {names.back().c_str(), x, y, bg};
    };
    named(1, "Main Front Frame", 0, 0, 1);
    named(2, "Setup Frame", 0, 0, 2);
    named(3, "Bank/Preset Name Frame", 302, 608, 19);
    named(4, "ECS Editing Frame", 0, 0, 4);
    named(5, "Sound Id Frame", 0, 0, 9);
    named(6, "Bank Frame", 0, 0, 3);
    named(7, "Preset Frame", 0, 0, 3);
    named(8, "Preset Rating Filter Frame", 800, 12, 194);
    named(9, "Bank Preset Display Frame", 2, 6, 14);
    named(10, "Global Para Display Frame", 2, 6, 14);
    named(11, "Load Gen Frame", 0, 0, 3);
    named(12, "Load Fil Frame", 0, 0, 3);
    named(13, "Blend Gen Frame", 0, 0, 3);
    named(14, "Blend Fil Frame", 0, 0, 3);
    named(15, "Osc File Load with \"To\" Frame", 822, 12, 18);
    named(16, "Modulation", 0, 214, 24);
    named(17, "Matrix  1..12", 360, 26, 25);
    named(18, "Matrix 13..24", 360, 26, 26);
    for (int k = 0; k < 4; ++k) {
      named(19 + k, "OscFil " + std::to_string(k), 58, 0, 21);
      named(23 + k, "OscTun " + std::to_string(k), 0, 124, 15);
      named(27 + k, "OscPha " + std::to_string(k), 214, 148, 40);
    }
    named(31, "Osc Edit Controls", 0, 214, 28);
    named(32, "Fil Edit Controls", 0, 214, 29);
    for (int l = 0; l < 5; ++l) {
      named(33 + l, "LFO " + std::to_string(l), 704, 0, 33);
      named(38 + l, "LFODA " + std::to_string(l), 160, 122, 44);
      named(43 + l, "LFOPh " + std::to_string(l), 104, 126, 41);
    }
    named(48, "Arp 0", 126, 250, 34);
    named(49, "Arp 1", 126, 250, 34);
    named(50, "Arp Info", 126, 250, 94);
    for (int m = 0; m < 12; ++m) {
      // Envelopes 4 to 7 sit at x 704, where the LFO panels also are; the others sit at x 72.
      // addRules splits them the same way: rule 1260 holds frames 55 to 58 with the LFOs, rule
      // 1259 the rest with Glide.
      const bool right = m >= 4 && m <= 7;
      named(51 + m, "Env " + std::to_string(m), right ? 704 : 72, 0, 31);
      named(63 + m, "EnF " + std::to_string(m), 0, 26, 35);
      named(75 + m, "EnS " + std::to_string(m), 0, 26, 36);
    }
    named(87, "Glide Main", 72, 0, 32);
    named(88, "Glide Bend Enabled", 154, 44, 39);
    named(89, "Master EQ", 540, 220, 93);
    for (int s = 0; s < 6; ++s) named(90 + s, "FxA " + std::to_string(s), 540, 220, 91);
    for (int p = 0; p < 14; ++p)
      for (int s = 0; s < 6; ++s) {
        const std::string n = std::string(kPanelNames[p]) + " " + std::to_string(s);
        // Six consecutive ids per panel type, one per slot, with the wet panel exactly 84 ids
        // higher. For p = 3 and s = 2 this gives frame 116, "Cho 2", and frame 200, "Cho 2 Wet".
        // The last pair, p = 13 and s = 5, is 179 and 263, just below the pattern frames at 264.
        named(96 + 6 * p + s, n, 0, 24, kPanelBackgrounds[p]);
        named(180 + 6 * p + s, n + " Wet", 380, 24, 92);
      }
    named(264, "Gen Pattern Frame", 118, 314, 42);
    named(265, "Fil Pattern Frame", 118, 314, 42);
    named(266, "MainEditFrame", 0, 0, 1);
    return t;
  }();
  return table;
}

// An id outside 1..kFrames falls back to entry 0, so callers get an empty name, position 0,0 and
// background 0 instead of reading past the table.
const FrameDef& frameDef(int id) {
  const auto& t = frameTable();
  return t[static_cast<size_t>(id >= 1 && id <= VeltraneEditor_c::kFrames ? id : 0)];
}

// Binary search for the catalogue position of an image id, or -1 if the id is absent. It depends
// on the catalogue being sorted by ascending id; lower_bound stops at the first id not below the
// wanted one, hence the equality check.
int slotOfImage(int id) {
  const auto& c = artCatalog();
  const auto it = std::lower_bound(c.begin(), c.end(), id, [](const ArtImage& a, int v) { return a.id < v; });
  return it != c.end() && it->id == id ? static_cast<int>(it - c.begin()) : -1;
}

}  // namespace

// Turns effect type order into frame ids for slot 0. Type 0 has panel index 3, so its frame is 96
// + 6 * 3 = 114, and slot 2 of that type is 116.
const std::array<int, 14> VeltraneEditor_c::kTypePanelFrame = [] {
  std::array<int, 14> a{};
  for (int t = 0; t < 14; ++t) a[static_cast<size_t>(t)] = 96 + 6 * kPanelOfType[t];
  return a;
}();
// Same mapping as kTypePanelFrame but from base 180: type 0 gives 198.
const std::array<int, 14> VeltraneEditor_c::kWetPanelFrame = [] {
  std::array<int, 14> a{};
  for (int t = 0; t < 14; ++t) a[static_cast<size_t>(t)] = 180 + 6 * kPanelOfType[t];
  return a;
}();

VeltraneEditor_c::VeltraneEditor_c(Veltrane_c* plugin) : SynthEditor_c(plugin), plugin_(plugin) {
  resetControlTable();
  setTextColor(kTextColour);
  loadBitmaps();
}

const char* VeltraneEditor_c::frameName(int id) { return frameDef(id).name; }

// Slot i holds the image at catalogue position i, the same index slotOfImage returns, so bitmap()
// can go from id to image without a second table. The loop stops at the shorter of the two lists.
void VeltraneEditor_c::loadBitmaps() {
  const auto& c = artCatalog();
  for (size_t i = 0; i < bitmaps_.size() && i < c.size(); ++i) bitmaps_[i] = getBitmap(c[i].id);
}

// Gives null both for an unknown id and for an image whose catalogue position lies beyond the
// cached slots. The factories that take a strip or bitmap return null in that case.
CBitmapRef VeltraneEditor_c::bitmap(int id) const {
  const int slot = slotOfImage(id);
  return slot >= 0 && slot < kBitmapSlots ? bitmaps_[static_cast<size_t>(slot)] : nullptr;
}

// Refuses to open until the plug-in has allocated its tables. The list of unplaced controls is
// emptied first because the page build that follows fills it anew.
bool VeltraneEditor_c::openFrame(void* parent) {
  if (!plugin_ || !plugin_->tablesAllocated()) return false;
  unplaced_.clear();
  // The window may open at another size than the images were fetched for.
  loadBitmaps();
  if (!SynthEditor_c::openFrame(parent)) return false;  // builds the pages through buildPage
  Synth::HostCallScope gui(*plugin_);
  // Has to come after the base has opened the window: colourMatrixRows does nothing while the
  // window is closed, and the row controls exist only once buildPage has run.
  colourMatrixRows();
  requestFullRedraw();
  updateAll();
  return true;
}

void VeltraneEditor_c::buildPage() {
  if (!plugin_) return;
  Synth::HostCallScope gui(*plugin_);
  buildFrames();
}

// ---- Frames and rules ------------------------------------------------------------------------

CModulFrameTw* VeltraneEditor_c::makeFrame(int id) {
  const FrameDef& d = frameDef(id);
  return createFrame(id, d.x, d.y, bitmap(d.background), d.name);
}

// Makes the page-level frames here and 16 to 263 in buildControls. Frame 266 is not among them,
// although the rules use it as a parent. Rules come last, when the frames and controls they refer
// to have been built.
void VeltraneEditor_c::buildFrames() {
  for (int id : {1, 2, 3, 9, 4, 5, 10, 6, 7, 8, 11, 12, 13, 14, 264, 265, 15}) makeFrame(id);
  buildMainBar();
  buildNameFrames();
  buildControls();
  addRules();
}

void VeltraneEditor_c::buildControls() {
  // All panel frames are made before any panel is filled, since the builders look their frame up
  // by id, as layoutKnob does, and addKnob creates nothing without a parent.
  for (int id = 16; id <= 263; ++id) makeFrame(id);
  for (int k = 0; k < 4; ++k) {
    buildOscillatorPanel(k);
    buildFilterPanel(k);
  }
  buildWaveEditor();
  buildFilterShapeEditor();
  for (int m = 0; m < 12; ++m) {
    buildEnvelopeHeader(m);
    buildEnvelopeKnobs(m, false);
    buildEnvelopeKnobs(m, true);
  }
  for (int l = 0; l < 5; ++l) buildLfoPanel(l);
  buildModulatorSelectors();
  buildArpPanel();
  buildStepPads();
  buildEffectSlots();
  for (int s = 0; s < 6; ++s)
    for (int t = 0; t < 14; ++t) buildEffectType(t, s);
  buildMasterEqPanel();
  buildBrowserPages();
  buildGlidePanel();
  buildMatrixHeader();
  buildMatrixRows(0);
  buildMatrixRows(1);
  buildSetupPage();
  buildControllerPage();
  buildSoundIdPage();
}

// Each rule names a selecting control, a parent frame and a list of frame ids with one position
// per choice; 0 stands for no frame at that position. The calls add up to 57, matching
// kVisibilityRules.
void VeltraneEditor_c::addRules() {
  const int P = tags::kEditPage;
  addVisibilityRule(P, 266, {1, 2, 4, 6, 7, 11, 12, 13, 14, 5});
  // Positions follow the page list of the rule above: frame 1 is at position 0, 6 at 3, 7 at 4 and
  // 5 at 9. The name frame 3 therefore appears under four different parents, each time at its
  // parent's own position. Reordering the page list means moving these entries too.
  addVisibilityRule(P, 1, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  addVisibilityRule(P, 6, {0, 0, 0, 3, 0, 0, 0, 0, 0, 0});
  addVisibilityRule(P, 7, {0, 0, 0, 0, 3, 0, 0, 0, 0, 0});
  // A second rule for the same control and parent, because the preset page needs the rating filter
  // frame 8 as well as the name frame 3 at the same position.
  addVisibilityRule(P, 7, {0, 0, 0, 0, 8, 0, 0, 0, 0, 0});
  addVisibilityRule(P, 5, {0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
  addVisibilityRule(1359, 11, {15, 15, 0});
  addVisibilityRule(1247, 3, {9, 10});
  addVisibilityRule(1258, 1, {19, 20, 21, 22});
  addVisibilityRule(1258, 1, {23, 24, 25, 26});
  for (int k = 0; k < 4; ++k) addVisibilityRule(4 + 15 * k, 19 + k, {27 + k, 0});
  // Position 6, the seventh choice, is the master EQ frame 89, which matches the seventh toggle of
  // addEffectSlotSelector.
  addVisibilityRule(1262, 16, {90, 91, 92, 93, 94, 95, 89});
  addVisibilityRule(1259, 16, {51, 52, 53, 54, 59, 60, 61, 62, 87});
  addVisibilityRule(1260, 16, {55, 56, 57, 58, 33, 34, 35, 36, 37});
  addVisibilityRule(1263, 16, {17, 18});
  addVisibilityRule(1261, 16, {48, 49, 50});
  // Envelope m owns 24 consecutive control ids. For m = 2, control 172 switches between frames 65
  // and 77 inside frame 53.
  for (int m = 0; m < 12; ++m) addVisibilityRule(124 + 24 * m, 51 + m, {63 + m, 75 + m});
  for (int wet = 0; wet < 2; ++wet)
    for (int s = 0; s < 6; ++s) {
      std::vector<int> list;
      // Lists the panels of one slot in effect type order, so the type value is the list position.
      // For slot 2 the selecting control is 504 + 234 = 738, and type 0 brings up frame 116 in the
      // first pass and 200 in the second, both inside frame 92.
      for (int t = 0; t < 14; ++t) list.push_back((wet ? kWetPanelFrame : kTypePanelFrame)[static_cast<size_t>(t)] + s);
      addVisibilityRule(504 + 117 * s, 90 + s, list);
    }
  addVisibilityRule(1244, 1, {16, 32, 31});
  addVisibilityRule(1457, 31, {0, 0, 264, 0, 0});
  addVisibilityRule(1458, 32, {0, 0, 265});
  for (int l = 0; l < 5; ++l) {
    addVisibilityRule(403 + 11 * l, 33 + l, {38 + l, 0, 38 + l});
    addVisibilityRule(408 + 11 * l, 33 + l, {43 + l, 0, 43 + l});
  }
  addVisibilityRule(1209, 87, {0, 0, 0, 88});
}

// ---- Placement --------------------------------------------------------------------------------

VeltraneEditor_c::Placed VeltraneEditor_c::at(int panel, int key) {
  const LayoutControl* c = findLayout(panel, key);
  if (!c) {
    unplaced_.push_back(std::to_string(panel) + ":" + std::to_string(key));
    return {};
  }
  return {c->x, c->y, c->w, c->h, true};
}

// Takes both the position and the strip from the layout entry. If the art catalogue does not know
// the image, 101 frames are assumed, the same count addEditKnob uses. Returns null, after noting
// the key, when the layout has no entry.
CMIKnob* VeltraneEditor_c::layoutKnob(int frameId, int panel, int key, int id, bool inverted) {
  const LayoutControl* c = findLayout(panel, key);
  if (!c) {
    unplaced_.push_back(std::to_string(panel) + ":" + std::to_string(key));
    return nullptr;
  }
  const ArtImage* im = findArt(c->image);
  return addKnob(frameById(frameId), id, c->x, c->y, im ? im->frames : 101, bitmap(c->image), inverted);
}

// ---- Factories ----------------------------------------------------------------------------------

CMIKnob* VeltraneEditor_c::addKnob(CViewContainer* parent, int id, int x, int y, int frames, const CBitmapRef& strip,
                                   bool inverted) {
  if (!parent || !strip || frames < 1) return nullptr;
  // The strip stacks its frames vertically, so one knob is the strip's height divided by the frame
  // count: 4040 pixels with 101 frames gives 40. The position is scaled here but the size is not,
  // because the strip was already fetched at the current window size.
  auto* knob = new CMIKnob(CRect::ofSize(scalePixels(x), scalePixels(y), strip->getWidth(), strip->getHeight() / frames),
                           this, id, strip, frames);
  knob->setInverted(inverted);
  bindControl(knob, id, parent, 0);
  return knob;
}

CMIKnob* VeltraneEditor_c::addEditKnob(CViewContainer* parent, int entry, int cell, const CBitmapRef& strip,
                                       bool withLabel, int dx, int dy) {
  if (!parent || !strip || !plugin_) return nullptr;
  // Cells run left to right with five to a row, 70 design pixels apart. Cell 7 is column 2, row 1,
  // which puts it at x = 22 + 140 = 162 and y = 20 + 70 = 90 before the offsets.
  const int x = scalePixels(22 + 70 * (cell % 5)) + scalePixels(dx);
  const int y = scalePixels(20 + 70 * (cell / 5)) + scalePixels(dy);
  Edit& e = edit(entry);
  e.bind(plugin_, entry);
  // The knob reports to its Edit object instead of to the editor, unlike the knobs of addKnob. The
  // Edit is bound to its parameter entry first and then attaches the knob to the parent itself.
  auto* knob = new CMIKnob(CRect::ofSize(x, y, strip->getWidth(), strip->getHeight() / 101), &e, entry, strip, 101);
  e.attachKnob(parent, knob);
  if (withLabel) {
    // Centred above the knob: the label's middle 8 design pixels above the knob's top.
    const int w = strip->getWidth();
    e.createLabel(parent, x + w / 2, y - scalePixels(8), w, scalePixels(14), getTextColor());
    if (CLabelTw* label = e.getLabel()) label->setFont(fontForSize(scalePixels(14)));
  }
  return knob;
}

// Only y varies; the columns are fixed. For y = 100 the whole control spans 374 to 490 across and
// 98 to 124 down, with the number field at 374 to 428 and two touching button areas at 432 to 462
// and 462 to 490.
CPlusMinusDisplay* VeltraneEditor_c::addPlusMinusPair(CViewContainer* parent, int id, int y) {
  return addPlusMinusDisplay(parent, id, scaledRect(374, y - 2, 490, y + 24), scaledRect(374, y + 2, 428, y + 18),
                             scaledRect(462, y - 2, 490, y + 24), scaledRect(432, y - 2, 462, y + 24),
                             getTextColor(), bitmap(137), bitmap(138));
}

CParaDisplay* VeltraneEditor_c::addParaDisplay(CViewContainer* parent, int id, int x, int y) {
  if (!parent || !plugin_) return nullptr;
  auto* d = new CParaDisplay(scaledRect(x, y, x + 50, y + 14), this, id, plugin_);
  d->setFont(fontForSize(scalePixels(16)));
  d->setTextColor(getTextColor());
  bindControl(d, id, parent, CControlTw::kKindValueDisplay);
  return d;
}

// ---- What the plug-in calls -----------------------------------------------------------------------

void VeltraneEditor_c::updateControl(int id, bool force) {
  // These are the third column of the 24 matrix rows, 1610 + i. The depth ranges are brought up to
  // date before the base refreshes the control.
  if (id >= 1610 && id <= 1633) refreshMatrixRows();
  SynthEditor_c::updateControl(id, force);
  // A level editor shows the whole level table, which the entry's display text (cut to a
  // display's width) does not hold: it reads the stored text itself.
  if ((id == tags::kWaveLevelEditor || id == tags::kFilterLevelEditor) && plugin_)
    if (auto* s = dynamic_cast<CSliderN5*>(controlEntry(id).mainControl)) {
      std::string text;
      // With no mapped parameter the text stays empty, and the editor is still given that empty
      // text.
      if (Parameter_c* p = plugin_->getMappedParameter(id)) p->getString(text);
      s->setDisplayText(id, text);
    }
}

// Compares every row's semitone range with the plug-in's and marks a display dirty only if its
// range changed, so calling this often costs few redraws.
void VeltraneEditor_c::refreshMatrixRows() {
  if (!isWindowOpen() || !plugin_) return;
  for (int i = 0; i < 24; ++i) {
    auto* d = dynamic_cast<CModDepthDisp*>(controlEntry(455 + i).mainControl);
    if (!d) continue;
    const int range = plugin_->matrixAmountRange(i);
    if (d->getSemitoneRange() != range) {
      d->setSemitoneRange(range);
      d->setDirty();
    }
  }
}

void VeltraneEditor_c::idle() {
  // The window test comes first, so a request stays pending while the window is closed. exchange
  // reads and clears the flag in one step before the work starts; a request arriving during the
  // work sets it again and is handled by the next idle.
  if (isWindowOpen() && pendingColours_.exchange(false)) colourMatrixRows();
  if (isWindowOpen() && pendingSaveFolder_.exchange(false)) saveFolderSettingChanged();
  SynthEditor_c::idle();
}

// Off the window's thread only the flag is set, because the dialog belongs to the GUI. A setting
// that was never stored counts as 1, that is, on.
void VeltraneEditor_c::saveFolderSettingChanged() {
  if (!isWindowOpen() || !plugin_) return;
  if (!onGuiThread()) {
    pendingSaveFolder_.store(true);
    return;
  }
  if (auto* save = dynamic_cast<CFileDialog4Tw*>(controlEntry(tags::kPresetSavePath).mainControl))
    save->dialog().setUseInitialFile(plugin_->systemSetting(SysGlo_c::SaveToMySounds, 1) != 0);
}

// Shows active matrix rows in the normal text colour and inactive ones dimmed. A call while the
// window is closed leaves no flag behind; openFrame colours the rows itself when the window opens.
void VeltraneEditor_c::colourMatrixRows() {
  if (!isWindowOpen() || !plugin_) return;
  if (!onGuiThread()) {
    pendingColours_.store(true);
    return;
  }
  for (int i = 0; i < 24; ++i) {
    const CColor c = plugin_->matrix().isRowActive(i) ? getTextColor() : kDimColour;
    // Row i is made of three controls, 24 ids apart within each column: row 2 is 1588, 457 and
    // 1612. Either control of an entry may be absent, so both are tested.
    for (int id : {1586 + i, 455 + i, 1610 + i}) {
      const ControlTableEntry& e = controlEntry(id);
      if (e.mainControl) e.mainControl->setTextColor(c);
      if (e.secondControl) e.secondControl->setFontColor(c);
    }
  }
  requestFullRedraw();
}

// A controller row accepts the mouse on three of its controls only if the parameter at base + 2
// exists and is not negative. A missing parameter therefore disables the row in the same way as a
// negative value.
void VeltraneEditor_c::enableControllerRows() {
  if (!plugin_) return;
  for (int d = 0; d < 123; ++d) {
    const int base = tags::kControllerFirst + tags::kControllerStride * d;
    const bool enabled = plugin_->getMappedParameter(base + 2) && plugin_->getMappedParameter(base + 2)->value >= 0;
    for (int id : {base + 3, base + 4, base + 6}) {
      const ControlTableEntry& e = controlEntry(id);
      if (e.mainControl) e.mainControl->setMouseEnabled(enabled);
      if (e.secondControl) e.secondControl->setMouseEnabled(enabled);
    }
  }
}

CRadioInfo2* VeltraneEditor_c::addRadioInfo(CViewContainer* parent, int selectionId, const int* toggleIds, int count,
                                            int x, int y, const CBitmapRef& b, const char* texts) {
  if (!parent || !b || count < 1) return nullptr;
  // The bitmap's height is split into four cells, and the selector is as tall as count cells. A
  // bitmap 80 pixels high gives cells of 20, so seven choices take 140 pixels. The font is derived
  // from the cell, which keeps the text inside it at other window sizes.
  const int cell = b->getHeight() / 4;
  const CColor colours[4] = {kSelectorColour, getTextColor(), kSelectorColour, kSelectorBackColour};
  auto* r = new CRadioInfo2(CRect::ofSize(scalePixels(x), scalePixels(y), b->getWidth(), count * cell), this, selectionId,
                            b, count, texts ? texts : "", colours);
  r->setFont(fontForSize(cell - scalePixels(4)));
  bindRadioGroup(r, selectionId, toggleIds, count, parent);
  return r;
}

CRadioInfo2* VeltraneEditor_c::addEffectSlotSelector(CViewContainer* parent, const CBitmapRef& b) {
  static const int toggles[] = {1264, 1265, 1266, 1267, 1268, 1269, 1270};
  const LayoutControl* c = findLayout(24, 1262);
  if (!c) {
    unplaced_.push_back("24:1262");
    return nullptr;
  }
  CRadioInfo2* r = addRadioInfo(parent, 1262, toggles, 7, c->x, c->y, b,
                                "Chor1;Chor2;Comp;Crush;DelMd;DelPP;DelSt;EQPar;Filter;Flang;Gator;Phasr;Revrb;Wah;EQMs");
  // One parameter per toggle: six slot type parameters, 117 ids apart from 504, the same ids the
  // slot rules use, then 1271 for the seventh toggle.
  if (r && plugin_) r->setChoiceParameters(plugin_, {504, 621, 738, 855, 972, 1089, 1271});
  return r;
}

CWaveDisplay2_c* VeltraneEditor_c::addWaveDisplay(CViewContainer* parent, int id, int secondId, int x,
                                                  std::function<const float*()> curve, int points, const CColor& colour,
                                                  int oscillator, int argument) {
  if (!parent || !plugin_) return nullptr;
  const CRect r(scalePixels(x), scalePixels(38) + 2, scalePixels(x + 198), scalePixels(180));
  auto* d = new CWaveDisplay2_c(r, this, id, secondId, std::move(curve), points, colour, plugin_, oscillator, argument);
  const int ids[] = {id, secondId};
  // A negative secondId means the display has one parameter only; the count of 1 then keeps the
  // negative id from being bound.
  bindControlMulti(d, ids, secondId >= 0 ? 2 : 1, parent);
  return d;
}

// The controls of a table take consecutive ids from n: the table itself, the second button at n +
// 1, the close area at n + 2, the title at n + 3 and the A/B choice at n + 4. Callers must leave
// those five ids free for it.
CFileTable_c* VeltraneEditor_c::addFileTable(CViewContainer* parent, int n, FileList_c* list, bool abBoth, bool ab,
                                            bool rating, bool secondButton, bool doubleClick) {
  if (!parent || !plugin_) return nullptr;
  const int left = scalePixels(16), top = scalePixels(46);
  int width = parent->getViewSize().width() - scalePixels(16) - left;
  int height = parent->getViewSize().height() - scalePixels(90) - top;
  // Rounds the size down to whole multiples, width by 5 and height by 30 real pixels: 783 by 500
  // becomes 780 by 480. If nothing is left, the function returns before adding any control.
  width -= width % 5;
  height -= height % 30;
  if (width <= 0 || height <= 0) return nullptr;
  CFileTable_c* table =
      addFileTableAt(parent, n, CRect::ofSize(left, top, width, height), list, rating ? bitmap(181) : nullptr, doubleClick);
  // The title uses a button control only to show its image, so the mouse is switched off for it.
  if (COnOffButtonTw* title = addOnOffButton(parent, n + 3, 176, 10, bitmap(49))) title->setMouseEnabled(false);
  // abBoth takes precedence over ab when both are set, giving three choices instead of two.
  if (abBoth) addRadioButtons(parent, n + 4, 740, 14, 3, 1, bitmap(176), false);
  else if (ab) addRadioButtons(parent, n + 4, 740, 14, 2, 1, bitmap(177), false);
  addTouchArea(parent, n + 2, cmd::kClosePage, 0, n, 1006, 618, 34, 40, bitmap(192));
  // The second button sends the same close command as the first but with 1 instead of 0, which
  // lets the receiver tell them apart. With rating it is an on/off button, otherwise a plain touch
  // area.
  if (secondButton) {
    if (rating) addTouchOnOff(parent, n + 1, cmd::kClosePage, 1, n, 962, 618, bitmap(191));
    else addTouchArea(parent, n + 1, cmd::kClosePage, 1, n, 962, 618, 30, 40, bitmap(195));
  }
  return table;
}
