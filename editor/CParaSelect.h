#pragma once
// Shows which host-map entry its value names: "-" for none, else that entry's host name.
#include "editor/CControlTw.h"

class Synth;

class CParaSelect : public CControlTw {
 public:
  CParaSelect(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth);

  // The text for a model value (exposed for tests).
  std::string textFor(float v) const;
  void draw(CDrawContext* context) override;

 private:
  Synth* synth;
};
