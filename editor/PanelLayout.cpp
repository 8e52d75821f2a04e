/*
 * Holds the editor's layout as two flat lists, controls and sections, filled by plain code. A
 * Builder carries the current panel and the key of the next control while one function per group
 * of panels appends entries. The lists are built once, on the first request, and stay unchanged
 * afterwards. Callers walk them, look up one control by panel and key, or ask for the box of its
 * caption. Keys may repeat between panels, so a key means something only together with its panel
 * number.
 */
#include "editor/PanelLayout.h"

#include <algorithm>

#include "editor/ArtCatalog.h"
#include "instrument/GuiTags.h"

namespace {

// Collects the entries. on() stays in force until the next on(), while k() applies to a single
// control: push() uses the key up and sets it back to -1. Sections neither take nor clear a key,
// so k() belongs directly before the control it names.
struct Builder {
  std::vector<LayoutControl> controls;
  std::vector<LayoutSection> sections;
  int panel = 0;
  int nextKey = -1;

  void on(int p) { panel = p; }
  // The key of the next control.
  Builder& k(int key) {
    nextKey = key;
    return *this;
  }
  // The label is kept as the pointer passed in, not as a copy, so it must outlive the lists.
  // String literals do, including those in tables local to a function. The initializer follows the
  // member order of LayoutControl.
  void push(LayoutKind kind, int x, int y, int w, int h, int image, const char* label, LabelPos pos) {
    controls.push_back({panel, kind, x, y, w, h, image, label, pos, nextKey});
    // Without this reset a control added without k() would inherit the key of the one before it.
    nextKey = -1;
  }
  void section(int x, int y, int w, int h, const char* title) { sections.push_back({panel, x, y, w, h, title}); }
  // Takes the size from the art: the image width and the height of one frame. An id that findArt()
  // does not know still adds the control, with size 0 by 0, so its key can be found but its box is
  // empty.
  void image(LayoutKind kind, int x, int y, int id, const char* label, LabelPos pos) {
    const ArtImage* a = findArt(id);
    push(kind, x, y, a ? a->width : 0, a ? a->frameHeight : 0, id, label, pos);
  }
  void knob(int x, int y, int id, const char* label, LabelPos pos = LabelPos::Below) { image(LayoutKind::Knob, x, y, id, label, pos); }
  void button(int x, int y, int id, const char* label = "", LabelPos pos = LabelPos::None) {
    image(LayoutKind::Button, x, y, id, label, pos);
  }
  // A button image shown over a wider area than one frame (the gate bars).
  void strip(int x, int y, int w, int h, int id, const char* label = "", LabelPos pos = LabelPos::None) {
    push(LayoutKind::Button, x, y, w, h, id, label, pos);
  }
  // Frames are added without a key throughout, so findLayout() cannot return them; they are
  // reached by walking the list.
  void frame(int x, int y, int id, const char* label = "", LabelPos pos = LabelPos::None) {
    image(LayoutKind::Frame, x, y, id, label, pos);
  }
  void field(int x, int y, int w, int h, const char* label = "", LabelPos pos = LabelPos::None) {
    push(LayoutKind::Field, x, y, w, h, 0, label, pos);
  }
  void lightField(int x, int y, int w, int h, const char* label = "", LabelPos pos = LabelPos::None) {
    push(LayoutKind::LightField, x, y, w, h, 0, label, pos);
  }
  void display(int x, int y, int w, int h, const char* label = "", LabelPos pos = LabelPos::None) {
    push(LayoutKind::Display, x, y, w, h, 0, label, pos);
  }
  // A quiet text on the panel, seen only where no frame covers it.
  void note(int x, int y, int w, int h, const char* text) { push(LayoutKind::Note, x, y, w, h, 0, text, LabelPos::Inside); }
};

// The knob grid of the effect panels: 5 columns, 2 rows, 70 pixels apart.
int cellX(int cell) { return 22 + 70 * (cell % 5); }
// Cell 7 is column 2 of row 1: x = 22 + 140 = 162 and y = 20 + 70 = 90.
int cellY(int cell) { return 20 + 70 * (cell / 5); }

// The page that carries the larger groups. The frame ids 21, 15, 24 and 19 are also numbers of
// panels filled further down, whose controls are listed there with positions of their own.
void mainPage(Builder& b) {
  b.on(1);
  b.section(2, 22, 54, 98, "");
  b.k(1243).button(0, 0, 152);
  b.k(1258).button(20, 38, 131, "OSC", LabelPos::Above);  // the first row; the selector shows four
  b.frame(58, 0, 21);
  b.frame(0, 124, 15);
  b.frame(0, 214, 24);
  b.frame(302, 608, 19);
  b.section(4, 610, 294, 68, "");
  b.k(1499).button(10, 620, 163, "KEY MODE", LabelPos::Below);
  b.k(1236).knob(90, 622, 190, "PREC", LabelPos::Below);
  b.k(1237).field(139, 624, 40, 15, "VOICES", LabelPos::Above);
  b.k(1503).button(142, 644, 165);
  b.k(1290).button(194, 618, 160);
  b.k(1309).button(238, 618, 143);
  b.k(1310).button(268, 618, 144);
  b.section(822, 610, 232, 68, "");
  b.k(1303).button(824, 618, 173);
  b.k(1248).button(870, 618, 140);
  b.k(1235).knob(932, 618, 100, "VEL>VOL", LabelPos::Below);
  b.k(1234).knob(992, 614, 106, "VOLUME");
}

void oscFilterPanel(Builder& b) {
  // Oscillator 0 and filter 0; the other three use the same panel.
  b.on(21);
  b.section(4, 4, 516, 206, "OSCILLATOR");
  b.k(0).button(12, 22, 105);
  b.k(1509).field(54, 22, 64, 15);
  b.k(1325).button(124, 20, 179);
  b.k(1329).button(146, 20, 180);
  b.k(1321).button(170, 20, 146);
  b.k(1377).display(10, 40, 198, 140);
  // The semicolons part the names of the button's cells; labelBox() still treats the caption as
  // one string and returns a single box for it.
  b.k(1379).button(10, 186, 121, "A;B;MIX", LabelPos::Below);
  b.k(1380).button(90, 189, 170);
  b.k(7).knob(222, 26, 100, "WAVE MIX");
  b.k(8).knob(280, 26, 100, "SYMMETRY");
  b.k(13).knob(338, 26, 108, "UNISON");
  b.k(11).knob(396, 26, 100, "UNI VOL");
  b.k(14).knob(454, 26, 106, "GAIN");
  // The start phase and its free-run button as one group: when free run hides the knob, the
  // group says so in the knob's place.
  b.section(210, 131, 52, 79, "PHASE");
  b.note(214, 148, 44, 40, "FREE RUN");
  b.frame(214, 148, 40);
  b.k(4).button(218, 192, 111);
  b.k(1381).field(270, 100, 52, 14, "X-MOD 1", LabelPos::Above);
  // The empty caption makes labelBox() return an empty box; the field above already names this
  // group.
  b.k(5).knob(276, 120, 98, "");
  b.k(1382).field(270, 166, 52, 14);
  b.k(1383).field(328, 100, 52, 14, "X-MOD 2", LabelPos::Above);
  b.k(6).knob(334, 120, 98, "");
  b.k(1384).field(328, 166, 52, 14);
  b.k(10).knob(396, 114, 100, "DETUNE");
  b.k(12).knob(454, 114, 100, "STEREO");

  b.section(526, 4, 468, 206, "FILTER");
  b.k(60).button(534, 22, 70);
  b.k(1513).field(576, 22, 64, 15);
  b.k(1337).button(646, 20, 179);
  b.k(1341).button(668, 20, 180);
  b.k(1333).button(692, 20, 147);
  b.k(1385).display(534, 40, 198, 140);
  b.k(1390).field(534, 192, 56, 14, "ROUTE 1", LabelPos::Above);
  b.k(1391).field(594, 192, 56, 14, "ROUTE 2", LabelPos::Above);
  b.k(72).knob(654, 188, 125, "BAL", LabelPos::Right);
  b.k(61).knob(742, 26, 106, "CUTOFF");
  b.k(62).knob(804, 26, 100, "RESO");
  b.k(70).knob(862, 26, 100, "LP OFFS");
  b.k(63).knob(920, 26, 100, "KEYTRK");
  b.k(64).knob(742, 102, 100, "ENV DEPTH");
  b.k(65).knob(800, 102, 100, "VELO");
  b.k(68).knob(858, 102, 100, "VOLUME");
  b.k(69).knob(916, 102, 100, "PAN");
  b.k(71).field(700, 192, 46, 14, "LP TYPE", LabelPos::Above);
  b.k(1386).field(790, 170, 60, 14, "X-MOD 1", LabelPos::Left);
  b.k(1387).field(854, 170, 52, 14);
  b.k(66).knob(910, 167, 125, "");
  b.k(1388).field(790, 190, 60, 14, "X-MOD 2", LabelPos::Left);
  b.k(1389).field(854, 190, 52, 14);
  b.k(67).knob(910, 187, 125, "");

  // Holds just the knob that the FREE RUN note on panel 21 stands in for, placed near this panel's
  // own corner. Frame 40 over there lies exactly on the note.
  b.on(40);
  b.k(9).knob(2, 0, 98, "");

  b.on(15);
  b.section(2, 2, 54, 86, "TUNE");
  b.k(1).field(8, 19, 42, 14, "SEMI", LabelPos::Below);
  b.k(2).field(8, 44, 42, 14, "CENT", LabelPos::Below);
  b.k(3).button(11, 70, 110);
}

void envelopePanels(Builder& b) {
  // Envelope 0; the other eleven use the same panels.
  b.on(31);
  b.section(2, 2, 270, 214, "ENVELOPE");
  b.k(124).button(114, 4, 112);
  b.k(125).button(154, 4, 116);
  b.k(1517).field(194, 4, 74, 15);
  // The knobs of this envelope are on panels of their own, 35 and 36, filled by the loop below.
  b.frame(0, 26, 35);
  static const char* names[] = {"ATTACK", "HOLD", "DECAY", "SUSTAIN", "FADE", "RELEASE"};
  static const char* curves[] = {"A-CRV", "D-CRV", "F-CRV", "R-CRV"};
  for (int panel : {35, 36}) {
    b.on(panel);
    // Panel 35 uses keys 112 to 123, and 124 and 125 belong to the buttons on panel 31, so the
    // second set starts at 126 and ends at 135.
    const int first = panel == 35 ? 112 : 126;
    // SUSTAIN is i = 3: key 115 on panel 35 or 129 on panel 36, at x = 8 + 132 = 140.
    for (int i = 0; i < 6; ++i) b.k(first + i).knob(8 + 44 * i, 12, 98, names[i]);
    // The curve keys follow directly on the six knobs, 118 to 121 on panel 35 and 132 to 135 on
    // panel 36. Adding a seventh knob above would move them all.
    for (int i = 0; i < 4; ++i) b.k(first + 6 + i).knob(10 + 66 * i, 82, 125, curves[i], LabelPos::Right);
    if (panel == 35) {
      b.k(122).knob(40, 120, 98, "PITCH SC");
      b.k(123).knob(190, 120, 98, "VELO SC");
    }
  }
}

void lfoAndGlide(Builder& b) {
  // LFO 0; the other four use the same panels.
  b.on(33);
  b.section(2, 2, 270, 214, "LFO");
  b.k(1529).field(194, 4, 74, 15);
  b.k(403).button(10, 24, 121, "NRM;MON;ONE", LabelPos::Below);
  b.k(402).button(10, 54, 122);
  b.k(404).field(90, 26, 60, 15, "POLARITY", LabelPos::Below);
  b.k(400).button(90, 54, 113);
  b.k(401).knob(160, 24, 100, "RATE");
  b.k(409).knob(216, 24, 100, "SYMM");
  b.k(410).knob(160, 94, 125, "SMOOTH", LabelPos::Right);
  b.frame(160, 122, 44);
  b.section(100, 109, 52, 105, "PHASE");
  // The same arrangement as the oscillator's PHASE group: the note lies under frame 41, and panel
  // 41 holds the knob.
  b.note(104, 126, 44, 50, "FREE RUN");
  b.frame(104, 126, 41);
  b.k(408).button(108, 182, 117);
  b.on(44);
  b.k(405).knob(8, 4, 98, "DELAY");
  b.k(406).knob(62, 4, 98, "ATTACK");
  b.on(41);
  b.k(407).knob(2, 2, 98, "");

  b.on(32);
  b.section(2, 2, 270, 214, "GLIDE");
  b.k(1209).lightField(10, 24, 70, 15, "MODE", LabelPos::Below);
  b.k(1206).button(90, 24, 114);
  b.k(1205).knob(10, 50, 100, "TIME");
  b.k(1208).button(70, 60, 118);
  b.k(1207).knob(70, 84, 126, "CURVE", LabelPos::Right);
  b.frame(154, 44, 39);
  b.section(6, 116, 124, 70, "TO PITCH / CUTOFF");
  // Key and image advance together, 1210 with 81 up to 1213 with 84; the next row continues with
  // 1214 and 85. The setup page shows the same eight images under other keys.
  for (int i = 0; i < 4; ++i) b.k(1210 + i).button(10 + 30 * i, 136, 81 + i);
  for (int i = 0; i < 4; ++i) b.k(1214 + i).button(10 + 30 * i, 162, 85 + i);
  b.section(136, 116, 80, 70, "SOURCE");
  // Two by two: i = 3 gives key 1221 and image 189 at x = 140 + 38 = 178, y = 136 + 26 = 162.
  for (int i = 0; i < 4; ++i) b.k(1218 + i).button(140 + 38 * (i % 2), 136 + 26 * (i / 2), 186 + i);
  b.on(39);
  b.k(1222).knob(5, 2, 98, "BEND");
}

void modulationPanel(Builder& b) {
  b.on(24);
  b.section(2, 24, 56, 190, "");
  b.k(1259).button(18, 44, 132);
  b.frame(72, 0, 31);
  b.section(354, 0, 346, 220, "MATRIX");
  b.k(1541).field(640, 2, 56, 15);
  b.frame(360, 26, 25);
  b.frame(704, 0, 33);
  b.section(986, 24, 66, 190, "");
  b.k(1260).button(1000, 44, 132);
  b.section(2, 226, 434, 166, "ARPEGGIATOR");
  b.k(1574).field(10, 246, 52, 15, "MODE", LabelPos::Below);
  b.k(1575).field(66, 246, 52, 15, "RATE", LabelPos::Below);
  b.k(1584).button(10, 276, 182);
  b.k(1585).button(56, 276, 161);
  b.k(1540).field(10, 300, 108, 15);
  b.k(1576).knob(10, 322, 98, "STEPS");
  b.k(1577).knob(66, 322, 98, "GATE");
  b.k(1578).field(10, 374, 108, 14);
  b.frame(126, 250, 34);
  b.section(440, 226, 96, 166, "GROOVE");
  b.k(1580).button(444, 250, 178, "OCTAVES", LabelPos::Below);
  // Two in a row, so the third button, key 1583, starts the next row at (444, 302).
  for (int i = 0; i < 3; ++i) b.k(1581 + i).button(444 + 44 * (i % 2), 282 + 20 * (i / 2), 157 + i);
  b.k(1239).knob(448, 326, 98, "VELO");
  b.k(1238).knob(492, 326, 98, "SWING");
  b.section(538, 218, 516, 174, "");
  b.frame(540, 220, 91);
  b.k(1262).button(1000, 256, 132);
}

void matrixPanels(Builder& b) {
  // The two halves share one geometry and differ in panel and keys. Row 12, the first of panel 26,
  // sits at y = 12 again and has keys 1598, 467 and 1622. The key blocks leave no gap: with 24
  // rows the sources end at 1609, right before the first destination at 1610, and the destinations
  // end at 1633, right before the button keys. More rows would need new key ranges.
  for (int half = 0; half < 2; ++half) {
    b.on(25 + half);
    // The headings have no key, which is also how layoutShift() tells them from the rows.
    b.field(20, 0, 102, 11, "SOURCE", LabelPos::Inside);
    b.field(124, 0, 50, 11, "AMOUNT", LabelPos::Inside);
    b.field(174, 0, 136, 11, "DESTINATION", LabelPos::Inside);
    for (int r = 0; r < 12; ++r) {
      const int y = 12 + 14 * r, row = 12 * half + r;
      b.k(1586 + row).field(20, y, 102, 13);
      b.k(455 + row).field(124, y, 50, 13);
      b.k(1610 + row).field(174, y, 136, 13);
    }
    // Key 1634 sits at y = 96 on panel 25 and key 1635 at the top of panel 26.
    b.k(1634 + half).button(0, half == 0 ? 96 : 0, 183 + half);
  }
}

// Most of the work is table driven: each type panel lists its knobs and extra controls by grid
// cell, and a loop turns cells into pixels. Controls that do not fit this scheme are added by hand
// after the loop.
void effectPanels(Builder& b) {
  // Slot 0; keys of the type panels are entry offsets inside an FX slot.
  b.on(91);
  b.section(0, 0, 444, 174, "");
  b.k(0).button(6, 4, 193);
  b.k(1).field(48, 4, 114, 15);
  b.k(1534).field(168, 4, 52, 15);
  b.k(2).field(270, 4, 80, 15, "ROUTE", LabelPos::Left);
  b.frame(0, 24, 50);
  b.frame(380, 24, 92);
  b.on(92);
  // The caption under the knob: above it the knob shows its value.
  b.k(kWetKnobKey).knob(8, 16, 106, "WET", LabelPos::Below);

  struct Knob {
    int cell;
    int key;
    const char* label;
    int image;
  };
  // The member order differs from Knob: here the image comes before the label, and the table rows
  // below rely on it.
  struct Extra {
    int cell;
    int key;
    int image;  // 113 tempo-sync menu, otherwise a button
    const char* label;
  };
  struct Panel {
    int id;
    std::vector<Knob> knobs;
    std::vector<Extra> extras;
  };
  // Each entry is a panel id, its knobs and its extras. Within one panel no cell appears in both
  // lists, and the controls added after the loop also have to find free room. A key can equal an
  // image number by chance: CUTOFF on panel 58 has key 113 but is a knob.
  const std::vector<Panel> panels = {
      {50, {{0, 4, "TIME", 100}, {1, 6, "FEEDBACK", 100}, {2, 8, "CUT HI", 100}, {3, 7, "CUT LO", 100}, {5, 12, "STEREO", 100}, {6, 9, "RATE", 100}, {7, 11, "DEPTH", 100}},
       {{4, 5, 113, "TIME SYNC"}, {9, 10, 113, "RATE SYNC"}}},
      {51, {{0, 52, "LEFT", 100}, {1, 54, "RIGHT", 100}, {2, 56, "FEEDBACK", 100}, {5, 51, "STEREO", 100}, {7, 57, "HP", 100}, {8, 58, "LP", 100}},
       {{3, 53, 113, "SYNC L"}, {4, 55, 113, "SYNC R"}, {6, 60, 148, "FADE"}, {9, 59, 149, "FIL IN FB"}}},
      {52, {{0, 62, "CENTRE", 100}, {1, 65, "LEFT", 100}, {2, 67, "RIGHT", 100}, {3, 69, "FEEDBACK", 100}, {5, 64, "BALANCE", 100}, {7, 70, "PAN L", 100}, {8, 71, "PAN R", 100}},
       {{4, 63, 113, "SYNC C"}, {6, 66, 113, "SYNC L"}, {9, 68, 113, "SYNC R"}}},
      {53, {{0, 14, "TIME", 100}, {1, 16, "RATE", 100}, {2, 15, "T-SPREAD", 100}, {3, 17, "R-SPREAD", 100}, {5, 20, "STEREO", 100}, {8, 19, "PAN", 100}},
       {{9, 18, 119, "INVERSE"}}},
      {54, {{0, 22, "TIME", 100}, {1, 23, "RATE", 100}, {5, 24, "STEREO", 100}}, {}},
      {55, {{0, 94, "TIME", 100}, {1, 95, "FEEDBACK", 100}, {5, 97, "STEREO", 100}, {6, 98, "RATE", 100}, {7, 100, "MOD DEPTH", 100}, {8, 101, "PAN DEPTH", 100}},
       {{9, 99, 113, "RATE SYNC"}, {4, 96, 119, "INV. FB"}}},
      {56, {{0, 29, "CENTER", 100}, {1, 32, "STAGES", 100}, {2, 30, "FEEDBACK", 100}, {5, 33, "STEREO", 100}, {6, 26, "RATE", 100}, {7, 28, "DEPTH", 100}},
       {{9, 27, 113, "RATE SYNC"}, {4, 31, 119, "INVERSE"}}},
      {57, {{0, 46, "PRE-DELAY", 100}, {1, 44, "ROOM", 100}, {2, 45, "DAMP", 100}, {7, 48, "MOD", 100}},
       {{5, 47, 113, "PRE-D SYNC"}, {8, 49, 291, "MOD ON"}}},
      {58, {{0, 109, "BITS", 99}, {1, 113, "CUTOFF", 100}, {2, 114, "RESO", 100}, {5, 110, "DIVIDER", 100}},
       {{8, 115, 151, "FILTER POST"}, {9, 116, 71, "FILTER AUTO"}}},
      {59, {{0, 35, "DRIVE", 100}, {1, 37, "CUTOFF", 100}, {2, 38, "RESO", 100}, {4, 42, "LEVEL", 100}, {6, 39, "MOD RATE", 100}, {7, 41, "MOD DEPTH", 100}},
       {{5, 40, 113, "MOD SYNC"}}},
      {60, {{0, 89, "SENS", 100}, {1, 87, "CUTOFF", 100}, {2, 88, "RESO", 100}, {4, 92, "VOLUME", 100}, {5, 90, "ATTACK", 100}, {6, 91, "RELEASE", 100}}, {}},
      {61, {{5, 106, "SMOOTH", 100}}, {}},
      {63, {{0, 81, "RATIO", 100}, {1, 82, "THRESH", 99}, {2, 83, "ATTACK", 100}, {3, 84, "RELEASE", 100}, {4, 85, "VOLUME", 100}}, {}},
      {64, {{0, 74, "FREQ 1", 100}, {1, 75, "GAIN 1", 101}, {2, 76, "Q 1", 100}, {5, 77, "FREQ 2", 100}, {6, 78, "GAIN 2", 101}, {7, 79, "Q 2", 100}}, {}},
  };
  for (const Panel& p : panels) {
    b.on(p.id);
    // FEEDBACK on panel 50 has cell 1 and key 6, so it lands at (92, 20).
    for (const Knob& kn : p.knobs) b.k(kn.key).knob(cellX(kn.cell), cellY(kn.cell), kn.image, kn.label, LabelPos::Foot);
    for (const Extra& e : p.extras) {
      // The image, not the key, picks the offset. RATE SYNC on panel 50 is cell 9 with image 113
      // and goes to (302 - 6, 90 + 18) = (296, 108). FADE on panel 51 is cell 6 with image 148 and
      // goes to (92 + 7, 90 + 12) = (99, 102).
      if (e.image == 113) b.k(e.key).button(cellX(e.cell) - 6, cellY(e.cell) + 18, 113, e.label, LabelPos::Below);
      else b.k(e.key).button(cellX(e.cell) + 7, cellY(e.cell) + 12, e.image, e.label, LabelPos::Below);
    }
  }
  // Extra controls of single panels.
  b.on(52);
  // Shares cell 4 with the SYNC C menu: the menu starts at y = 38 and this button at y = 66, so
  // the extra offset is what keeps them apart.
  b.k(72).button(cellX(4) + 7, cellY(4) + 46, 149, "FB MODE", LabelPos::Below);
  b.on(58);
  b.k(112).button(cellX(3), cellY(3) + 9, 124, "FILTER", LabelPos::Below);
  b.k(111).field(cellX(4) - 6, cellY(4) + 18, 62, 15, "MODE", LabelPos::Below);
  b.on(59);
  b.k(36).button(cellX(3), cellY(3) + 9, 123, "TYPE", LabelPos::Below);
  b.on(61);
  b.section(2, 8, 356, 62, "GATE PATTERN");
  // The two strips are 318 pixels wide and fill the place of the grid's upper row, inside the
  // section above. The other controls of panel 61 therefore use cells 5, 8 and 9 of the lower row.
  b.k(103).strip(24, 22, 16 * 18 + 30, 18, 155, "L", LabelPos::Left);
  b.k(104).strip(24, 44, 16 * 18 + 30, 18, 156, "R", LabelPos::Left);
  b.k(107).field(cellX(8) - 6, cellY(8) + 18, 62, 15, "LINK", LabelPos::Below);
  b.k(105).field(cellX(9) - 6, cellY(9) + 18, 62, 15, "SYNC", LabelPos::Below);

  b.on(93);
  b.section(0, 0, 444, 174, "MASTER EQ");
  // Between the bands and the shelves, clear of the values above the knobs.
  b.k(1223).button(240, 20, 193);
  // Both arrays are indexed by grid cell. Entries 3 and 4 are fillers that keep index and cell
  // equal; the loop leaves them out, as key 0 would count as a real key.
  const char* eq[] = {"FREQ 1", "GAIN 1", "Q 1", "", "", "FREQ 2", "GAIN 2", "Q 2"};
  const int eqKeys[] = {1226, 1227, 1228, 0, 0, 1229, 1230, 1231};
  // The whole grid is lowered by 24: cell 5 gives key 1229, FREQ 2, at (22, 114).
  for (int c : {0, 1, 2, 5, 6, 7}) b.k(eqKeys[c]).knob(cellX(c), cellY(c) + 24, 100, eq[c], LabelPos::Foot);
  // The shelf knobs move one column to the right, to x = 302 and 372, which leaves column 3 free
  // for the button at x = 240.
  b.k(1224).knob(cellX(3) + 70, cellY(3) + 24, 100, "LOW", LabelPos::Foot);
  b.k(1225).knob(cellX(4) + 70, cellY(4) + 24, 100, "STAGES", LabelPos::Foot);
  b.k(1232).knob(cellX(8) + 70, cellY(8) + 24, 100, "HIGH", LabelPos::Foot);
  b.k(1233).knob(cellX(9) + 70, cellY(9) + 24, 100, "STAGES", LabelPos::Foot);
}

void arpPanels(Builder& b) {
  for (int half = 0; half < 2; ++half) {
    b.on(34);
    // Sixteen buttons, keys 1542 to 1557. r = 2 and c = 3 give key 1553 at (234, 70). Sixteen
    // higher means 1558 to 1573, which ends right before the MODE field's key 1574.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) b.k(1542 + 4 * r + c).button(6 + 76 * c, 2 + 34 * r, 120);
    break;  // the second half uses the same panel, its keys 16 higher
  }
  b.on(94);
  b.section(4, 4, 298, 136, "ARPEGGIATOR HELP");
}

void nameBar(Builder& b) {
  b.on(19);
  b.frame(2, 6, 14);
  static const int lampKeys[] = {1504, 1505, 1506, 1507};
  // Lamp i = 3 has key 1507 and image 169 and sits at (426, 22), below lamp 1.
  for (int i = 0; i < 4; ++i) b.k(lampKeys[i]).button(402 + 24 * (i % 2), 6 + 16 * (i / 2), 166 + i);
  b.k(1305).button(458, 10, 153);
  b.k(1306).button(488, 10, 154);
  b.section(2, 42, 514, 28, "");
  b.on(14);
  b.k(1255).button(0, 0, 16);
  b.k(1257).button(160, 0, 17);
  b.k(1245).field(8, 4, 306, 24);
  b.on(18);
  b.k(1360).button(40, 2, 177, "TO", LabelPos::Left);
}

// The full pages, each opened with its own on(). Many captions here are fields without a key and
// with the text inside, so labelBox() gives no separate box for them.
void pages(Builder& b) {
  b.on(2);
  b.section(0, 0, 1056, 36, "SETUP");
  b.k(1252).display(0, 40, 128, 80, "BACK", LabelPos::Inside);
  b.section(140, 80, 420, 300, "PITCH BEND AND TUNE");
  b.k(1291).field(374, 98, 116, 26, "BEND UP", LabelPos::Left);
  b.k(1292).field(374, 138, 116, 26, "BEND DOWN", LabelPos::Left);
  for (int i = 0; i < 4; ++i) b.k(1293 + i).button(250 + 30 * i, 200, 81 + i);
  for (int i = 0; i < 4; ++i) b.k(1297 + i).button(250 + 30 * i, 226, 85 + i);
  b.field(160, 200, 80, 16, "OSCILLATORS", LabelPos::Inside);
  b.field(160, 226, 80, 16, "FILTERS", LabelPos::Inside);
  b.k(1500).field(374, 328, 116, 26, "MASTER TUNE", LabelPos::Left);
  b.section(580, 80, 460, 140, "TUNING AND ENGINE");
  b.k(1501).field(600, 112, 300, 18, "MICROTUNING", LabelPos::Above);
  b.k(1502).button(920, 106, 142);
  b.k(1302).field(600, 150, 120, 15, "DSP VERSION", LabelPos::Right);
  // "Osc FM HP Mode" has three values: a cell for each, named below it.
  b.k(1301).button(600, 180, 121, "OFF;F100;D 40", LabelPos::Below);
  b.field(724, 180, 100, 16, "FM HIGH-PASS", LabelPos::Inside);
  b.section(580, 230, 460, 90, "FILES");
  b.field(600, 254, 110, 18, "LIBRARY FOLDER", LabelPos::Inside);
  b.k(1641).field(726, 254, 284, 18);
  // Covers exactly the same rectangle as the field before it. Both stay in the list under their
  // own keys, so moving one means moving the other.
  b.k(1642).display(726, 254, 284, 18);
  b.field(600, 286, 110, 18, "STARTUP SOUND", LabelPos::Inside);
  b.k(1639).field(726, 286, 188, 18);
  b.k(1640).button(920, 283, 141);
  b.section(140, 400, 900, 200, "CONTROLLERS AND OPTIONS");
  b.k(1489).knob(160, 430, 127, "VEL CURVE", LabelPos::Right);
  b.k(1491).field(160, 470, 120, 15, "MOD WHEEL", LabelPos::Right);
  b.k(1490).field(160, 500, 120, 15, "AFTERTOUCH", LabelPos::Right);
  b.k(1498).button(160, 530, 291, "ARP TO SONG", LabelPos::Right);
  static const char* opts[] = {"PROGRAM CHANGE", "HOST PROGRAMS", "MIDI VOLUME", "CLOSE ON SELECT", "ENV WITH OSC", "SAVE TO MY SOUNDS"};
  // Three in a row: i = 4, ENV WITH OSC, has key 1496 and goes to (690, 480).
  for (int i = 0; i < 6; ++i) b.k(1492 + i).button(520 + 170 * (i % 3), 440 + 40 * (i / 3), 291, opts[i], LabelPos::Right);
  b.k(1253).button(1006, 652, 292);

  b.on(4);
  b.section(0, 0, 1056, 36, "CONTROLLER ASSIGNMENTS");
  b.k(1638).field(300, 10, 90, 15, "SORT", LabelPos::Left);
  for (int col = 0; col < 3; ++col) {
    const int x = 8 + 340 * col;
    b.section(x - 4, 40, 336, 600, "");
    b.field(x + 4, 44, 24, 12, "CH", LabelPos::Inside);
    b.field(x + 30, 44, 20, 12, "CC", LabelPos::Inside);
    b.field(x + 52, 44, 120, 12, "TARGET", LabelPos::Inside);
    b.field(x + 174, 44, 50, 12, "FROM", LabelPos::Inside);
    b.field(x + 226, 44, 50, 12, "TO", LabelPos::Inside);
    for (int row = 0; row < 41; ++row) {
      // Entries run down a column first: column 1, row 2 is d = 43 at x = 348, y = 86, and the
      // last is d = 122. Each entry uses the ids id to id + 6, so the stride must be at least 7 or
      // neighbouring entries would share keys.
      const int y = 58 + 14 * row, d = 41 * col + row, id = tags::kControllerFirst + tags::kControllerStride * d;
      b.k(id).field(x + 4, y, 24, 13);
      b.k(id + 1).field(x + 30, y, 20, 13);
      b.k(id + 2).field(x + 52, y, 120, 13);
      b.k(id + 3).field(x + 174, y, 50, 13);
      b.k(id + 4).field(x + 226, y, 50, 13);
      b.k(id + 5).knob(x + 280, y, 128, "");
      b.k(id + 6).button(x + 300, y + 2, 150);
    }
  }
  b.k(1254).button(1006, 652, 292);

  b.on(9);
  b.section(0, 0, 1056, 36, "SOUND ID");
  b.section(30, 56, 632, 520, "HISTORY");
  // Keys 2555 to 2579. A 26th row would take 2580, which COLLECT IDS uses below, and would run
  // past the bottom of the section.
  for (int i = 0; i < 25; ++i) b.k(2555 + i).field(40, 72 + 20 * i, 610, 18);
  b.section(690, 140, 200, 140, "SOUND SET ID");
  b.k(2582).field(716, 168, 36, 24);
  b.k(2581).display(760, 168, 110, 24, "SET BANK ID", LabelPos::Inside);
  b.k(2580).display(716, 200, 154, 24, "COLLECT IDS", LabelPos::Inside);
  b.k(2583).display(716, 232, 154, 24, "REMOVE UNKNOWN", LabelPos::Inside);

  b.on(3);
  b.section(0, 0, 1056, 40, "");
  // Small keys local to this page. Key 3 is also a button on panel 15 and key 0 one on panel 21,
  // so a lookup needs the right panel number.
  b.k(3).button(176, 10, 49);
  b.k(4).button(740, 14, 176);
  b.k(0).field(16, 46, 1020, 540);
  b.k(1).button(962, 618, 191);
  b.k(2).button(1006, 618, 192);
  b.on(194);
  b.k(1353).field(4, 2, 80, 16);
  b.k(1354).field(96, 2, 80, 16);
}

void editorPanels(Builder& b) {
  // Keys of the wave editor; the filter-shape editor's controls take their own ids.
  for (int panel : {28, 29}) {
    // Both editors share nearly all positions; this flag picks the key, the title and the few
    // controls that differ.
    const bool wave = panel == 28;
    b.on(panel);
    b.section(10, 10, 1036, 306, wave ? "WAVE EDITOR" : "FILTER SHAPE EDITOR");
    b.k(wave ? 1374 : 1375).display(14, 30, 1028, 282);
    b.k(wave ? 1456 : 1459).field(20, 326, 90, 15, "TOOL", LabelPos::Below);
    // The key pairs have no constant distance: TOOL is 1456 or 1459, EDIT MODE 1457 or 1458. One
    // editor's key cannot be computed from the other's, so each pair has to be spelled out.
    b.k(wave ? 1457 : 1458).field(20, 356, 90, 15, "EDIT MODE", LabelPos::Below);
    b.frame(118, 314, 42);
    b.k(wave ? 1474 : 1480).display(254, 322, 52, 18, "OCT +", LabelPos::Inside);
    b.k(wave ? 1475 : 1481).display(254, 344, 52, 18, "OCT -", LabelPos::Inside);
    // Only the filter shape panel has these two, in the row below the octave buttons.
    if (!wave) {
      b.k(1478).display(254, 366, 52, 18, "SHIFT >", LabelPos::Inside);
      b.k(1479).display(310, 366, 52, 18, "< SHIFT", LabelPos::Inside);
    }
    b.k(wave ? 1460 : 1461).knob(316, 324, 125, "CURVE", LabelPos::Below);
    b.k(wave ? 1311 : 1312).button(346, 326, 129);
    b.section(392, 318, 330, 72, "BLEND");
    if (wave) {
      b.k(1445).button(400, 338, 291, "PLUS", LabelPos::Below);
      b.k(1446).button(440, 338, 291, "MINUS", LabelPos::Below);
    } else {
      b.k(1451).button(400, 338, 291, "SERIAL", LabelPos::Below);
      b.k(1452).knob(440, 336, 98, "SHIFT", LabelPos::Below);  // at its right it lay under AMOUNT
    }
    b.k(wave ? 1444 : 1450).knob(490, 336, 98, "AMOUNT", LabelPos::Below);
    b.k(wave ? 1447 : 1453).display(540, 338, 176, 18);
    b.k(wave ? 1448 : 1454).display(540, 362, 84, 18, "KEEP", LabelPos::Inside);
    b.k(wave ? 1449 : 1455).display(632, 362, 84, 18, "REVERT", LabelPos::Inside);
    b.k(wave ? 1315 : 1318).display(782, 316, 256, 12);
    b.k(wave ? 1313 : 1316).knob(740, 334, 98, "ZOOM", LabelPos::Below);
    b.k(wave ? 1319 : 1320).display(960, 340, 76, 24, "CLOSE", LabelPos::Inside);
  }
  // Filled once, although both editor panels carry a frame with this number.
  b.on(42);
  b.section(2, 2, 126, 66, "PATTERN");
  b.k(1464).knob(8, 20, 125, "");
  b.k(1466).lightField(32, 22, 30, 14);
  b.k(1465).knob(8, 44, 125, "");
  b.k(1467).lightField(32, 46, 30, 14);
  b.k(1462).button(70, 20, 133);
  b.k(1463).button(70, 44, 145);
}

// Every function called here starts by selecting its panel, so none depends on what the one before
// left behind. Their order decides only the order of the lists, and with it which entry
// findLayout() would meet first if a panel held a key twice.
Builder buildAll() {
  Builder b;
  mainPage(b);
  oscFilterPanel(b);
  envelopePanels(b);
  lfoAndGlide(b);
  modulationPanel(b);
  matrixPanels(b);
  effectPanels(b);
  arpPanels(b);
  nameBar(b);
  pages(b);
  editorPanels(b);
  return b;
}

// The static is built on the first call and never changes, so the references and pointers handed
// out below stay valid until the program shuts down.
const Builder& all() {
  static const Builder b = buildAll();
  return b;
}

}  // namespace

const std::vector<LayoutControl>& layoutControls() { return all().controls; }
const std::vector<LayoutSection>& layoutSections() { return all().sections; }

// Gives the caption's box beside the control, or an empty one when there is no text or the text
// belongs inside. Above, below and at the foot the box is centred on the control and at least 64
// wide.
LayoutBox labelBox(const LayoutControl& c) {
  if (!c.label || !*c.label) return {};
  constexpr int kLabelHeight = 11, kLabelWidth = 64;
  // A control 40 wide at x = 100 gets a 64 wide box at x = 100 + 20 - 32 = 88; one 120 wide gets a
  // box of its own width at its own x.
  const int lw = std::max(c.w, kLabelWidth);
  switch (c.labelPos) {
    case LabelPos::Below: return {c.x + c.w / 2 - lw / 2, c.y + c.h, lw, kLabelHeight};
    // Starts 3 pixels above the control's lower edge, so caption and control overlap a little.
    case LabelPos::Foot: return {c.x + c.w / 2 - lw / 2, c.y + c.h - 3, lw, kLabelHeight};
    case LabelPos::Above: return {c.x + c.w / 2 - lw / 2, c.y - kLabelHeight, lw, kLabelHeight};
    case LabelPos::Right: return {c.x + c.w + 4, c.y, 80, c.h};
    // 120 wide and ending 4 pixels before the control, the same gap as on the right.
    case LabelPos::Left: return {c.x - 124, c.y, 120, c.h};
    case LabelPos::None:
    case LabelPos::Inside: break;
  }
  return {};
}

// Returns 2 for the row fields of the two matrix panels when guiSize is 1 and 0 for everything
// else. The key test leaves out the column headings, the kind test the button on each panel.
int layoutShift(const LayoutControl& c, int guiSize) {
  return (c.panel == 25 || c.panel == 26) && c.key >= 0 && c.kind == LayoutKind::Field && guiSize == 1 ? 2 : 0;
}

const LayoutControl* findLayout(int panel, int key) {
  // Controls without a key are stored with -1, so a search for -1 would otherwise return the first
  // of them on the panel.
  if (key < 0) return nullptr;
  // A plain walk through the whole list that returns the first match. The panel must match too:
  // key 4 is a button on panel 21 and the TIME knob on panel 50.
  for (const LayoutControl& c : all().controls)
    if (c.panel == panel && c.key == key) return &c;
  return nullptr;
}
