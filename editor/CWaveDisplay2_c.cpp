/*
 * Draws one cycle of a wave as a connected line with one point per pixel column. columns() reads
 * the bound values, walks the sample array at two rates for the symmetry and rotates the x
 * positions for the phase. draw() hands those points to drawWave, first for the shadow if one is
 * set and then for the line itself. A value change marks the view dirty, so the points are
 * computed afresh at the next draw.
 */
#include "editor/CWaveDisplay2_c.h"

#include <algorithm>
#include <cmath>

#include "shell/Synth.h"

CWaveDisplay2_c::CWaveDisplay2_c(const CRect& size, CControlListenerTw* listener, int tag, int secondTag,
                                 WaveSource source, int sampleCount, const CColor& waveColor, Synth* synth,
                                 int commandA, int commandB)
    : CControlTw(size, listener, tag, secondTag >= 0 ? 2 : 1),
      source_(std::move(source)),
      sampleCount_(sampleCount),
      waveColor_(waveColor),
      halfHeight_(static_cast<float>(size.bottom - size.top) * 0.5f),
      phaseBinding_(secondTag >= 0),
      synth_(synth),
      commandA_(commandA),
      commandB_(commandB) {
  if (phaseBinding_) setBindingTag(secondTag, 1);
}

CWaveDisplay2_c::~CWaveDisplay2_c() = default;

// ---- Values: a symmetry or phase change redraws the line ------------------------------------

void CWaveDisplay2_c::setValue(float v) {
  CControlTw::setValue(v);
  setDirty();
}

void CWaveDisplay2_c::setValueForTag(int tag, float value) {
  CControlTw::setValueForTag(tag, value);
  setDirty();
}

// ---- The line ---------------------------------------------------------------------------------

std::vector<CWaveDisplay2_c::Column> CWaveDisplay2_c::columns(int* shiftOut) const {
  std::vector<Column> out;
  const float* wave = source_ ? source_() : nullptr;
  const int W = size.width();
  const int N = sampleCount_;
  if (!wave || N <= 0 || W <= 0) return out;
  const double m0 = getModelValue(0);
  const double m1 = phaseBinding_ ? getModelValue(1) : 0.0;
  const double spp = static_cast<double>(N) / W * 0.99999;
  // k / 2 is the share of the width given to the first half of the cycle: m0 = 0.5 gives k = 1 and
  // equal halves, m0 = 0 gives k = 0.05 and 2.5 percent. Staying off 0 and 2 keeps both rates
  // below finite.
  const double k = m0 * 1.9 + 0.05;
  // s is the place of the phase across the warped width; both branches meet at k / 2 for m1 = 0.5.
  // With W = 200, k = 1 and m1 = 0.25, s is 0.25 and the shift 150. m1 = 0 gives a shift of 200,
  // which the modulo below turns into 0.
  const double s = m1 < 0.5 ? m1 * k : (2.0 - k) * (m1 - 0.5) + k * 0.5;
  const int shift = static_cast<int>((1.0 - s) * W);
  if (shiftOut) *shiftOut = shift;
  const double mid = N * 0.5;
  const double firstRate = spp / k, secondRate = spp / (2.0 - k);
  // The integral of the array as a step function (sample i holds from i to i + 1) up to p;
  // the span ends only grow, so a running sum keeps it cheap.
  double sumBefore = 0.0;
  int summed = 0;
  auto integralFast = [&](double p) {
    // The clamp and the test on whole keep reads inside the array even if rounding carries p to N
    // or past it.
    const double top = std::clamp(p, 0.0, static_cast<double>(N));
    const int whole = static_cast<int>(top);
    while (summed < whole) sumBefore += wave[summed++];
    return sumBefore + (whole < N ? wave[whole] * (top - whole) : 0.0);
  };
  const double c = size.top + halfHeight_;
  out.reserve(static_cast<size_t>(W));
  double p = 0.0;
  double atP = 0.0;
  for (int j = 0; j < W; ++j) {
    double end;
    if (p < mid) {
      end = p + firstRate;
      if (end > mid) {
        // This column straddles the middle, so its remainder runs at the second rate. With rates 4
        // and 2 and p one sample short of mid, used is 0.25 and the other 0.75 advances 1.5
        // samples past mid.
        const double used = (mid - p) / firstRate;
        end = mid + (1.0 - used) * secondRate;
      }
    } else {
      end = p + secondRate;
    }
    const double atEnd = integralFast(end);
    const double span = end - p;
    // The column shows the mean of the samples it spans, so a narrow peak between two columns
    // still counts.
    const double value = span > 0.0 ? (atEnd - atP) / span : wave[std::min(static_cast<int>(p), N - 1)];
    const int y = static_cast<int>(c - value * halfHeight_);
    out.push_back({size.left + (j + shift) % W, y});
    p = end;
    atP = atEnd;
  }
  return out;
}

void CWaveDisplay2_c::drawWave(CDrawContext* context, const std::vector<Column>& cols, int shift) {
  const int W = size.width();
  const int centre = size.top + size.height() / 2;
  for (size_t j = 1; j < cols.size(); ++j) {
    const Column& a = cols[j - 1];
    const Column& b = cols[j];
    if (b.x < a.x) {
      // Wrapped from the right edge to the left: down the old column to the mean, on from it.
      const int mean = (a.y + b.y) / 2;
      context->drawLine(CPoint(a.x, a.y), CPoint(a.x, mean));
      context->drawLine(CPoint(b.x, mean), CPoint(b.x, b.y));
    } else {
      context->drawLine(CPoint(a.x, a.y), CPoint(b.x, b.y));
    }
  }
  if (cols.empty()) return;
  // Here the line wraps inside the view: the last point lies at offset shift - 1 and the first at
  // shift, so they are neighbours and get joined. At shift 0 or W they lie at opposite edges, and
  // each is led to the centre line instead.
  if (shift >= 1 && shift <= W - 1) {
    context->drawLine(CPoint(cols.back().x, cols.back().y), CPoint(cols.front().x, cols.front().y));
  } else if (phaseBinding_) {
    context->drawLine(CPoint(cols.back().x, cols.back().y), CPoint(cols.back().x, centre));
    context->drawLine(CPoint(cols.front().x, centre), CPoint(cols.front().x, cols.front().y));
  }
}

void CWaveDisplay2_c::draw(CDrawContext* context) {
  markDrawn();
  if (phaseBinding_) {
    // One row of whole pixels, filled: the same row on every back end.
    const int centre = size.top + size.height() / 2;
    context->setFillColor(kCentreLineColor);
    context->drawRect(CRect(size.left, centre, size.right, centre + 1), kDrawFilled);
  }
  int shift = 0;
  const std::vector<Column> cols = columns(&shift);
  if (cols.empty()) return;
  context->setAntialias(true);
  if (shadow_ > 1) {
    context->setLineWidth(3);
    context->setFrameColor(kShadowColor);
    drawWave(context, cols, shift);
  }
  context->setLineWidth(1);
  context->setFrameColor(waveColor_);
  drawWave(context, cols, shift);
}

// ---- Click ------------------------------------------------------------------------------------

CMouseEventResult CWaveDisplay2_c::onMouseDown(CPoint&, int) {
  if (synth_ && commandCode_ >= 0) synth_->postIdleCommand(commandCode_, commandA_, commandB_);
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
