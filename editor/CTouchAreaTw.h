#pragma once
// Command buttons: each press pushes one command into the synth's idle ring, however long the
// button is held; the touch area lights for 500 ms, the on/off touch button works only while
// its value is on and flashes for 375 ms.
#include "editor/CControlTw.h"
#include "platform/gui/CBitmap.h"

class Synth;

struct TouchCommand {
  int32_t code = 0;
  int32_t a = 0;
  int32_t b = 0;
};

class CTouchAreaTw : public CControlTw {
 public:
  static constexpr uint32_t kPressedMs = 500;
  CTouchAreaTw(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CBitmapRef& picture,
               const TouchCommand& command);

  void setShowDisplayText(bool on) { showDisplayText = on; showsText = on; }
  bool isPending() const { return pending; }
  bool isPressedLook() const { return pressedLook; }
  const TouchCommand& getCommand() const { return command; }
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  bool onWheel(const CPoint& where, float distance, int buttons) override;
  bool notify(CView* sender, const char* message) override;

 private:
  Synth* synth;
  CBitmapRef picture;
  TouchCommand command;
  bool pressedLook = false;
  bool pending = false;
  bool showDisplayText = false;
  std::unique_ptr<CVTimer> timer;
};

class CTouchOnOff : public CControlTw {
 public:
  static constexpr uint32_t kFlashMs = 375;
  CTouchOnOff(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth, const CBitmapRef& picture,
              const TouchCommand& command);

  bool isPressed() const { return pressed; }
  bool isFlashing() const { return flashing; }
  int frameIndex() const;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;
  bool notify(CView* sender, const char* message) override;

 private:
  Synth* synth;
  CBitmapRef picture;
  TouchCommand command;
  bool pressed = false;
  bool flashing = false;
  std::unique_ptr<CVTimer> timer;
};
