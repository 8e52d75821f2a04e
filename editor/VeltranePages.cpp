// The page and panel builders of VeltraneEditor_c: what each frame holds, placed from the
// layout table (keys of the panel's first instance; instance k adds its stride).
#include <string>
#include <vector>

#include "editor/ArtCatalog.h"
#include "editor/CFileDialog4Tw.h"
#include "editor/CLabelTw.h"
#include "editor/CMIKnob.h"
#include "editor/CModDepthDisp.h"
#include "editor/CModulFrameTw.h"
#include "editor/CMenuBase.h"
#include "editor/COnOffBar.h"
#include "editor/COnOffButtonTw.h"
#include "editor/CParaSelect.h"
#include "editor/CRadioButtonTw.h"
#include "editor/CScrollbar3.h"
#include "editor/CSliderN5.h"
#include "editor/CStepSeqPad.h"
#include "editor/CTouchAreaTw.h"
#include "editor/CVarDisplay.h"
#include "editor/PanelLayout.h"
#include "editor/VeltraneEditor_c.h"
#include "framework/CommandCodes.h"
#include "instrument/GuiTags.h"
#include "instrument/Veltrane_c.h"
#include "shell/SysGlo_c.h"

namespace {

// The design size of the step pads' texts (12 pixels at M, two rows in a pad).
constexpr int kPadTextPixels = 15;

// Entries of oscillator k, filter k, envelope m, LFO l and FX slot s.
int osc(int k, int item) { return 15 * k + item; }
// Filters follow directly on the four 15-entry oscillators (4 x 15 = 60). Thirteen entries each
// take filter 3 up to 111, and envelope 0 begins at 112. Filter 2, item 5 is 60 + 26 + 5 = 91.
int fil(int k, int item) { return 60 + 13 * k + item; }
// First entry of oscillator k's second group, 17 entries apart: 1376, 1393, 1410, 1427. The wave
// display, the menus of the oscillator and the menus of its filter all count from here.
int oscGroup(int k) { return 1376 + 17 * k; }
// A slot owns 117 entries, offsets 0 to 116. Slot 5 therefore ends at 503 + 585 + 116 = 1204, just
// below the glide entries that start at 1205, so a larger offset or a seventh slot would run into
// them.
int fxEntry(int s, int offset) { return 503 + 117 * s + offset; }

// The effect-panel knobs by type (type order of "Fx Type"): grid cell, entry offset in the
// slot, whether the binding label shows the value above the knob, and the strip.
struct EditKnob {
  int cell;
  int offset;
  bool label;
  // Image number handed to bitmap() when buildEffectType creates the knob.
  int strip;
};
// One row of what buildEffectType places for an effect type. Numbers are offsets inside a slot, so
// one row serves all six slots through fxEntry. Controls that don't fit these lists, such as radio
// buttons and plain menus, are added in that method's switch.
struct TypeControls {
  int wet;                          // offset of the type's "Wet"
  std::vector<EditKnob> knobs;
  std::vector<int> syncMenus;       // offsets of tempo-sync menus
  // Runs parallel to syncMenus: element i belongs to sync menu i. Both lists must have the same
  // length, since buildEffectType indexes this one with the other's counter.
  std::vector<int> syncShows;       // the entry offset each sync menu shows when free
  std::vector<int> buttons;         // offsets of on/off buttons
};
// Returns a reference into a table built on the first call and kept for the life of the program,
// so callers may hold it.
const TypeControls& typeControls(int type) {
  // Rows are found by position, so their order must stay that of the type numbers. Inserting a
  // type means shifting the background, frame and switch numbers in buildEffectType as well.
  static const TypeControls t[14] = {
      // 0 chorus 1
      {13, {{0, 14, true, 100}, {1, 16, true, 100}, {2, 15, true, 100}, {3, 17, true, 100}, {5, 20, true, 100}, {8, 19, true, 100}}, {}, {}, {18}},
      // 1 chorus 2
      {21, {{0, 22, true, 100}, {1, 23, true, 100}, {5, 24, true, 100}}, {}, {}, {}},
      // 2 compressor
      {80, {{0, 81, true, 100}, {1, 82, true, 99}, {2, 83, true, 100}, {3, 84, true, 100}, {4, 85, true, 100}}, {}, {}, {}},
      // 3 crusher
      {108, {{0, 109, false, 99}, {1, 113, true, 100}, {2, 114, true, 100}, {5, 110, true, 100}}, {}, {}, {115, 116}},
      // 4 modulated delay
      {3, {{0, 4, false, 100}, {1, 6, true, 100}, {2, 8, true, 100}, {3, 7, true, 100}, {5, 12, true, 100}, {6, 9, false, 100}, {7, 11, true, 100}},
       {5, 10}, {4, 9}, {}},
      // 5 ping-pong delay
      {61, {{0, 62, false, 100}, {1, 65, false, 100}, {2, 67, false, 100}, {3, 69, true, 100}, {5, 64, true, 100}, {7, 70, false, 100}, {8, 71, false, 100}},
       {63, 66, 68}, {62, 65, 67}, {72}},
      // 6 stereo delay
      {50, {{0, 52, false, 100}, {1, 54, false, 100}, {2, 56, true, 100}, {5, 51, true, 100}, {7, 57, true, 100}, {8, 58, true, 100}},
       {53, 55}, {52, 54}, {60, 59}},
      // 7 parametric equaliser
      {73, {{0, 74, true, 100}, {1, 75, true, 101}, {2, 76, true, 100}, {5, 77, true, 100}, {6, 78, true, 101}, {7, 79, true, 100}}, {}, {}, {}},
      // 8 filter
      {34, {{0, 35, false, 100}, {1, 37, true, 100}, {2, 38, true, 100}, {4, 42, true, 100}, {6, 39, false, 100}, {7, 41, true, 100}}, {40}, {39}, {}},
      // 9 flanger
      {93, {{0, 94, true, 100}, {1, 95, true, 100}, {5, 97, true, 100}, {6, 98, false, 100}, {7, 100, true, 100}, {8, 101, true, 100}}, {99}, {98}, {96}},
      // 10 gator
      {102, {{5, 106, true, 100}}, {}, {}, {}},
      // 11 phaser
      {25, {{0, 29, true, 100}, {1, 32, true, 100}, {2, 30, true, 100}, {5, 33, true, 100}, {6, 26, false, 100}, {7, 28, true, 100}}, {27}, {26}, {31}},
      // 12 reverb
      {43, {{0, 46, false, 100}, {1, 44, true, 100}, {2, 45, true, 100}, {7, 48, true, 100}}, {47}, {46}, {49}},
      // 13 wah-wah
      {86, {{0, 89, true, 100}, {1, 87, true, 100}, {2, 88, true, 100}, {4, 92, true, 100}, {5, 90, true, 100}, {6, 91, true, 100}}, {}, {}, {}},
  };
  // Out-of-range types are clamped to the nearest row: -1 gives row 0, 20 gives row 13.
  return t[type < 0 ? 0 : (type > 13 ? 13 : type)];
}

}  // namespace

// ---- Main page -------------------------------------------------------------------------------------

void VeltraneEditor_c::buildMainBar() {
  // Frame 1 and layout panel 1 belong together here. A control whose key isn't ok in the layout is
  // skipped and the rest are still built; the other builders follow the same pattern.
  CModulFrameTw* f = frameById(1);
  const CColor text = getTextColor();
  if (Placed p = at(1, 1243); p.ok) addEcsMenu(f, 1243, p.x, p.y, text, bitmap(152));
  if (Placed p = at(1, 1499); p.ok) addRadioButtons(f, 1499, p.x, p.y, 3, 1, bitmap(163), false);
  layoutKnob(1, 1, 1236, 1236);
  // Menus receive their position in design pixels but their width and height already scaled, while
  // touch areas and labels get all four values unscaled. Keep to the form each helper is given
  // elsewhere.
  if (Placed p = at(1, 1237); p.ok) addMenu(f, 1237, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (at(1, 1503).ok) addTriggerPad(f, 1503, bitmap(165));
  if (Placed p = at(1, 1290); p.ok) addEcsMenu(f, 1290, p.x, p.y, text, bitmap(160));
  if (Placed p = at(1, 1309); p.ok) addTouchArea(f, 1309, cmd::kUndo, -1, -1, p.x, p.y, p.w, p.h, bitmap(143));
  if (Placed p = at(1, 1310); p.ok) addTouchArea(f, 1310, cmd::kRedo, -1, -1, p.x, p.y, p.w, p.h, bitmap(144));
  if (Placed p = at(1, 1303); p.ok) {
    // Fetched before the dialog button because the button's size comes from it: full width, half
    // the image's height. With no image there is no button, and the setup below is skipped.
    const CBitmapRef b = bitmap(173);
    const PathName_c initial("my sounds");
    if (CFileDialog4Tw* d = b ? addFileDialogButton(f, 1303, "Save Sound", "Veltrane FXP format", ExtensionList("*.fxp"),
                                                    "Veltrane SaveDir", &initial, 1, b, p.x, p.y, b->getWidth(),
                                                    b->getHeight() / 2)
                              : nullptr) {
      // In "my sounds" while the setup says so, else where the last save went.
      d->dialog().setUseInitialFile(!plugin_ || plugin_->systemSetting(SysGlo_c::SaveToMySounds, 1) != 0);
      d->setAltCommand(cmd::kPresetPathToEntry, 1303, 0);  // Alt+Shift sends the command instead of opening the dialog
      // The dialog proposes the current preset's file name.
      d->setBeforeOpen([this](FileDialog_c& dialog) {
        // Runs when the dialog is about to open, not when the page is built, so a preset loaded in
        // between is the one whose name is proposed. Without a plug-in the path is empty.
        const PathName_c current = plugin_ ? PathName_c::fromStored(plugin_->getPresetPath(plugin_->getEditInstrument()))
                                           : PathName_c();
        dialog.proposedName = current.fileName().text();
      });
    }
  }
  if (Placed p = at(1, 1248); p.ok) addOnOffButton(f, 1248, p.x, p.y, bitmap(140));
  layoutKnob(1, 1, 1235, 1235);
  layoutKnob(1, 1, 1234, 1234);
  if (Placed p = at(1, 1258); p.ok) {
    // The first entries of the four oscillator groups, oscGroup(0) to oscGroup(3), in the order of
    // the labels 1 to 4.
    static const int toggles[] = {1376, 1393, 1410, 1427};
    addRadioInfo(f, 1258, toggles, 4, p.x, p.y, bitmap(131), "1;2;3;4");
  }
}

// Layout panel 14 is spread over two frames: the bank and preset buttons stand in frame 9, the
// text bar in frame 10. Panel 19 goes to frame 3.
void VeltraneEditor_c::buildNameFrames() {
  if (CModulFrameTw* f = frameById(9)) {
    // Only the x position is taken from the layout. The field width comes from the art catalogue,
    // and only if image 16 is listed there with a positive field.
    if (Placed p = at(14, 1255); p.ok)
      if (COnOffButtonFile* bank = addFileButton(f, 1255, p.x, bitmap(16), 0))
        if (const ArtImage* art = findArt(16); art && art->field > 0) bank->setFieldWidth(scalePixels(art->field));
    if (Placed p = at(14, 1257); p.ok) addFileButton(f, 1257, p.x, bitmap(17), 1);
  }
  // The value hints are short; the notices may need the whole bar, and two lines of it.
  if (Placed p = at(14, 1245); p.ok)
    if (CLabelTw* bar = addLabel(frameById(10), 1245, p.x, p.y, p.w, p.h, getTextColor(), 0))
      bar->setFitsText(scalePixels(9));
  CModulFrameTw* f3 = frameById(3);
  // Lamp i takes image 166 + i, so this order must match the images 166 to 169.
  static const int lamps[] = {1504, 1505, 1506, 1507};
  for (int i = 0; i < 4; ++i)
    if (Placed p = at(19, lamps[i]); p.ok) addLamp(f3, lamps[i], p.x, p.y, bitmap(166 + i));
  if (Placed p = at(19, 1305); p.ok) addTouchOnOff(f3, 1305, cmd::kPreviousPreset, -1, 0, p.x, p.y, bitmap(153));
  if (Placed p = at(19, 1306); p.ok) addTouchOnOff(f3, 1306, cmd::kNextPreset, -1, 0, p.x, p.y, bitmap(154));
}

// ---- Oscillators and filters ---------------------------------------------------------------------------

void VeltraneEditor_c::buildOscillatorPanel(int k) {
  // Oscillator k is spread over three frames: the main panel in 19 + k, tuning in 23 + k and a
  // single knob in 27 + k. k must be 0 to 3, since 19 + 4 is already the tuning frame of
  // oscillator 0.
  CModulFrameTw* f = frameById(19 + k);
  CModulFrameTw* tune = frameById(23 + k);
  // g is this oscillator's first group entry and d the distance from oscillator 0's. Subtracting d
  // turns an entry back into the layout key of the first instance: for k = 2, g + 5 is 1415 and g
  // + 5 - d is 1381.
  const int g = oscGroup(k), d = 17 * k, e = 15 * k;
  const CColor text = getTextColor();
  // The layout key is oscillator 0's item, the bound entry that of oscillator k: for k = 2 the
  // keys 1 and 2 become entries 31 and 32.
  for (int item : {1, 2})
    if (Placed p = at(15, item); p.ok) addVarDisplay(tune, osc(k, item), p.x, p.y, p.w, p.h, text);
  if (Placed p = at(15, 3); p.ok) addOnOffButton(tune, osc(k, 3), p.x, p.y, bitmap(110));
  if (Placed p = at(21, 1509); p.ok) addMenu(f, 1509 + k, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(21, 0); p.ok) addOnOffButton(f, osc(k, 0), p.x, p.y, bitmap(105));
  if (Placed p = at(21, g + 1 - d); p.ok) {
    // The store is looked up once, while the panel is built. buildFilterPanel takes the same store
    // k for its own curve.
    WaveROMVeltrane_c* store = plugin_ ? plugin_->waveStore(k) : nullptr;
    // The display gets a function rather than a buffer pointer, so each call asks the store for
    // its current data. Without a store the function returns null.
    addWaveDisplay(f, g + 1, g + 2, p.x, [store] { return store ? store->displayStore() : nullptr; }, 2048, kWaveColour, k, 0);
  }
  if (Placed p = at(21, g + 3 - d); p.ok) addRadioButtons(f, g + 3, p.x, p.y, 3, 1, bitmap(121), false);
  for (int item : {7, 8, 13, 11, 10, 12, 14, 5, 6}) layoutKnob(19 + k, 21, item, osc(k, item));
  // Item 9 lives in its own frame and layout panel, so it can't join the loop above.
  layoutKnob(27 + k, 40, 9, osc(k, 9));
  if (Placed p = at(21, 4); p.ok) addOnOffButton(f, osc(k, 4), p.x, p.y, bitmap(111));
  if (Placed p = at(21, g + 4 - d); p.ok) addLamp(f, g + 4, p.x, p.y, bitmap(170));
  for (int i = 5; i <= 8; ++i)
    if (Placed p = at(21, g + i - d); p.ok) addMenu(f, g + i, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  // The last argument carries k, which tells the command which oscillator to step. Entries are
  // spaced by 1 here, not by 15 or 17: 1325 to 1328 step back, 1329 to 1332 forward.
  if (Placed p = at(21, 1325); p.ok) addTouchOnOff(f, 1325 + k, cmd::kPreviousWaveform, -1, k, p.x, p.y, bitmap(179));
  if (Placed p = at(21, 1329); p.ok) addTouchOnOff(f, 1329 + k, cmd::kNextWaveform, -1, k, p.x, p.y, bitmap(180));
  // The wave and filter browsers share this command. The argument before k tells them apart: 0
  // here, -1 in buildFilterPanel.
  if (Placed p = at(21, 1321); p.ok) addTouchArea(f, 1321 + k, cmd::kLevelBrowser, 0, k, p.x, p.y, p.w, p.h, bitmap(146));
  (void)e;
}

// Filter k shares frame 19 + k and layout panel 21 with oscillator k, so both builders add to the
// same frame and their keys must not overlap.
void VeltraneEditor_c::buildFilterPanel(int k) {
  CModulFrameTw* f = frameById(19 + k);
  // Same pair as in buildOscillatorPanel: g + i names the entry, g + i - d its layout key. The
  // filter's part of the group begins at offset 9.
  const int g = oscGroup(k), d = 17 * k;
  const CColor text = getTextColor();
  if (Placed p = at(21, 1513); p.ok) addMenu(f, 1513 + k, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(21, 60); p.ok) addOnOffButton(f, fil(k, 0), p.x, p.y, bitmap(70));
  // Keys are filter 0's entries, 60 + item, and only the bound entry moves with k. Item 5 of
  // filter 2 is placed by key 65 and bound to entry 91.
  for (int item : {1, 2, 10, 3, 4, 5, 6, 7, 8, 9, 12}) layoutKnob(19 + k, 21, 60 + item, fil(k, item));
  if (Placed p = at(21, 71); p.ok) addMenu(f, fil(k, 11), p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(21, g + 9 - d); p.ok) {
    WaveROMVeltrane_c* store = plugin_ ? plugin_->waveStore(k) : nullptr;
    // Reads the filter curve from the store on each call, as the wave display does. The -1 stands
    // where the oscillator passes a second entry, because this display is given just one.
    addWaveDisplay(f, g + 9, -1, p.x, [store] { return store ? store->filterDisplay() : nullptr; },
                   WaveROMVeltrane_c::kDisplayPoints, kWaveColour, k, -1);
  }
  for (int i : {10, 11, 12, 13, 14, 15})
    if (Placed p = at(21, g + i - d); p.ok) addMenu(f, g + i, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(21, 1337); p.ok) addTouchOnOff(f, 1337 + k, cmd::kPreviousFilterShape, -1, k, p.x, p.y, bitmap(179));
  if (Placed p = at(21, 1341); p.ok) addTouchOnOff(f, 1341 + k, cmd::kNextFilterShape, -1, k, p.x, p.y, bitmap(180));
  if (Placed p = at(21, 1333); p.ok) addTouchArea(f, 1333 + k, cmd::kLevelBrowser, -1, k, p.x, p.y, p.w, p.h, bitmap(147));
}

// ---- Modulators -------------------------------------------------------------------------------------------

void VeltraneEditor_c::buildEnvelopeHeader(int m) {
  // Each envelope has 24 entries. m must stay below 12, since 1517 + 12 would be 1529, the menu of
  // LFO 0, and 51 + 12 would be the first knob frame.
  CModulFrameTw* f = frameById(51 + m);
  const int e = 24 * m;
  if (Placed p = at(31, 124); p.ok) addOnOffButton(f, 124 + e, p.x, p.y, bitmap(112));
  if (Placed p = at(31, 125); p.ok) addOnOffButton(f, 125 + e, p.x, p.y, bitmap(116));
  if (Placed p = at(31, 1517); p.ok)
    addMenu(f, 1517 + m, p.x, p.y, scalePixels(p.w), scalePixels(p.h), getTextColor(), 1, false, 0);
}

// An envelope has two knob pages in separate frames, one per call. They bind different entries:
// 112 to 123 on the plain page and 126 to 135 on the sync page, with the header's 124 and 125
// between them, which makes up the 24 of an envelope.
void VeltraneEditor_c::buildEnvelopeKnobs(int m, bool syncPage) {
  const int frameId = (syncPage ? 75 : 63) + m, panel = syncPage ? 36 : 35;
  const int first = syncPage ? 126 : 112;  // envelope 0's entries of the page's first item
  for (int i = 0; i < 10; ++i) {
    // The key is envelope 0's entry, the binding adds 24 per envelope. On the sync page with i = 4
    // and m = 2, key 130 places the knob and entry 178 is bound. The result may be null, hence the
    // test below.
    CMIKnob* knob = layoutKnob(frameId, panel, first + i, first + i + 24 * m, i == 6);
    // The sync page's five time knobs move in coarse note steps.
    if (knob && syncPage && (i <= 2 || i == 4 || i == 5)) knob->setSensitivity(128.0f);
  }
  // Two further knobs exist on the plain page only. On the sync page the entries after the ten
  // knobs already belong to the next envelope (126 + 10 = 112 + 24).
  if (!syncPage)
    for (int item : {122, 123}) layoutKnob(frameId, panel, item, item + 24 * m);
}

void VeltraneEditor_c::buildLfoPanel(int l) {
  // The panel uses three frames: 33 + l for the main part, 38 + l for two knobs and 43 + l for
  // one. l must stay below 5, or 33 + l would land in the second group of frames.
  CModulFrameTw* f = frameById(33 + l);
  // An LFO has 11 entries from 400 on. LFO 3's first is 433, and LFO 4 ends at 454, just before
  // the matrix amounts at 455.
  const int e = 11 * l;
  const CColor text = getTextColor();
  if (Placed p = at(33, 1529); p.ok) addMenu(f, 1529 + l, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(33, 403); p.ok) addRadioButtons(f, 403 + e, p.x, p.y, 3, 1, bitmap(121), false);
  if (Placed p = at(33, 402); p.ok) addRadioButtons(f, 402 + e, p.x, p.y, 3, 3, bitmap(122), false);
  if (Placed p = at(33, 404); p.ok) addMenu(f, 404 + e, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  // The last argument pairs the tempo menu with entry 401 + e, the LFO's own knob placed below.
  // Effect sync menus are paired with their knobs in the same way.
  if (Placed p = at(33, 400); p.ok) addFreqMenu(f, 400 + e, p.x, p.y, kMenuDarkColour, bitmap(113), 401 + e);
  for (int item : {401, 409, 410}) layoutKnob(33 + l, 33, item, item + e);
  for (int item : {405, 406}) layoutKnob(38 + l, 44, item, item + e);
  layoutKnob(43 + l, 41, 407, 407 + e);
  if (Placed p = at(33, 408); p.ok) addOnOffButton(f, 408 + e, p.x, p.y, bitmap(117));
}

void VeltraneEditor_c::buildGlidePanel() {
  // There is a single glide panel, so layout keys and entries are the same numbers and no stride
  // is added.
  CModulFrameTw* f = frameById(87);
  const CColor text = getTextColor();
  if (Placed p = at(32, 1209); p.ok) addMenu(f, 1209, p.x, p.y, scalePixels(p.w), scalePixels(p.h), kMenuDarkColour, 1, false, 0);
  // Entry 1205, the knob placed next, is the one this tempo menu is paired with.
  if (Placed p = at(32, 1206); p.ok) addFreqMenu(f, 1206, p.x, p.y, kMenuDarkColour, bitmap(114), 1205);
  layoutKnob(87, 32, 1205, 1205);
  if (Placed p = at(32, 1208); p.ok) addOnOffButton(f, 1208, p.x, p.y, bitmap(118));
  layoutKnob(87, 32, 1207, 1207);
  layoutKnob(88, 39, 1222, 1222);
  for (int id = 1210; id <= 1221; ++id) {
    // The image of each of these twelve buttons is stored in its layout entry, so the entry itself
    // is needed besides the position. It is tested before its image is read.
    const LayoutControl* c = findLayout(32, id);
    if (Placed p = at(32, id); p.ok && c) addOnOffButton(f, id, p.x, p.y, bitmap(c->image));
  }
  (void)text;
}

// ---- Arpeggiator, matrix --------------------------------------------------------------------------------------

void VeltraneEditor_c::buildModulatorSelectors() {
  // The toggles are the modules' "used" marks, so every choice shows whether it is in use.
  static const int leftToggles[] = {1272, 1273, 1274, 1275, 1280, 1281, 1282, 1289, 1288};
  static const int rightToggles[] = {1276, 1277, 1278, 1279, 1283, 1284, 1285, 1286, 1287};
  // Frame 16 is shared: these selectors, the arpeggiator, the matrix header and the effect slot
  // selector are all added to it by separate builders.
  CModulFrameTw* f = frameById(16);
  if (Placed p = at(24, 1259); p.ok)
    addRadioInfo(f, 1259, leftToggles, 9, p.x, p.y, bitmap(132), "Amp 1;Amp 2;Amp 3;Amp 4;Mod 1;Mod 2;Mod 3;Main;Glide");
  if (Placed p = at(24, 1260); p.ok)
    addRadioInfo(f, 1260, rightToggles, 9, p.x, p.y, bitmap(132), "Cut 1;Cut 2;Cut 3;Cut 4;LFO 1;LFO 2;LFO 3;LFO 4;LFO 5");
}

// The controls here exist once, so each number serves as layout key and as entry.
void VeltraneEditor_c::buildArpPanel() {
  CModulFrameTw* f = frameById(16);
  const CColor text = getTextColor();
  for (int id : {1574, 1575, 1540})
    if (Placed p = at(24, id); p.ok) addMenu(f, id, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(24, 1584); p.ok) addOnOffButton(f, 1584, p.x, p.y, bitmap(182));
  if (Placed p = at(24, 1585); p.ok) addOnOffButton(f, 1585, p.x, p.y, bitmap(161));
  for (int id : {1576, 1577, 1239, 1238}) layoutKnob(16, 24, id, id);
  if (Placed p = at(24, 1578); p.ok) addLabel(f, 1578, p.x, p.y, p.w, p.h, text, 1);
  if (Placed p = at(24, 1580); p.ok) addRadioButtons(f, 1580, p.x, p.y, 4, 1, bitmap(178), false);
  for (int i = 0; i < 3; ++i)
    if (Placed p = at(24, 1581 + i); p.ok) addOnOffButton(f, 1581 + i, p.x, p.y, bitmap(157 + i));
}

void VeltraneEditor_c::buildMatrixHeader() {
  if (Placed p = at(24, 1541); p.ok)
    addMenu(frameById(16), 1541, p.x, p.y, scalePixels(p.w), scalePixels(p.h), getTextColor(), 1, false, 0);
}

// Builds 12 of the 24 matrix rows: half 0 holds rows 0 to 11 in frame 17, half 1 rows 12 to 23 in
// frame 18. Unlike the repeated modules, each row has layout keys of its own, so r is added to the
// key too.
void VeltraneEditor_c::buildMatrixRows(int half) {
  CModulFrameTw* f = frameById(17 + half);
  const int panel = 25 + half;
  const CColor text = getTextColor();
  // r counts over both halves. Row 15, in half 1, uses menu 1601, amount 470 and menu 1625.
  for (int r = 12 * half; r < 12 * half + 12; ++r) {
    // At L the rows sit two design pixels lower, clear of the panel's header (the art's fields too).
    const LayoutControl* row = findLayout(panel, 1586 + r);
    // Taken once from the row's first menu and applied to all three controls, which keeps the row
    // on one line at any size. A row that isn't in the table gets no shift.
    const int shift = row ? layoutShift(*row, getGuiSize()) : 0;
    // Both menus in a row use fixed design sizes, 102 x 15 here and 136 x 15 for the second one,
    // instead of the width and height in the layout.
    if (Placed p = at(panel, 1586 + r); p.ok)
      addMenu(f, 1586 + r, p.x, p.y + shift, scalePixels(102), scalePixels(15), text, 0, false, 0);
    // The amount stands in its field, its text centred there in the rows' text size (a taller
    // box set it low in the field).
    if (Placed p = at(panel, 455 + r); p.ok)
      if (CModDepthDisp* d = addModDepthDisplay(f, 455 + r, CRect(p.x, p.y + shift, p.x + p.w, p.y + shift + p.h))) {
        // 15 is the height of the menus in the row, so the amount's text follows their size rather
        // than its own box.
        d->setFont(fontForSize(scalePixels(15)));
        d->setRightClickEnabled(true);
      }
    if (Placed p = at(panel, 1610 + r); p.ok)
      addMenu(f, 1610 + r, p.x, p.y + shift, scalePixels(136), scalePixels(15), text, 0, false, 0);
  }
  // The first half's button sends 1 and the second's -1, so each leads to the other page.
  if (Placed p = at(panel, 1634 + half); p.ok)
    addTouchOnOff(f, 1634 + half, cmd::kMatrixPage, half == 0 ? 1 : -1, half, p.x, p.y, bitmap(183 + half));
}

// ---- Effects ---------------------------------------------------------------------------------------------------

void VeltraneEditor_c::buildEffectSlots() {
  // The slot selector stands in the shared frame 16, the slots themselves in frames 90 to 95.
  addEffectSlotSelector(frameById(16), bitmap(132));
  const CColor text = getTextColor();
  for (int s = 0; s < 6; ++s) {
    CModulFrameTw* f = frameById(90 + s);
    // In panel 91 the keys 0, 1 and 2 are offsets within a slot, not entries of slot 0. For slot
    // 2, key 0 is bound to 503 + 234 = 737.
    if (Placed p = at(91, 0); p.ok) addOnOffButton(f, fxEntry(s, 0), p.x, p.y, bitmap(193));
    for (int key : {1, 2})
      if (Placed p = at(91, key); p.ok)
        addMenu(f, fxEntry(s, key), p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
    // The exception in this panel: a separate menu outside the slot's 117 entries, numbered 1534
    // to 1539, one per slot.
    if (Placed p = at(91, 1534); p.ok) addMenu(f, 1534 + s, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  }
}

// Builds the panel of one effect type for one slot, so every pairing has its own frame. type must
// be 0 to 13: typeControls clamps it, but the frame and background tables are indexed directly.
// The type's wet knob goes into another frame, found through kWetPanelFrame.
void VeltraneEditor_c::buildEffectType(int type, int slot) {
  const int frameId = kTypePanelFrame[static_cast<size_t>(type)] + slot;
  CModulFrameTw* f = frameById(frameId);
  const TypeControls& t = typeControls(type);
  // The layout panel that holds this type's keys, by type number. The order isn't regular: type 7
  // uses panel 64, type 8 panel 59.
  const int background = [&] {
    static const int bg[14] = {53, 54, 63, 58, 50, 52, 51, 64, 59, 55, 61, 56, 57, 60};
    return bg[type];
  }();
  // Position comes from the grid cell; the layout is asked only whether the knob exists. A knob
  // that isn't ok there is left out.
  for (const EditKnob& k : t.knobs) {
    // The grid places the knob; the layout must agree with it.
    if (!at(background, k.offset).ok) continue;
    addEditKnob(f, fxEntry(slot, k.offset), k.cell, bitmap(k.strip), k.label);
  }
  // Menu i is paired with the entry in syncShows[i]. For type 5 in slot 0 the second menu is entry
  // 503 + 66 = 569 and shows 568.
  for (size_t i = 0; i < t.syncMenus.size(); ++i)
    if (Placed p = at(background, t.syncMenus[i]); p.ok)
      addFreqMenu(f, fxEntry(slot, t.syncMenus[i]), p.x, p.y, kMenuDarkColour, bitmap(113), fxEntry(slot, t.syncShows[i]));
  for (int offset : t.buttons) {
    // The same offset can mean different buttons in different types, so the image is read from the
    // type's own layout panel.
    const LayoutControl* c = findLayout(background, offset);
    if (Placed p = at(background, offset); p.ok && c) addOnOffButton(f, fxEntry(slot, offset), p.x, p.y, bitmap(c->image));
  }
  const CColor text = getTextColor();
  // Controls that the table has no list for. The panels 58, 59 and 61 written out here are the
  // backgrounds of types 3, 8 and 10, and must change with them.
  switch (type) {
    case 3:  // crusher
      if (Placed p = at(58, 112); p.ok) addRadioButtons(f, fxEntry(slot, 112), p.x, p.y, 2, 2, bitmap(124), false);
      if (Placed p = at(58, 111); p.ok)
        addMenu(f, fxEntry(slot, 111), p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
      break;
    case 8:  // filter
      if (Placed p = at(59, 36); p.ok) addRadioButtons(f, fxEntry(slot, 36), p.x, p.y, 2, 2, bitmap(123), false);
      break;
    case 10:  // gator
      // The two bars use the same pair of images in opposite order. The layout decides only
      // whether they appear, its position isn't used.
      if (at(61, 103).ok) addOnOffBar(f, fxEntry(slot, 103), 22, bitmap(155), bitmap(156));
      if (at(61, 104).ok) addOnOffBar(f, fxEntry(slot, 104), 44, bitmap(156), bitmap(155));
      for (int offset : {107, 105})
        if (Placed p = at(61, offset); p.ok)
          addMenu(f, fxEntry(slot, offset), p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
      break;
    default: break;
  }
  // The type's "Wet" on its own panel beside.
  if (at(92, kWetKnobKey).ok)
    addEditKnob(frameById(kWetPanelFrame[static_cast<size_t>(type)] + slot), fxEntry(slot, t.wet), 0, bitmap(106), true,
                -14, -4);
}

void VeltraneEditor_c::buildMasterEqPanel() {
  CModulFrameTw* f = frameById(89);
  if (Placed p = at(93, 1223); p.ok) addOnOffButton(f, 1223, p.x, p.y, bitmap(193));
  // A knob's grid cell, its entry, and a sideways offset that is added to the cell's place.
  struct Eq {
    int cell, id, dx;
  };
  // Cells 3, 4, 8 and 9 are moved 70 to the right, setting these four knobs apart from the other
  // six. All ten also get the vertical offset 24 below.
  static const Eq knobs[] = {{0, 1226, 0}, {1, 1227, 0}, {2, 1228, 0}, {5, 1229, 0}, {6, 1230, 0},
                             {7, 1231, 0}, {3, 1224, 70}, {4, 1225, 70}, {8, 1232, 70}, {9, 1233, 70}};
  // As in buildEffectType, the layout is consulted only for whether the knob exists.
  for (const Eq& k : knobs)
    if (at(93, k.id).ok) addEditKnob(f, k.id, k.cell, bitmap(100), true, k.dx, 24);
}

// ---- Pages -------------------------------------------------------------------------------------------------------

void VeltraneEditor_c::buildSetupPage() {
  CModulFrameTw* f = frameById(2);
  const CColor text = getTextColor();
  // No image is passed for this area, unlike the touch areas of the main bar.
  if (Placed p = at(2, 1252); p.ok) addTouchArea(f, 1252, cmd::kClosePage, -1, -1, p.x, p.y, p.w, p.h, nullptr);
  // The pair gets only a height from the layout, lowered by 2 design pixels. Its horizontal place
  // isn't passed.
  if (Placed p = at(2, 1291); p.ok) addPlusMinusPair(f, 1291, p.y + 2);
  if (Placed p = at(2, 1292); p.ok) addPlusMinusPair(f, 1292, p.y + 2);
  if (Placed p = at(2, 1500); p.ok) addPlusMinusPair(f, 1500, p.y + 2);
  for (int i = 0; i < 8; ++i)
    if (Placed p = at(2, 1293 + i); p.ok) addOnOffButton(f, 1293 + i, p.x, p.y, bitmap(81 + i));
  if (Placed p = at(2, 1302); p.ok) addMenu(f, 1302, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(2, 1301); p.ok) addRadioButtons(f, 1301, p.x, p.y, 3, 1, bitmap(121), false);
  if (Placed p = at(2, 1501); p.ok) addParameterLabel(f, 1501, p.x, p.y, p.w, p.h, text);
  if (Placed p = at(2, 1502); p.ok) {
    // The button takes its size from the image, so without one the dialog isn't created.
    const CBitmapRef b = bitmap(142);
    if (b)
      addFileDialogButton(f, 1502, "Load Microtuning", "TUN format", ExtensionList("*.tun"), "NoteFreqTables", nullptr, 0,
                          b, p.x, p.y, b->getWidth(), b->getHeight() / 2);
  }
  if (Placed p = at(2, 1498); p.ok) addOnOffButton(f, 1498, p.x, p.y, bitmap(291));
  // Null if no knob was made, so its settings are applied only inside this test.
  if (CMIKnob* k = layoutKnob(2, 2, 1489, 1489)) {
    k->setSensitivity(120.0f);
    k->setKind(CControlTw::kKindKnob);
  }
  for (int id : {1491, 1490})
    if (Placed p = at(2, id); p.ok) addMenu(f, id, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  if (Placed p = at(2, 1639); p.ok) addParameterLabel(f, 1639, p.x, p.y, p.w, p.h, text);
  if (Placed p = at(2, 1640); p.ok) {
    const CBitmapRef b = bitmap(141);
    const PathName_c initial(".");
    if (b)
      addFileDialogButton(f, 1640, "Set Startup Sound", "FXP format", ExtensionList("*.fxp"), nullptr, &initial, 0, b,
                          p.x, p.y, b->getWidth(), b->getHeight() / 2);
  }
  if (Placed p = at(2, 1641); p.ok && addParameterLabel(f, 1641, p.x, p.y, p.w, p.h, text)) {
    // A click on the field chooses the library folder: the chooser lies over the field and
    // hands its answer to the same setting, which the field then shows.
    const CRect r(scalePixels(p.x), scalePixels(p.y), scalePixels(p.x + p.w), scalePixels(p.y + p.h));
    // Built by hand because it chooses a folder and has no image of its own, which the button
    // helper would need for its size. The rectangle is scaled above, as the constructor receives
    // it directly.
    auto* chooser = new CFileDialog4Tw(r, this, 1641, getSynth(), nullptr);
    FileDialog_c& d = chooser->dialog();
    d.title = "Choose Library Folder";
    d.mode = FileDialog_c::ChooseFolder;
    d.setRegistryName("Veltrane LibraryDir");
    d.setInitialFile(PathName_c("."));  // starts in the library in use
    // The plug-in is tested when a folder is chosen, not when the page is built.
    chooser->setOnChosen([this](const PathName_c& folder) {
      if (plugin_) plugin_->setLibraryFolder(folder);
    });
    // Must stay after addParameterLabel, so that the chooser lies over the field and gets the
    // click. It is added to the frame directly and doesn't go through bindControl.
    f->addView(chooser);
  }
  for (int id = 1492; id <= 1497; ++id)
    if (Placed p = at(2, id); p.ok) addOnOffButton(f, id, p.x, p.y, bitmap(291));
  if (Placed p = at(2, 1253); p.ok) addOnOffButton(f, 1253, p.x, p.y, bitmap(292));
}

// Builds 123 assignment rows. Each has its own layout keys, so the number computed for a row is
// key and entry at once.
void VeltraneEditor_c::buildControllerPage() {
  CModulFrameTw* f = frameById(4);
  const CColor text = getTextColor();
  if (Placed p = at(4, 1638); p.ok) addMenu(f, 1638, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  for (int d = 0; d < 123; ++d) {
    // A row uses offsets 0 to 6 from this number, so the stride must be at least 7 or neighbouring
    // rows would share entries.
    const int id = tags::kControllerFirst + tags::kControllerStride * d;
    for (int i : {0, 1})
      if (Placed p = at(4, id + i); p.ok)
        if (CVarDisplay* v = addVarDisplay(f, id + i, p.x, p.y, p.w, p.h, kSelectorColour)) v->setMouseEnabled(false);
    // The selector is given the plug-in in its constructor, so the row does without it when there
    // is none.
    if (Placed p = at(4, id + 2); p.ok && plugin_) {
      auto* sel = new CParaSelect(scaledRect(p.x, p.y, p.x + p.w, p.y + p.h), this, id + 2, plugin_);
      sel->setFont(fontForSize(scalePixels(p.h)));
      sel->setTextColor(text);
      sel->setTextAlign(0);
      sel->setMouseEnabled(false);
      bindControl(sel, id + 2, f, CControlTw::kKindValueDisplay);
    }
    for (int i : {3, 4})
      if (Placed p = at(4, id + i); p.ok) addParaDisplay(f, id + i, p.x, p.y);
    layoutKnob(4, 4, id + 5, id + 5, true);
    if (Placed p = at(4, id + 6); p.ok)
      addTouchArea(f, id + 6, cmd::kDeleteAssignment, 0, d, p.x, p.y, p.w, p.h, bitmap(150));
  }
  if (Placed p = at(4, 1254); p.ok) addOnOffButton(f, 1254, p.x, p.y, bitmap(292));
  // Comes after the loop, once the controls of all rows have been created.
  enableControllerRows();
}

void VeltraneEditor_c::buildSoundIdPage() {
  CModulFrameTw* f = frameById(5);
  const CColor text = getTextColor();
  // Entries 2555 to 2579. The tools and the display at 2580 to 2583 follow directly, so a further
  // label would collide with the first tool.
  for (int i = 0; i < 25; ++i)
    if (Placed p = at(9, 2555 + i); p.ok) addParameterLabel(f, 2555 + i, p.x, p.y, p.w, p.h, text);
  // All three send the same command, with their own number as the last argument to tell them
  // apart.
  for (int id : {2580, 2581, 2583})
    if (Placed p = at(9, id); p.ok) addTouchArea(f, id, cmd::kSoundIdTool, 0, id, p.x, p.y, p.w, p.h, nullptr);
  if (Placed p = at(9, 2582); p.ok) addVarDisplay(f, 2582, p.x, p.y, p.w, p.h, CColor(0xA0, 0xA0, 0xA0, 0xFF));
}

// ---- Level editors ---------------------------------------------------------------------------------------------

namespace {

// What differs between the wave editor and the filter-shape editor.
struct LevelPage {
  // The rows below fill these fields by position, so a field added or moved here needs the same
  // change in both of them.
  int frame, panel, patternFrame, patternOffset;
  // Entry numbers of the page's controls. -1 marks one the page doesn't have: the wave page has no
  // shift buttons.
  int tool, slider, mode, octUp, octDown, shiftUp, shiftDown, curve, toolButton, amount, name, keep, revert;
  int scrollPos, scrollSize, zoom, close;
  // Graph edges in design pixels and the arguments of the level slider. The width divides evenly
  // by the bars: 1040 - 16 = 1024 gives 4 pixels for each of 256 bars, 1012 - 44 = 968 gives 8 for
  // each of 121.
  int graphLeft, graphRight, phaseFlag, bars, base, points;
};
constexpr LevelPage kWavePage{31, 28, 264, 0, 1456, 1374, 1457, 1474, 1475, -1, -1, 1460, 1311, 1444, 1447, 1448,
                              1449, 1315, 1314, 1313, 1319, 16, 1040, 0, 256, 1, 257};
constexpr LevelPage kFilterPage{32, 29, 265, 6, 1459, 1375, 1458, 1480, 1481, 1478, 1479, 1461, 1312, 1450, 1453, 1454,
                                1455, 1318, 1317, 1316, 1320, 44, 1012, -1, 121, 60, 241};

}  // namespace

void VeltraneEditor_c::buildWaveEditor() { buildLevelPage(false); }
void VeltraneEditor_c::buildFilterShapeEditor() { buildLevelPage(true); }

// Builds either editor from one body. The numbers come from the LevelPage row; what exists on one
// page only is chosen by the wave flag below.
void VeltraneEditor_c::buildLevelPage(bool filterShape) {
  const LevelPage& L = filterShape ? kFilterPage : kWavePage;
  CModulFrameTw* f = frameById(L.frame);
  const CColor text = getTextColor();
  auto menu = [&](int id) {
    if (Placed p = at(L.panel, id); p.ok) addMenu(f, id, p.x, p.y, scalePixels(p.w), scalePixels(p.h), text, 1, false, 0);
  };
  // a and b are the command's two arguments. With showText the area also draws its text, in a font
  // as high as the area, which only the name field uses.
  auto touch = [&](int id, int command, int a, int b, bool showText) {
    if (Placed p = at(L.panel, id); p.ok)
      if (CTouchAreaTw* t = addTouchArea(f, id, command, a, b, p.x, p.y, p.w, p.h, nullptr); t && showText) {
        t->setShowDisplayText(true);
        t->setFont(fontForSize(scalePixels(p.h)));
        t->setTextColor(text);
      }
  };
  const bool wave = !filterShape;
  menu(L.tool);
  // The slider's rectangles are fixed below, so the layout decides only whether it is built. It
  // also needs the plug-in and a frame.
  if (Placed p = at(L.panel, L.slider); p.ok && f && plugin_) {
    // The first rectangle is the whole control, the second the graph inside it. The graph's edges
    // must stay within 14 to 1042, as both pages' do.
    auto* s = new CSliderN5(scaledRect(14, 30, 1042, 312), scaledRect(L.graphLeft, 42, L.graphRight, 310), this, L.slider,
                            L.phaseFlag, L.bars, plugin_, bitmap(75), L.base, L.points, getGuiSize());
    bindControl(s, L.slider, f, CControlTw::kKindLevelEditor);
  }
  menu(L.mode);
  // The offset, 0 or 6, selects the pattern panel's frame as well as its entries.
  buildPatternPanel(L.patternOffset);
  touch(L.octUp, cmd::kTransposeWave, 1, -1, false);
  touch(L.octDown, cmd::kTransposeWave, -1, -1, false);
  // The shift entries are -1 on the wave page and must not be looked up there.
  if (!wave) {
    touch(L.shiftUp, cmd::kShiftFilter, 1, -1, false);
    touch(L.shiftDown, cmd::kShiftFilter, -1, -1, false);
  }
  layoutKnob(L.frame, L.panel, L.curve, L.curve, true);
  if (Placed p = at(L.panel, L.toolButton); p.ok) addOnOffButton(f, L.toolButton, p.x, p.y, bitmap(129));
  // These buttons differ in number as well as in entry, two on the wave page and one on the filter
  // page, so they are listed here and not in LevelPage.
  for (int id : wave ? std::vector<int>{1445, 1446} : std::vector<int>{1451}) {
    const LayoutControl* c = findLayout(L.panel, id);
    if (Placed p = at(L.panel, id); p.ok && c) addOnOffButton(f, id, p.x, p.y, bitmap(c->image));
  }
  layoutKnob(L.frame, L.panel, L.amount, L.amount);
  // 0 means waves and -1 filter shapes, the same convention as for the level browser buttons.
  touch(L.name, cmd::kBlendBrowser, wave ? 0 : -1, 0, true);
  // Keeping and reverting are one command, told apart by its first argument: 1 keeps, 0 reverts.
  touch(L.keep, cmd::kEndCurveEdit, 1, -1, false);
  touch(L.revert, cmd::kEndCurveEdit, 0, -1, false);
  if (!wave) layoutKnob(L.frame, L.panel, 1452, 1452);
  if (Placed p = at(L.panel, L.scrollPos); p.ok && f) {
    auto* bar = new CScrollbar3(scaledRect(782, 316, 1038, 328), this, L.scrollPos, bitmap(76));
    // One scrollbar serves two entries, position first and size second, hence the binding by list.
    const int ids[] = {L.scrollPos, L.scrollSize};
    bindControlMulti(bar, ids, 2, f);
  }
  if (CMIKnob* zoom = layoutKnob(L.frame, L.panel, L.zoom, L.zoom)) zoom->setSensitivity(60.0f);
  touch(L.close, cmd::kClosePage, 0, L.close, false);
}

// o is 0 for the wave editor and 6 for the filter editor. Layout keys stay 1462 to 1467 and the
// entries become 1468 to 1473 for the filter, so both panels share one layout.
void VeltraneEditor_c::buildPatternPanel(int o) {
  const int frameId = o == 0 ? 264 : 265;
  CModulFrameTw* f = frameById(frameId);
  for (int key : {1464, 1465}) layoutKnob(frameId, 42, key, key + o);
  for (int key : {1466, 1467})
    if (Placed p = at(42, key); p.ok) addLabel(f, key + o, p.x, p.y, p.w, p.h, kMenuDarkColour, 1);
  if (Placed p = at(42, 1462); p.ok) addOnOffButton(f, 1462 + o, p.x, p.y, bitmap(133));
  if (Placed p = at(42, 1463); p.ok) addOnOffButton(f, 1463 + o, p.x, p.y, bitmap(145));
}

// ---- Step pads, browsers --------------------------------------------------------------------------------------------

void VeltraneEditor_c::buildStepPads() {
  const CColor colours[3] = {kWaveColour, kWaveColour, kDimColour};
  for (int half = 0; half < 2; ++half) {
    CModulFrameTw* f = frameById(48 + half);
    for (int i = 0; i < 16; ++i) {
      // The step runs over both halves, the layout key over one. In half 1 with i = 3, the pad is
      // step 19 with entry 1561, placed by key 1545.
      const int step = 16 * half + i, id = 1542 + step;
      const LayoutControl* c = findLayout(34, 1542 + i);
      const CBitmapRef back = bitmap(120);
      if (!c) {
        // The layout is read with findLayout here, so a missing key is noted by hand, in the form
        // 34:1545. This precedes the frame and image test, so it is noted even when those are
        // absent.
        unplaced_.push_back("34:" + std::to_string(1542 + i));
        continue;
      }
      if (!f || !back) continue;
      // A pad is a third of the image's height, where the file buttons above take half.
      auto* pad = new CStepSeqPad(CRect::ofSize(scalePixels(c->x), scalePixels(c->y), back->getWidth(), back->getHeight() / 3),
                                  this, id, step, back, bitmap(115), colours);
      pad->setFont(fontForSize(scalePixels(kPadTextPixels)));
      bindControl(pad, id, f, 0);
    }
  }
}

void VeltraneEditor_c::buildBrowserPages() {
  // The tables are handed lists held by the plug-in, so without one there is nothing to build.
  if (!plugin_) return;
  for (int key = 0; key <= 4; ++key) at(3, key);  // the layout paints what addFileTable places
  addFileTable(frameById(6), 1345, plugin_->bankList(0), false, false, false, false, false);
  addFileTable(frameById(7), 1349, plugin_->presetList(0), false, false, true, true, true);
  // The waveform list serves two tables, in frames 11 and 13, and the filter-shape list likewise
  // frames 12 and 14. Both tables of a pair get the same list, with different flags.
  addFileTable(frameById(11), 1355, &plugin_->waveformFiles(), true, false, false, true, true);
  addFileTable(frameById(12), 1366, &plugin_->filterShapeFiles(), false, false, false, true, true);
  addFileTable(frameById(13), 1361, &plugin_->waveformFiles(), false, true, false, false, true);
  addFileTable(frameById(14), 1370, &plugin_->filterShapeFiles(), false, false, false, false, true);
  if (Placed p = at(18, 1360); p.ok) addRadioButtons(frameById(15), 1360, p.x, p.y, 2, 1, bitmap(177), false);
  for (int id : {1353, 1354})
    if (Placed p = at(194, id); p.ok)
      addMenu(frameById(8), id, p.x, p.y, scalePixels(p.w), scalePixels(p.h), kShadowColour, 1, false, 0);
}
