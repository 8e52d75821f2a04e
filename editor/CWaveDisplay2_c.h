#pragma once
// One cycle of a waveform the synth holds as a float array, warped by a symmetry value and
// turned by a phase value read from its bindings, so that it shows the shape an oscillator
// plays. The source is asked for the current array at every draw, so the display follows the
// latest wave. A click posts command 145 (show or hide the level editor) to the synth.
#include <functional>
#include <vector>

#include "editor/CControlTw.h"
#include "framework/CommandCodes.h"

class Synth;

class CWaveDisplay2_c : public CControlTw {
 public:
  static constexpr CColor kShadowColor{66, 88, 99, 255};
  static constexpr CColor kCentreLineColor{88, 92, 93, 255};

  // The current array, or null while there is none.
  using WaveSource = std::function<const float*()>;

  // secondTag >= 0: binding 1 is the phase value on that tag, and the centre line is drawn.
  // sampleCount: samples in one cycle. A click sends {145, commandA, commandB} (nothing
  // without a synth).
  CWaveDisplay2_c(const CRect& size, CControlListenerTw* listener, int tag, int secondTag, WaveSource source,
                  int sampleCount, const CColor& waveColor, Synth* synth, int commandA, int commandB);
  ~CWaveDisplay2_c() override;

  // A value above 1 draws a 3-pixel shadow under the line.
  void setShadow(int shadow) { shadow_ = shadow; }
  bool hasPhaseBinding() const { return phaseBinding_; }
  const CColor& waveColor() const { return waveColor_; }

  // The y of every column (window pixels, x = left + (j + shift) mod width) and the shift,
  // as the line is drawn; empty without a wave.
  struct Column {
    int x;
    int y;
  };
  std::vector<Column> columns(int* shift = nullptr) const;

  // ---- Toolkit and base control ----
  void setValue(float v) override;
  void setValueForTag(int tag, float value) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 private:
  void drawWave(CDrawContext* context, const std::vector<Column>& cols, int shift);

  WaveSource source_;
  int sampleCount_;
  CColor waveColor_;
  int shadow_ = 0;
  float halfHeight_;
  bool phaseBinding_;
  Synth* synth_;
  int commandCode_ = cmd::kToggleEditor;
  int commandA_;
  int commandB_;
};
