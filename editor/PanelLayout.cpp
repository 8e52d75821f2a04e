#include "editor/PanelLayout.h"

#include "editor/ArtCatalog.h"

namespace {

struct Builder {
  std::vector<LayoutControl> controls;
  std::vector<LayoutSection> sections;
  int panel = 0;

  void on(int p) { panel = p; }
  void section(int x, int y, int w, int h, const char* title) { sections.push_back({panel, x, y, w, h, title}); }
  void image(LayoutKind kind, int x, int y, int id, const char* label, LabelPos pos) {
    const ArtImage* a = findArt(id);
    controls.push_back({panel, kind, x, y, a ? a->width : 0, a ? a->frameHeight : 0, id, label, pos});
  }
  void knob(int x, int y, int id, const char* label, LabelPos pos = LabelPos::Below) { image(LayoutKind::Knob, x, y, id, label, pos); }
  void button(int x, int y, int id, const char* label = "", LabelPos pos = LabelPos::None) {
    image(LayoutKind::Button, x, y, id, label, pos);
  }
  void frame(int x, int y, int id, const char* label = "", LabelPos pos = LabelPos::None) {
    image(LayoutKind::Frame, x, y, id, label, pos);
  }
  void field(int x, int y, int w, int h, const char* label = "", LabelPos pos = LabelPos::None) {
    controls.push_back({panel, LayoutKind::Field, x, y, w, h, 0, label, pos});
  }
  void display(int x, int y, int w, int h, const char* label = "", LabelPos pos = LabelPos::None) {
    controls.push_back({panel, LayoutKind::Display, x, y, w, h, 0, label, pos});
  }
};

// The knob grid of the effect panels: 5 columns, 2 rows, 70 pixels apart.
int cellX(int cell) { return 22 + 70 * (cell % 5); }
int cellY(int cell) { return 20 + 70 * (cell / 5); }

void mainPage(Builder& b) {
  b.on(1);
  b.section(2, 22, 54, 98, "");
  b.button(0, 0, 152);
  b.button(20, 38, 131, "OSC", LabelPos::Above);  // the first row; the selector shows four
  b.frame(58, 0, 21);
  b.frame(0, 124, 15);
  b.frame(0, 214, 24);
  b.frame(302, 608, 19);
  b.section(4, 610, 294, 68, "");
  b.button(10, 620, 163, "MODE", LabelPos::Below);
  b.knob(90, 622, 190, "PREC", LabelPos::Right);
  b.field(139, 624, 40, 15, "VOICES", LabelPos::Above);
  b.button(142, 644, 165);
  b.button(194, 618, 160);
  b.button(238, 618, 143);
  b.button(268, 618, 144);
  b.section(822, 610, 232, 68, "");
  b.button(824, 618, 173);
  b.button(870, 618, 140);
  b.knob(932, 618, 100, "VEL>VOL", LabelPos::Below);
  b.knob(992, 614, 106, "", LabelPos::None);
}

void oscFilterPanel(Builder& b) {
  b.on(21);
  b.section(4, 4, 516, 206, "OSCILLATOR");
  b.button(12, 22, 105);
  b.field(54, 22, 64, 15);
  b.button(124, 20, 179);
  b.button(146, 20, 180);
  b.button(170, 20, 146);
  b.display(10, 40, 198, 140);
  b.button(10, 188, 121);
  b.button(90, 189, 170);
  b.knob(222, 26, 100, "WAVE MIX");
  b.knob(280, 26, 100, "SYMMETRY");
  b.knob(338, 26, 108, "VOICES");
  b.knob(396, 26, 100, "SPREAD");
  b.knob(454, 26, 106, "GAIN");
  b.frame(214, 148, 40, "PHASE", LabelPos::Above);
  b.button(218, 192, 111);
  b.field(270, 100, 52, 14, "X-MOD 1", LabelPos::None);
  b.knob(276, 120, 98, "AMOUNT");
  b.field(328, 100, 52, 14, "X-MOD 2", LabelPos::None);
  b.knob(334, 120, 98, "AMOUNT");
  b.knob(396, 114, 100, "DETUNE");
  b.knob(454, 114, 100, "STEREO");
  b.field(390, 192, 52, 14);
  b.field(448, 192, 52, 14);

  b.section(526, 4, 468, 206, "FILTER");
  b.button(534, 22, 70);
  b.field(576, 22, 64, 15);
  b.button(646, 20, 179);
  b.button(668, 20, 180);
  b.button(692, 20, 147);
  b.display(534, 40, 198, 140);
  b.field(534, 190, 60, 15, "", LabelPos::None);
  b.field(600, 190, 60, 15, "", LabelPos::None);
  b.knob(742, 26, 106, "CUTOFF");
  b.knob(804, 26, 100, "RESO");
  b.knob(862, 26, 100, "LP OFFS");
  b.knob(920, 26, 100, "KEYTRK");
  b.knob(742, 114, 100, "ENV DEPTH");
  b.knob(800, 114, 100, "VELO");
  b.knob(858, 114, 100, "VOLUME");
  b.knob(916, 114, 100, "PAN");
  b.field(672, 190, 56, 15, "LP TYPE", LabelPos::None);
  b.knob(742, 188, 125, "XM1", LabelPos::Right);
  b.knob(796, 188, 125, "XM2", LabelPos::Right);
  b.knob(850, 188, 125, "BAL", LabelPos::Right);
  b.field(900, 190, 44, 15);
  b.field(946, 190, 44, 15);

  b.on(15);
  b.section(2, 2, 54, 86, "TUNE");
  b.field(8, 20, 42, 16, "SEMI", LabelPos::None);
  b.field(8, 42, 42, 16, "CENT", LabelPos::None);
  b.button(11, 66, 110);
}

void envelopePanels(Builder& b) {
  b.on(31);
  b.section(2, 2, 270, 214, "ENVELOPE");
  b.button(150, 4, 112);
  b.button(190, 4, 116);
  b.field(232, 4, 36, 15);
  b.frame(0, 26, 35);
  static const char* names[] = {"ATTACK", "HOLD", "DECAY", "SUSTAIN", "FADE", "RELEASE"};
  for (int panel : {35, 36}) {
    b.on(panel);
    for (int i = 0; i < 6; ++i) b.knob(8 + 44 * i, 12, 98, names[i]);
    static const char* curves[] = {"A-CRV", "D-CRV", "F-CRV", "R-CRV"};
    for (int i = 0; i < 4; ++i) b.knob(10 + 66 * i, 82, 125, curves[i], LabelPos::Right);
    b.knob(40, 120, 98, "PITCH SC");
    b.knob(190, 120, 98, "VELO SC");
    if (panel == 36) b.section(96, 116, 80, 60, "SYNC");
  }
}

void lfoAndGlide(Builder& b) {
  b.on(33);
  b.section(2, 2, 270, 214, "LFO");
  b.field(232, 4, 36, 15);
  b.button(10, 26, 121);
  b.button(10, 54, 122);
  b.field(90, 26, 60, 15, "POLAR", LabelPos::None);
  b.button(90, 48, 113);
  b.knob(160, 24, 100, "RATE");
  b.knob(216, 24, 100, "SYMM");
  b.knob(216, 122, 98, "SMOOTH");
  b.frame(160, 122, 44);
  b.frame(104, 126, 41, "PHASE", LabelPos::Above);
  b.button(10, 122, 117);
  b.on(44);
  b.knob(8, 4, 98, "DELAY");
  b.knob(62, 4, 98, "ATTACK");
  b.on(41);
  b.knob(2, 2, 98, "");

  b.on(32);
  b.section(2, 2, 270, 214, "GLIDE");
  b.field(10, 24, 70, 15, "MODE", LabelPos::None);
  b.button(90, 24, 114);
  b.knob(10, 48, 100, "TIME");
  b.button(70, 56, 118);
  b.knob(112, 56, 126, "CURVE", LabelPos::Right);
  b.frame(154, 44, 39);
  for (int i = 0; i < 4; ++i) b.button(10 + 30 * i, 130, 81 + i);
  for (int i = 0; i < 4; ++i) b.button(10 + 30 * i, 158, 85 + i);
  for (int i = 0; i < 4; ++i) b.button(140 + 32 * (i % 2), 130 + 28 * (i / 2), 186 + i);
  b.on(39);
  b.knob(5, 2, 98, "BEND");
}

void modulationPanel(Builder& b) {
  b.on(24);
  b.section(2, 24, 56, 190, "LEFT");
  b.button(18, 44, 132);
  b.frame(72, 0, 31);
  b.section(354, 0, 346, 220, "MATRIX");
  b.field(660, 2, 36, 15);
  b.frame(360, 26, 25);
  b.frame(704, 0, 33);
  b.section(986, 24, 66, 190, "RIGHT");
  b.button(1000, 44, 132);
  b.section(2, 226, 434, 166, "ARPEGGIATOR");
  b.field(10, 246, 52, 15, "", LabelPos::None);
  b.field(66, 246, 52, 15);
  b.button(10, 270, 182);
  b.button(56, 270, 161);
  b.field(10, 296, 108, 15);
  b.knob(10, 320, 98, "GATE");
  b.knob(66, 320, 98, "GATE 2");
  b.field(10, 372, 108, 14);
  b.frame(126, 250, 34);
  b.section(440, 226, 96, 166, "GROOVE");
  b.button(444, 250, 178);
  for (int i = 0; i < 3; ++i) b.button(448 + 28 * (i % 3), 274, 157 + i);
  b.knob(448, 306, 98, "VELO");
  b.knob(492, 306, 98, "SWING");
  b.section(538, 218, 516, 174, "EFFECTS");
  b.frame(540, 220, 91);
  b.button(1000, 256, 132);
}

void matrixPanels(Builder& b) {
  for (int half = 0; half < 2; ++half) {
    b.on(25 + half);
    for (int r = 0; r < 12; ++r) {
      const int y = 12 + 14 * r;
      b.field(20, y, 102, 13);
      b.field(124, y, 50, 13);
      b.field(174, y, 136, 13);
    }
    b.button(0, half == 0 ? 96 : 0, 183 + half);
  }
}

void effectPanels(Builder& b) {
  b.on(91);
  b.section(0, 0, 444, 174, "");
  b.button(6, 4, 193);
  b.field(48, 4, 90, 15, "", LabelPos::None);
  b.field(144, 4, 60, 15);
  b.field(210, 4, 80, 15, "ROUTING", LabelPos::None);
  b.frame(0, 24, 50);
  b.frame(380, 24, 92);
  b.on(92);
  b.knob(8, 16, 106, "WET", LabelPos::Above);

  struct Knob {
    int cell;
    const char* label;
    int image;
  };
  struct Panel {
    int id;
    std::vector<Knob> knobs;
    std::vector<int> syncCells;  // tempo-sync menus in these cells
    std::vector<int> buttonCells;
  };
  const std::vector<Panel> panels = {
      {50, {{0, "TIME", 100}, {1, "FEEDBACK", 100}, {2, "CUT HI", 100}, {3, "CUT LO", 100}, {5, "STEREO", 100}, {6, "RATE", 100}, {7, "DEPTH", 100}}, {4, 9}, {}},
      {51, {{0, "LEFT", 100}, {1, "RIGHT", 100}, {2, "FEEDBACK", 100}, {5, "STEREO", 100}, {7, "HP", 100}, {8, "LP", 100}}, {3, 4}, {6, 9}},
      {52, {{0, "CENTRE", 100}, {1, "LEFT", 100}, {2, "RIGHT", 100}, {3, "FEEDBACK", 100}, {5, "BALANCE", 100}, {7, "PAN L", 100}, {8, "PAN R", 100}}, {4, 9}, {6}},
      {53, {{0, "TIME", 100}, {1, "RATE", 100}, {2, "T-SPREAD", 100}, {3, "R-SPREAD", 100}, {5, "STEREO", 100}, {8, "PAN", 100}}, {}, {9}},
      {54, {{0, "TIME", 100}, {1, "RATE", 100}, {5, "STEREO", 100}}, {}, {}},
      {55, {{0, "TIME", 100}, {1, "FEEDBACK", 100}, {5, "STEREO", 100}, {6, "RATE", 100}, {7, "MOD DEPTH", 100}, {8, "PAN DEPTH", 100}}, {9}, {4}},
      {56, {{0, "CENTER", 100}, {1, "STAGES", 100}, {2, "FEEDBACK", 100}, {5, "STEREO", 100}, {6, "RATE", 100}, {7, "DEPTH", 100}}, {9}, {4}},
      {57, {{0, "PRE-DELAY", 100}, {1, "ROOM", 100}, {2, "DAMP", 100}, {7, "MOD", 100}}, {5}, {8}},
      {58, {{0, "BITS", 99}, {1, "CUTOFF", 100}, {2, "RESO", 100}, {5, "DIVIDER", 100}}, {}, {8, 9}},
      {59, {{0, "DRIVE", 100}, {1, "CUTOFF", 100}, {2, "RESO", 100}, {4, "LEVEL", 100}, {6, "MOD RATE", 100}, {7, "MOD DEPTH", 100}}, {5}, {}},
      {60, {{0, "SENS", 100}, {1, "CUTOFF", 100}, {2, "RESO", 100}, {4, "VOLUME", 100}, {5, "ATTACK", 100}, {6, "RELEASE", 100}}, {}, {}},
      {61, {{5, "SMOOTH", 100}}, {}, {}},
      {63, {{0, "RATIO", 100}, {1, "THRESH", 99}, {2, "ATTACK", 100}, {3, "RELEASE", 100}, {4, "VOLUME", 100}}, {}, {}},
      {64, {{0, "FREQ 1", 100}, {1, "GAIN 1", 101}, {2, "Q 1", 100}, {5, "FREQ 2", 100}, {6, "GAIN 2", 101}, {7, "Q 2", 100}}, {}, {}},
  };
  for (const Panel& p : panels) {
    b.on(p.id);
    for (const Knob& k : p.knobs) b.knob(cellX(k.cell), cellY(k.cell), k.image, k.label);
    for (int c : p.syncCells) b.button(cellX(c) - 6, cellY(c) + 18, 113);
    for (int c : p.buttonCells) b.button(cellX(c) + 7, cellY(c) + 17, 119);
  }
  // Extra controls of single panels.
  b.on(58);
  b.button(cellX(3), cellY(3) + 9, 124, "FILTER", LabelPos::Below);
  b.field(cellX(4) - 6, cellY(4) + 18, 62, 15, "MODE", LabelPos::Below);
  b.on(59);
  b.button(cellX(3), cellY(3) + 9, 123, "TYPE", LabelPos::Below);
  b.on(61);
  b.section(2, 8, 356, 62, "GATE PATTERN");
  b.field(cellX(8) - 6, cellY(8) + 18, 62, 15, "LINK", LabelPos::Below);
  b.field(cellX(9) - 6, cellY(9) + 18, 62, 15, "SYNC", LabelPos::Below);

  b.on(93);
  b.section(0, 0, 444, 174, "MASTER EQ");
  b.button(6, 4, 193);
  const char* eq[] = {"FREQ 1", "GAIN 1", "Q 1", "", "", "FREQ 2", "GAIN 2", "Q 2"};
  for (int c : {0, 1, 2, 5, 6, 7}) b.knob(cellX(c), cellY(c) + 24, 100, eq[c]);
  b.knob(cellX(3) + 70, cellY(3) + 24, 100, "LOW");
  b.knob(cellX(4) + 70, cellY(4) + 24, 100, "STAGES");
  b.knob(cellX(8) + 70, cellY(8) + 24, 100, "HIGH");
  b.knob(cellX(9) + 70, cellY(9) + 24, 100, "STAGES");
}

void arpPanels(Builder& b) {
  b.on(34);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) b.button(6 + 76 * c, 2 + 34 * r, 120);
  b.on(94);
  b.section(4, 4, 298, 136, "ARPEGGIATOR HELP");
}

void nameBar(Builder& b) {
  b.on(19);
  b.frame(2, 6, 14);
  for (int i = 0; i < 4; ++i) b.button(402 + 24 * (i % 2), 6 + 16 * (i / 2), 166 + i);
  b.button(458, 10, 153);
  b.button(488, 10, 154);
  b.section(2, 42, 514, 28, "");
  b.on(14);
  b.button(0, 0, 16);
  b.button(160, 0, 17);
  b.on(18);
  b.field(40, 2, 72, 16, "TO", LabelPos::Left);
}

void pages(Builder& b) {
  b.on(2);
  b.section(0, 0, 1056, 36, "SETUP");
  b.display(0, 40, 128, 80, "BACK", LabelPos::None);
  b.section(140, 80, 420, 300, "PITCH BEND");
  for (int i = 0; i < 2; ++i) b.field(374, 100 + 40 * i, 116, 26, i ? "BEND DOWN" : "BEND UP", LabelPos::Left);
  for (int i = 0; i < 4; ++i) b.button(160 + 30 * i, 200, 81 + i);
  for (int i = 0; i < 4; ++i) b.button(160 + 30 * i, 226, 85 + i);
  b.field(374, 330, 116, 26, "TRANSPOSE", LabelPos::Left);
  b.section(580, 80, 460, 140, "TUNING");
  b.field(600, 110, 300, 18, "", LabelPos::None);
  b.button(920, 100, 142);
  b.field(600, 150, 120, 15, "MODE", LabelPos::Right);
  b.button(600, 180, 177);
  b.section(580, 230, 460, 90, "FILES");
  b.field(600, 254, 110, 18, "LIBRARY", LabelPos::Right);
  b.display(726, 254, 284, 18);
  b.field(600, 286, 300, 18);
  b.button(920, 278, 141);
  b.section(140, 400, 900, 200, "CONTROLLERS AND OPTIONS");
  b.knob(160, 430, 127, "VEL CURVE", LabelPos::Right);
  b.field(160, 470, 120, 15, "MOD WHEEL", LabelPos::Right);
  b.field(160, 500, 120, 15, "AFTERTOUCH", LabelPos::Right);
  b.button(160, 530, 291, "ALL NOTES", LabelPos::Right);
  static const char* opts[] = {"TOOLTIPS", "SMOOTH", "ANIMATE", "AUTOLOAD", "SAFE", "EXPERT"};
  for (int i = 0; i < 6; ++i) b.button(520 + 170 * (i % 3), 440 + 40 * (i / 3), 291, opts[i], LabelPos::Right);
  b.button(1006, 652, 292);

  b.on(4);
  b.section(0, 0, 1056, 36, "CONTROLLER ASSIGNMENTS");
  b.field(8, 8, 90, 15);
  for (int col = 0; col < 3; ++col) {
    const int x = 8 + 340 * col;
    b.section(x - 4, 40, 336, 600, "");
    for (int row = 0; row < 41; ++row) {
      const int y = 58 + 14 * row;
      b.field(x + 4, y, 24, 13);
      b.field(x + 30, y, 20, 13);
      b.field(x + 52, y, 120, 13);
      b.field(x + 174, y, 50, 13);
      b.field(x + 226, y, 50, 13);
      b.knob(x + 280, y, 128, "");
      b.button(x + 300, y + 2, 150);
    }
  }
  b.button(1006, 652, 292);

  b.on(9);
  b.section(0, 0, 1056, 36, "SOUND ID");
  b.section(30, 56, 632, 520, "HISTORY");
  for (int i = 0; i < 25; ++i) b.field(40, 72 + 20 * i, 610, 18);
  b.section(690, 140, 200, 70, "SET ID");
  b.field(716, 168, 36, 24);

  b.on(3);
  b.section(0, 0, 1056, 40, "");
  b.button(176, 10, 49);
  b.button(740, 14, 176);
  b.display(16, 46, 1024, 540);
  b.button(962, 618, 191);
  b.button(1006, 618, 192);
  b.on(194);
  b.field(4, 2, 80, 16, "", LabelPos::None);
  b.field(96, 2, 80, 16);
}

void editorPanels(Builder& b) {
  for (int panel : {28, 29}) {
    b.on(panel);
    b.section(10, 10, 1036, 306, panel == 28 ? "WAVE EDITOR" : "FILTER SHAPE EDITOR");
    b.display(16, 42, 1024, 268);
    b.field(20, 324, 110, 15, "TOOL", LabelPos::None);
    b.field(140, 324, 90, 15, "MODE", LabelPos::None);
    b.frame(118, 314, 42);
    b.knob(260, 330, 125, "CURVE", LabelPos::Right);
    b.button(330, 330, 129);
    b.knob(400, 330, 98, "BLEND");
    b.field(450, 336, 60, 15, "KEEP", LabelPos::None);
    b.display(520, 340, 200, 18);
    b.display(782, 316, 256, 12);
    b.knob(740, 340, 98, "ZOOM");
    b.button(1006, 340, 150);
  }
  b.on(42);
  b.section(2, 2, 126, 66, "PATTERN");
  b.knob(8, 20, 125, "N1", LabelPos::Right);
  b.knob(8, 44, 125, "N2", LabelPos::Right);
  b.button(70, 20, 133);
  b.button(70, 44, 145);
}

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

const Builder& all() {
  static const Builder b = buildAll();
  return b;
}

}  // namespace

const std::vector<LayoutControl>& layoutControls() { return all().controls; }
const std::vector<LayoutSection>& layoutSections() { return all().sections; }
