/*
 * Edits a table of levels, and optionally phases, as a row of bars that can be zoomed, scrolled,
 * drawn freehand or reshaped through a selection with five handles. A press copies the table into
 * reference_; handle drags compute bars from that copy, while freehand drags write straight into
 * levels_. Edits leave as textValue, and text arriving through setDisplayText replaces the table.
 * Scroll position, selection range and timer ticks are posted to the synth as idle commands. Bar
 * numbers are relative to base_, which is added when a range is posted.
 */
#include "editor/CSliderN5.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/CommandCodes.h"
#include "shell/CmdBuffer_c.h"
#include "shell/Synth.h"

namespace {

constexpr float kFloorDb = -96.0f;
// Heights 0..1 span -96 to +12 dB, so height 0.5 is -42 dB.
constexpr float kRangeDb = 108.0f;
constexpr CColor kPhaseColor{255, 103, 166, 255};
constexpr CColor kSelectionColor{255, 0, 0, 255};
constexpr double kPi = 3.14159265358979323846;

// NaN differs from itself and becomes 0; clamp alone would pass it on.
float unit(float v) { return v != v ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

// A 1-pixel frame inside r from four filled strips: every back end fills whole pixels alike,
// where thin strokes may land half a pixel apart.
void frameRect(CDrawContext* context, const CRect& r, const CColor& colour) {
  if (r.isEmpty()) return;
  context->setFillColor(colour);
  context->drawRect(CRect(r.left, r.top, r.right, r.top + 1), kDrawFilled);
  context->drawRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), kDrawFilled);
  context->drawRect(CRect(r.left, r.top, r.left + 1, r.bottom), kDrawFilled);
  context->drawRect(CRect(r.right - 1, r.top, r.right, r.bottom), kDrawFilled);
}
// Floor also brings negative input into 0..1: -0.25 gives 0.75.
float fraction(float v) { return v - std::floor(v); }

// Wave editor bars alternate their look at each power of two (bar 1, 2..3, 4..7, ...).
int waveClass(int bar) {
  if (bar <= 0) return 0;
  int octave = 0;
  while ((bar >> (octave + 1)) != 0) ++octave;
  // The octave is the place of the highest set bit: bars 4..7 have octave 2 and class 1, bars
  // 8..15 octave 3 and class 0.
  return octave % 2 == 0 ? 1 : 0;
}

// Filter-shape bars alternate by octaves of 12 bands on each side of the centre band 60.
int filterClass(int bar) {
  // Bars 48..59 and 61..72 both come out as class 0, so the centre bar with class 1 stands out
  // between them.
  if (bar < 60) return (bar / 12) % 2;
  if (bar == 60) return 1;
  return ((bar - 61) / 12) % 2;
}

}  // namespace

CSliderN5::CSliderN5(const CRect& size, const CRect& graphRect, CControlListenerTw* listener, int tag, int phaseFlag,
                     int barCount, Synth* synth, CBitmapRef barPicture, int base, int entryCount, int guiSize)
    : CControlTw(size, listener, tag),
      synth_(synth),
      phases_(phaseFlag >= 0),
      graph_(graphRect),
      picture_(std::move(barPicture)),
      barCount_(barCount),
      base_(base),
      guiSize_(std::clamp(guiSize, 0, 2)),
      levels_(std::make_unique<LevelArray_c>(entryCount, phaseFlag >= 0)),
      reference_(std::make_unique<LevelArray_c>(entryCount, phaseFlag >= 0)) {
  kind = kKindLevelEditor;
  customMouse = true;
  customDrag = true;
  // inert_ is cleared only after these checks, so the later maths can count on a graph with a size
  // and a synth to post to.
  if (!synth_ || !picture_ || barCount_ < 2 || graph_.isEmpty()) return;
  inert_ = false;
  const int last = levels_->pointCount() - 1;
  // The base is limited before the bar count, which depends on it: 128 points with base 100 leave
  // at most 28 bars.
  base_ = std::clamp(base_, 0, last);
  // Bars beyond the table would edit its last point twice: the window holds what exists.
  barCount_ = std::min(barCount_, last - base_ + 1);
  if (barCount_ < 2) {
    inert_ = true;
    return;
  }
  levels_->setBaseOffset(base_);
  reference_->setBaseOffset(base_);
  // Sizes 0, 1 and 2 scale by 1, 3/2 and 2, and the handle sizes 12, 18 and 24 keep the same
  // ratios.
  scaleNum_ = guiSize_ == 0 ? 1 : (guiSize_ == 1 ? 3 : 2);
  scaleDen_ = guiSize_ == 1 ? 2 : 1;
  handleSize_ = guiSize_ == 0 ? 12 : (guiSize_ == 1 ? 18 : 24);
  baseBarWidth_ = std::max(1, graph_.width() / barCount_);
  graphHeight_ = static_cast<float>(graph_.height());
  inverseGraphHeight_ = 1.0f / graphHeight_;
  textValue = levels_->textString();
  resetView();
}

CSliderN5::~CSliderN5() = default;

// ---- View ---------------------------------------------------------------------------------------

void CSliderN5::resetView() {
  if (inert_) return;
  selectionOn_ = false;
  scrolling_ = false;
  tool_ = kToolAll;
  handle_ = kNoHandle;
  // The selection is already off here, so fitSelection returns without posting a range.
  setZoomScroll(1.0f, 0.0f);
  timer_ = std::make_unique<CVTimer>(this, kReportMs, true);
  timer_->start();
}

void CSliderN5::setZoomScroll(float zoom, float scroll) {
  if (inert_) return;
  // Written as a negated test so that NaN also becomes 1.
  if (!(zoom >= 1.0f)) zoom = 1.0f;
  if (zoom > kMaxZoom) zoom = kMaxZoom;
  scroll = unit(scroll);
  // The 0.25 absorbs float error before the cut. 128 bars at zoom 4 and scroll 0.5 show 32 bars,
  // 48 to 79.
  const int visible = static_cast<int>(barCount_ / zoom + 0.25f);
  firstVisible_ = static_cast<int>((1.0f - 1.0f / zoom) * scroll * barCount_ + 0.25f);
  firstVisible_ = std::clamp(firstVisible_, 0, barCount_ - visible);
  lastVisible_ = firstVisible_ + visible - 1;
  barWidth_ = std::max(1, static_cast<int>(baseBarWidth_ * zoom + 0.25f));
  barsRightEnd_ = graph_.left + visible * barWidth_ - 1;
  // The window has changed, so the selection must be trimmed to it and its rectangle laid out
  // again.
  fitSelection();
  setDirty();
}

float CSliderN5::indexAtX(int x) const {
  // Whole numbers fall on bar centres: with bars 10 wide and the first at 0, 25 pixels in gives
  // 2.0. readoutBar and dragFreehand add 0.5 to get the bar under the pointer, which can pass
  // lastVisible_, so they clamp again.
  const float i = firstVisible_ + static_cast<float>(x - graph_.left) / static_cast<float>(barWidth_) - 0.5f;
  return std::clamp(i, static_cast<float>(firstVisible_), lastVisible_ + 0.999f);
}

int CSliderN5::readoutBar(int x) const {
  if (inert_) return -1;
  int bar = static_cast<int>(indexAtX(x) + 0.5f);
  // During a freehand drag the readout stays with the bar being edited, even when the pointer is
  // elsewhere.
  if (pressed_ && !scrolling_ && handle_ == kNoHandle) {
    if (pinnedBar_ >= 0) bar = pinnedBar_;
    else if (lastDrawnBar_ >= 0) bar = lastDrawnBar_;
  }
  return std::clamp(bar, firstVisible_, lastVisible_);
}

// ---- Selection ----------------------------------------------------------------------------------

void CSliderN5::setSelectionOn(bool on) {
  if (selectionOn_ != on) setDirty();
  selectionOn_ = on;
  handlesDirty_ = true;
}

void CSliderN5::layoutSelection() {
  selRect_ = CRect(graph_.left + (selFirst_ - firstVisible_) * barWidth_, graph_.top,
                   graph_.left + (selLast_ - firstVisible_ + 1) * barWidth_, graph_.bottom);
  handlesDirty_ = true;
}

void CSliderN5::fitSelection() {
  if (!selectionOn_) return;
  selFirst_ = std::max(selFirst_, firstVisible_);
  selLast_ = std::min(selLast_, lastVisible_);
  // A difference of 2 means three bars, the least a selection may hold; below that it is switched
  // off and the synth is told.
  if (selLast_ - selFirst_ < 2) {
    selectionOn_ = false;
    post(cmd::kToolOff, -1, 0);
    setDirty();
    return;
  }
  layoutSelection();
  // Both ends travel in one number: bars 3 and 10 with base 0 give 3 * 1024 + 10 = 3082. They can
  // be told apart only while the last index is below 1024.
  post(cmd::kToolRange, phases_ ? 0 : -1, (selFirst_ + base_) * 1024 + (selLast_ + base_));
}

// edge says that the left end is the dragged one; it decides which end gives way when the range is
// too short.
void CSliderN5::setSelection(int a, int b, bool edge, bool report) {
  if (inert_) return;
  int first = std::max(a, firstVisible_);
  int last = std::min(b, lastVisible_);
  // Two bars of slack come before a flip: with a = 10, b = 8 is merely widened below, while b = 7
  // flips.
  if (b + 2 < a) {
    // Dragged past the other edge: the range flips, and the dragged handle with it.
    first = std::max(b, firstVisible_);
    last = std::min(a, lastVisible_);
    if (handle_ == kLeftEdge) handle_ = kRightEdge;
    else if (handle_ == kRightEdge) handle_ = kLeftEdge;
    // The old fixed end is left out of the flipped range: a left end dragged to 10 past a right
    // end at 7 gives 8..10.
    if (edge) first = b + 1;
    else last = a - 1;
  }
  if (last - first + 1 < 3) {
    // The dragged end gives way: a left end at 9 with the right end at 10 becomes 8..10.
    if (edge) first = last - 2;
    else last = first + 2;
  }
  // However it was dragged, three bars of the table stay selected.
  if (first < 0) {
    // Shifting both ends keeps the width: -1..1 becomes 0..2.
    last -= first;
    first = 0;
  }
  if (last > barCount_ - 1) {
    first -= last - (barCount_ - 1);
    last = barCount_ - 1;
  }
  selFirst_ = first;
  selLast_ = last;
  layoutSelection();
  if (report) post(cmd::kToolRange, phases_ ? 0 : -1, (selFirst_ + base_) * 1024 + (selLast_ + base_));
  setDirty();
}

void CSliderN5::computeHandles() {
  const int half = handleSize_ / 2;
  const int midY = (selRect_.top + selRect_.bottom) / 2;
  const int midX = (selRect_.left + selRect_.right) / 2;
  // handleAt returns a position in this list as the handle, so the order must agree with the
  // handle constants.
  const CPoint centres[5] = {{selRect_.left, midY},
                             {selRect_.left, selRect_.top},
                             {midX, selRect_.top},
                             {selRect_.right, selRect_.top},
                             {selRect_.right, midY}};
  for (int h = 0; h < 5; ++h)
    handles_[h] = CRect::ofSize(centres[h].x - half, centres[h].y - half, handleSize_, handleSize_);
  handlesDirty_ = false;
}

CRect CSliderN5::handleRect(int h) {
  // Layout changes only mark the handles dirty; the next reader computes them.
  if (handlesDirty_) computeHandles();
  return handles_[std::clamp(h, 0, 4)];
}

int CSliderN5::handleAt(const CPoint& p) {
  if (handlesDirty_) computeHandles();
  // Handles can overlap on a narrow selection, and then the first in the list wins.
  for (int h = 0; h < 5; ++h)
    if (handles_[h].contains(p)) return h;
  return kNoHandle;
}

// ---- Table --------------------------------------------------------------------------------------

bool CSliderN5::inMask(int bar) const {
  switch (tool_) {
    // The low bits repeat along the bars and the period must not be 0: bits 0011 with period 4
    // pick bars 0, 1, 4, 5 and so on.
    case kToolPattern: return ((patternBits_ >> (bar % patternPeriod_)) & 1u) != 0;
    // Bar 0 belongs to both the odd and the even set.
    case kToolOddBars: return bar % 2 == 1 || bar == 0;
    case kToolEvenBars: return bar % 2 == 0;
    default: return true;
  }
}

float CSliderN5::barHeight(int bar) const { return unit((levels_->levelDb(point(bar)) - kFloorDb) / kRangeDb); }

// -1 marks a table without phases.
float CSliderN5::barPhase(int bar) const { return phases_ ? levels_->phaseAt(point(bar)) : -1.0f; }

float CSliderN5::referenceHeight(int bar) const {
  return unit((reference_->levelDb(point(bar)) - kFloorDb) / kRangeDb);
}

float CSliderN5::referencePhase(int bar) const { return reference_->phaseAt(point(bar)); }

// The inverse of barHeight: height 0.75 writes 0.75 * 108 - 96 = -15 dB.
void CSliderN5::setHeight(int bar, float h) { levels_->setLevelDb(point(bar), unit(h) * kRangeDb + kFloorDb); }

void CSliderN5::setBarPhase(int bar, float x) { levels_->setPhase(point(bar), x); }

void CSliderN5::setDisplayText(int tag, const std::string& text) {
  CControlTw::setDisplayText(tag, text);
  if (inert_ || tag != getTag()) return;
  std::string whole = text;
  // Displays are cut to a parameter's longest display text, and a wave's table is longer:
  // a cut text means the table comes whole from the synth.
  if (static_cast<int>(whole.size()) != levels_->byteLength() && synth_) synth_->getMappedText(tag, whole);
  // Text equal to the present table stops here, so an echo of the control's own edit changes
  // nothing.
  if (static_cast<int>(whole.size()) != levels_->byteLength() || whole == levels_->textString()) return;
  if (levels_->fromText(whole)) {
    textValue = whole;
    setDirty();
  }
}

// ---- Commands -----------------------------------------------------------------------------------

void CSliderN5::post(int code, int a, int b) {
  if (!synth_) return;
  // One pending copy of each command is enough: the synth acts on the newest state.
  RingCommand command;
  command.code = static_cast<uint8_t>(code);
  command.a = a;
  command.b = b;
  synth_->idleRing().removePending(command);
  synth_->postIdleCommand(code, a, b);
}

bool CSliderN5::notify(CView* sender, const char* message) {
  if (message && std::strcmp(message, kMsgTimer) == 0 && timer_ && timer_->isRunning()) {
    post(cmd::kRebuildStep, -1, 0);
    return true;
  }
  return CControlTw::notify(sender, message);
}

// ---- Mouse --------------------------------------------------------------------------------------

CMouseEventResult CSliderN5::onMouseDown(CPoint& where, int buttons) {
  if (inert_ || !listenerTw) return kMouseEventNotHandled;
  if (timer_ && !timer_->isRunning()) timer_->start();
  handle_ = kNoHandle;
  pressPoint_ = where;
  if (selectionOn_) {
    handle_ = handleAt(where);
    // Button and Alt are kept from the press because they choose the kind of handle drag until
    // release; they matter only when a handle was hit.
    rightAtPress_ = (buttons & kRButton) != 0;
    altAtPress_ = (buttons & kAlt) != 0;
  }
  // There is no bar to edit to the right of the last one. Handles are tested first because they
  // can stick out past that edge.
  if (handle_ == kNoHandle && where.x > barsRightEnd_) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  pinnedBar_ = -1;
  pinArmed_ = tool_ == kToolSingle;
  pressed_ = true;
  // Must be done before the table is edited, since dragHandle adds its change to these values.
  if (levels_->pointCount() > 1) reference_->copyFrom(*levels_);
  scrolling_ = handle_ == kNoHandle && (buttons & kRButton) != 0;
  scrollStart_ = firstVisible_;
  lastDrawnBar_ = -1;
  selectionMoved_ = false;
  const CMouseEventResult r = CControlTw::onMouseDown(where, buttons);
  // No move or up event will follow, so the drag state is undone here.
  if (r == kMouseDownEventHandledButDontNeedMovedOrUpEvents) pressed_ = scrolling_ = false;
  return r;
}

CMouseEventResult CSliderN5::onMouseMoved(CPoint& where, int buttons) {
  if (inert_ || !pressed_ || !(buttons & kButtonMask)) return CControlTw::onMouseMoved(where, buttons);
  if (scrolling_) {
    const int visible = lastVisible_ - firstVisible_ + 1;
    // Measured from the press point and scrollStart_, so rounding does not add up over many moves;
    // dragging left brings in higher bars.
    const float n = static_cast<float>(pressPoint_.x - where.x) / static_cast<float>(barWidth_) + 0.25f;
    int first = scrollStart_ + static_cast<int>(n);
    // The selection stays inside the window.
    if (selectionOn_) first = std::max(std::min(selFirst_, first), firstVisible_ + selLast_ - lastVisible_);
    first = std::clamp(first, 0, barCount_ - visible);
    if (first != firstVisible_) {
      // lastVisible_ moves first because it needs the old firstVisible_.
      lastVisible_ += first - firstVisible_;
      firstVisible_ = first;
      const int range = barCount_ - visible;
      // The position goes out as a percentage: first bar 48 of a range of 96 is 50.
      post(cmd::kSliderPosition, range > 0 ? firstVisible_ * 100 / range : 0, -1);
      fitSelection();
      setDirty();
    }
  }
  CPoint limited = where;
  limited.x = std::min(limited.x, barsRightEnd_);
  return CControlTw::onMouseMoved(limited, buttons);
}

CMouseEventResult CSliderN5::onMouseUp(CPoint& where, int buttons) {
  // The range is reported once, at release; the moves before it called setSelection without a
  // report.
  if (selectionMoved_) setSelection(selFirst_, selLast_, handle_ == kLeftEdge, true);
  selectionMoved_ = false;
  pressed_ = false;
  scrolling_ = false;
  pinnedBar_ = -1;
  pinArmed_ = false;
  lastDrawnBar_ = -1;
  return CControlTw::onMouseUp(where, buttons);
}

bool CSliderN5::onStringDrag(const CPoint& where, int buttons) {
  if (inert_ || scrolling_) return false;
  const bool ctrl = (buttons & kControl) != 0;
  const bool changed = handle_ == kNoHandle ? dragFreehand(where, ctrl) : dragHandle(where, ctrl);
  if (changed) textValue = levels_->textString();
  setDirty();
  return changed;
}

// Edge handles move the selection, the others reshape the bars inside it. Each move starts again
// from reference_, so changes do not pile up and dragging back restores the shape.
bool CSliderN5::dragHandle(const CPoint& where, bool ctrl) {
  if (handle_ == kLeftEdge || handle_ == kRightEdge) {
    const bool left = handle_ == kLeftEdge;
    const int at = static_cast<int>(indexAtX(where.x));
    int a = selFirst_, b = selLast_;
    if (left) {
      if (at == selFirst_) return false;
      // Alt moves the far end the opposite way, the right button moves it along: with 10..20 and
      // the left edge dragged to 12, the result is 12..18 or 12..22.
      if (altAtPress_) b += selFirst_ - at;
      else if (rightAtPress_) b += at - selFirst_;
      a = at;
    } else {
      if (at == selLast_) return false;
      if (altAtPress_) a += selLast_ - at;
      else if (rightAtPress_) a += at - selLast_;
      b = at;
    }
    setSelection(a, b, left, false);
    selectionMoved_ = true;
    // Only the selection moved: the table is unchanged, so the synth hears nothing.
    return false;
  }
  const bool phase = ctrl;
  if (phase && !phases_) return false;
  // The reshaping handles sit on the graph's top edge, so the change is measured from there: above
  // it raises bars, below it lowers them.
  const float d = static_cast<float>(graph_.top - where.y) * inverseGraphHeight_;
  const int first = selFirst_, last = selLast_;
  const int count = last - first + 1;
  const float p = std::clamp(indexAtX(where.x) - first + 0.5f, 0.0f, static_cast<float>(count));
  for (int i = first; i <= last; ++i) {
    if (!inMask(i)) continue;
    // Stays 1 for the bump handle with the right button, which moves the bars of the mask by an
    // equal amount.
    float w = 1.0f;
    if (handle_ == kLeftRamp || handle_ == kRightRamp) {
      // The weight is 1 at the handle's own side: four bars under the left ramp get 1, 0.75, 0.5
      // and 0.25.
      const int k = handle_ == kLeftRamp ? last - i : i - first;
      w = static_cast<float>(k + 1) / static_cast<float>(count);
      if (rightAtPress_) {
        const float c = curveExponent_;
        // From 1 upwards the curve sags below the straight ramp, under 1 it bulges above: weight
        // 0.5 becomes 0.0625 at c = 2 and 0.9375 at c = 0.
        w = c >= 1.0f ? std::pow(w, c * c) : 1.0f - std::pow(1.0f - w, (2.0f - c) * (2.0f - c));
      }
    } else if (!rightAtPress_) {
      const float k = static_cast<float>(i - first);
      float t, D;
      // Each side of the pointer has its own width D, so the cosine falls from 1 at the pointer to
      // nearly 0 at both ends of the selection, wherever the peak is. The 0.001 keeps D above zero
      // at the ends.
      if (k >= p - 0.5f) {
        t = k - (p - 0.5f);
        D = count - p + 0.001f;
      } else {
        t = (p - 0.5f) - k;
        D = p + 0.001f;
      }
      t = std::clamp(t, 0.0f, static_cast<float>(count));
      w = std::pow((1.0f + std::cos(static_cast<float>(kPi) * t / D)) * 0.5f, shapeExponent_);
    }
    // Phases wrap where heights are clamped: 0.9 moved up by 0.2 becomes 0.1.
    if (phase) setBarPhase(i, fraction(referencePhase(i) + w * d + 32.0f));
    else setHeight(i, referenceHeight(i) + w * d);
  }
  return true;
}

bool CSliderN5::dragFreehand(const CPoint& where, bool ctrl) {
  const bool phase = ctrl && phases_;
  const float v = unit(static_cast<float>(graph_.bottom - where.y) * inverseGraphHeight_);
  int n = std::clamp(static_cast<int>(indexAtX(where.x) + 0.5f), firstVisible_, lastVisible_);
  if (tool_ == kToolSingle) {
    // The first step after the press fixes the bar, and moving sideways afterwards changes only
    // its value.
    if (pinnedBar_ < 0 && pinArmed_) pinnedBar_ = n;
    if (pinnedBar_ >= 0) n = pinnedBar_;
  }
  // Returning before lastDrawnBar_ changes lets the next bar in the mask join up with the last one
  // really drawn.
  if (!inMask(n)) return false;
  const auto valueOf = [&](int bar) { return phase ? barPhase(bar) : barHeight(bar); };
  const auto setValue = [&](int bar, float x) {
    if (phase) setBarPhase(bar, x);
    else setHeight(bar, x);
  };
  const int m = lastDrawnBar_;
  if (m >= 0 && m != n) {
    // A fast stroke skips bars between two reported points: they follow the line between them.
    const float from = valueOf(m);
    const int step = n > m ? 1 : -1;
    // From bar 2 at 0.2 to bar 6 at 1.0, bars 3, 4 and 5 get 0.4, 0.6 and 0.8. The target bar
    // itself is set after the loop.
    for (int i = m + step; i != n; i += step)
      if (inMask(i)) setValue(i, from + (v - from) * static_cast<float>(i - m) / static_cast<float>(n - m));
  }
  lastDrawnBar_ = n;
  setValue(n, v);
  return true;
}

// ---- Drawing ------------------------------------------------------------------------------------

void CSliderN5::draw(CDrawContext* context) {
  markDrawn();
  if (inert_ || !picture_) return;
  if (timer_ && !timer_->isRunning()) timer_->start();
  drawBars(context);
  if (selectionOn_) drawSelection(context);
  drawAxis(context);
}

void CSliderN5::drawBars(CDrawContext* context) {
  const int column = pictureOffset(kColumn);
  const int filled = pictureOffset(kFilledColumns);
  for (int i = firstVisible_; i <= lastVisible_; ++i) {
    const int x = graph_.left + (i - firstVisible_) * barWidth_;
    const int n = static_cast<int>(barHeight(i) * graphHeight_ + 0.5f);
    const int barTop = graph_.bottom - n;
    const bool selected = selectionOn_ && i >= selFirst_ && i <= selLast_;
    // Columns of the picture: the state plus class 0 or 1, so a selected class 1 bar uses column 3
    // with phases and 5 without.
    const int state = selected ? (phases_ ? 2 : 4) : 0;
    const int cls = phases_ ? waveClass(i) : filterClass(i);
    const int col = (state + cls) * column;
    context->drawBitmap(*picture_, CRect(x, size.top + 2, x + barWidth_, graph_.bottom),
                        CPoint(col, pictureOffset(1)));
    // Drawn over the background piece. The source y follows the bar top, so the picture stays
    // fixed to the control and a taller bar uncovers more of it.
    context->drawBitmap(*picture_, CRect(x, barTop - 2, x + barWidth_, graph_.bottom - 1),
                        CPoint(col + filled, barTop - 2 - size.top));
    if (phases_) {
      const int y = graph_.bottom - static_cast<int>(barPhase(i) * graphHeight_ + 0.5f);
      frameRect(context, CRect(x, y, x + barWidth_, y + 2), kPhaseColor);
    }
  }
}

void CSliderN5::drawSelection(CDrawContext* context) {
  if (handlesDirty_) computeHandles();
  frameRect(context, selRect_, kSelectionColor);
  context->setAntialias(true);
  context->setLineWidth(1);
  context->setFrameColor(kSelectionColor);
  for (int h = 0; h < 5; ++h) {
    if (h == kBump) context->drawEllipse(handles_[h], kDrawStroked);
    else frameRect(context, handles_[h], kSelectionColor);
  }
}

void CSliderN5::drawAxis(CDrawContext* context) {
  const int step = phases_ ? 8 : 12;
  // With phases labels count from 1, otherwise from bar 60 as zero, so bar 48 reads -12.
  const auto label = [&](int bar) { return phases_ ? bar + 1 : bar - 60; };
  const auto text = [&](int bar) {
    char s[16];
    std::snprintf(s, sizeof s, "%d", label(bar));
    return std::string(s);
  };
  context->setFont(font);
  context->setFontColor(kWhiteCColor);
  const int top = size.top, bottom = graph_.top;
  const std::string leftText = text(firstVisible_), rightText = text(lastVisible_);
  const CRect leftRect(graph_.left, top, graph_.left + context->getStringWidth(leftText), bottom);
  const CRect rightRect(barsRightEnd_ + 1 - context->getStringWidth(rightText), top, barsRightEnd_ + 1, bottom);
  context->drawString(leftText, leftRect, kLeftText);
  context->drawString(rightText, rightRect, kRightText);
  for (int i = firstVisible_ + 1; i < lastVisible_; ++i) {
    const int l = label(i);
    // The remainder of a negative label can be negative, hence the added step: -12 gives 0 and is
    // drawn, -5 gives 7 and is skipped.
    if (((l % step) + step) % step != 0) continue;
    const std::string t = text(i);
    const int w = context->getStringWidth(t);
    const int centre = graph_.left + (i - firstVisible_) * barWidth_ + barWidth_ / 2;
    const CRect r(centre - w / 2, top, centre - w / 2 + w, bottom);
    // Clear of the end labels by a space's width.
    if (r.left < leftRect.right + 4 || r.right > rightRect.left - 4) continue;
    context->drawString(t, r, kCenterText);
  }
}
