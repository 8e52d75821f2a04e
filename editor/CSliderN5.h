#pragma once
// The bar-graph editor of a level table: the harmonic levels (and phases) of a wave, or the
// band levels of a filter shape. Each bar is one point of a LevelArray_c. The user zooms and
// scrolls the bar window, draws levels freehand, or selects a range and bends it with five
// handles; masks leave some bars untouched. The control's text value is the table's text,
// which the editor stores in the synth on every change, and the synth's stored text comes
// back as display text. Alongside, it posts idle commands so that the synth rebuilds its wave
// tables step by step and follows the view and the selection.
#include <memory>

#include "editor/CControlTw.h"
#include "oscillator/LevelArray_c.h"
#include "platform/gui/CBitmap.h"

class Synth;

class CSliderN5 : public CControlTw {
 public:
  static constexpr uint32_t kReportMs = 100;
  static constexpr int kColumn = 32;        // picture column width at M
  static constexpr int kFilledColumns = 192;  // the filled slices follow the empty ones
  static constexpr int kMaxZoom = 8;

  // Handles of the selection.
  enum Handle { kNoHandle = -1, kLeftEdge = 0, kLeftRamp = 1, kBump = 2, kRightRamp = 3, kRightEdge = 4 };
  // Masks of the tools.
  enum Tool { kToolAll = 0, kToolSingle = 1, kToolPattern = 2, kToolOddBars = 3, kToolEvenBars = 4 };

  // graphRect: the bar area inside the control (the axis labels use the strip above it).
  // phaseFlag >= 0: the table has a phase layer. barCount: bars at zoom 1; base: the table
  // point of bar 0; entryCount: the table's points; guiSize 0, 1, 2 (M, L, XL). Without synth
  // or picture, or with fewer than 2 bars, the control stays inert.
  CSliderN5(const CRect& size, const CRect& graphRect, CControlListenerTw* listener, int tag, int phaseFlag,
            int barCount, Synth* synth, CBitmapRef barPicture, int base, int entryCount, int guiSize);
  ~CSliderN5() override;

  // No selection, no scrolling, tool 0, zoom 1 at scroll 0, the report timer (re)started.
  void resetView();
  // zoom from 1 (above 8 counts as 8), scroll 0..1 of the scrollable range.
  void setZoomScroll(float zoom, float scroll);
  // Selects bars first..last (at least 3, inside the window); edge: an edge drag is moving it.
  void setSelection(int first, int last, bool edge, bool report);
  // The fractional bar under a window x, limited to the visible bars.
  float indexAtX(int x) const;
  // The bar a readout under the point shows: the one being drawn while a freehand stroke
  // runs, else the one under the point; within the window. -1 when inert.
  int readoutBar(int x) const;

  // The editor's settings.
  void setSelectionOn(bool on);
  void setTool(int tool) { tool_ = tool < kToolAll || tool > kToolEvenBars ? kToolAll : tool; }
  void setPattern(uint32_t bits, int period) {
    patternBits_ = bits;
    patternPeriod_ = period < 1 ? 1 : (period > 32 ? 32 : period);
  }
  void setCurve(float curveExponent, float shapeExponent) {
    curveExponent_ = curveExponent;
    shapeExponent_ = shapeExponent;
  }

  // ---- State, for the editor and the readout ----
  bool isInert() const { return inert_; }
  bool hasPhases() const { return phases_; }
  bool isSelectionOn() const { return selectionOn_; }
  bool isPressed() const { return pressed_; }
  bool isScrolling() const { return scrolling_; }
  int getTool() const { return tool_; }
  uint32_t patternBits() const { return patternBits_; }
  int patternPeriod() const { return patternPeriod_; }
  float curveExponent() const { return curveExponent_; }
  float shapeExponent() const { return shapeExponent_; }
  int barCount() const { return barCount_; }
  int base() const { return base_; }
  int firstVisible() const { return firstVisible_; }
  int lastVisible() const { return lastVisible_; }
  int barWidth() const { return barWidth_; }
  int barsRightEnd() const { return barsRightEnd_; }
  int selectionFirst() const { return selFirst_; }
  int selectionLast() const { return selLast_; }
  const CRect& graphRect() const { return graph_; }
  const CBitmapRef& barPicture() const { return picture_; }
  const CRect& selectionRect() const { return selRect_; }
  // Handle h's square in window pixels (recomputed when the selection moved).
  CRect handleRect(int h);
  int handleSize() const { return handleSize_; }
  const LevelArray_c& levels() const { return *levels_; }
  // The level of bar i as a height 0..1 of the graph, and its phase 0..1 (-1 without phases).
  float barHeight(int bar) const;
  float barPhase(int bar) const;
  // The mask of the current tool.
  bool inMask(int bar) const;

  // ---- Toolkit and base control ----
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, int buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, int buttons) override;
  bool onStringDrag(const CPoint& where, int buttons) override;
  void setDisplayText(int tag, const std::string& text) override;
  bool notify(CView* sender, const char* message) override;

 private:
  void post(int code, int a, int b);
  void fitSelection();
  void layoutSelection();
  void computeHandles();
  int handleAt(const CPoint& p);
  int point(int bar) const { return bar + base_; }
  // Level heights and phases of the reference table (the table as it was at the press).
  float referenceHeight(int bar) const;
  float referencePhase(int bar) const;
  void setHeight(int bar, float h);
  void setBarPhase(int bar, float x);
  bool dragHandle(const CPoint& where, bool ctrl);
  bool dragFreehand(const CPoint& where, bool ctrl);
  void drawBars(CDrawContext* context);
  void drawSelection(CDrawContext* context);
  void drawAxis(CDrawContext* context);
  int pictureOffset(int pixels) const { return pixels * scaleNum_ / scaleDen_; }

  std::unique_ptr<CVTimer> timer_;
  Synth* synth_;
  bool phases_;
  CRect graph_;
  CBitmapRef picture_;
  int barCount_;
  int base_;
  int guiSize_;
  int scaleNum_ = 1, scaleDen_ = 1;
  int handleSize_ = 12;
  int baseBarWidth_ = 1;
  float graphHeight_ = 1.0f;
  float inverseGraphHeight_ = 1.0f;
  std::unique_ptr<LevelArray_c> levels_;
  std::unique_ptr<LevelArray_c> reference_;
  bool inert_ = true;
  int tool_ = kToolAll;
  uint32_t patternBits_ = 0;
  int patternPeriod_ = 1;
  bool handlesDirty_ = true;
  bool pressed_ = false;
  bool scrolling_ = false;
  int scrollStart_ = 0;
  bool selectionOn_ = false;
  int handle_ = kNoHandle;
  CRect selRect_;
  CRect handles_[5];
  bool rightAtPress_ = false;
  bool altAtPress_ = false;
  CPoint pressPoint_;
  int selFirst_ = 0;
  int selLast_ = 2;
  int firstVisible_ = 0;
  int lastVisible_ = 0;
  int barWidth_ = 1;
  int barsRightEnd_ = 0;
  int pinnedBar_ = -1;
  bool pinArmed_ = false;
  int lastDrawnBar_ = -1;
  float curveExponent_ = 1.0f;
  float shapeExponent_ = 1.0f;
  bool selectionMoved_ = false;
};
