#include "editor/CFileDialog4Tw.h"

#include <cstring>

#include "platform/gui/CDrawContext.h"
#include "shell/Synth.h"

CFileDialog4Tw::CFileDialog4Tw(const CRect& size, CControlListenerTw* listener, int tag, Synth* synth,
                               const CBitmapRef& picture)
    : CControlTw(size, listener, tag), synth(synth), picture(picture), fileDialog(std::make_unique<FileDialog_c>(synth)) {
  customMouse = true;
  showsText = true;
}

void CFileDialog4Tw::setAltCommand(int code, int a, int b) {
  altCode = code;
  altA = a;
  altB = b;
}

CMouseEventResult CFileDialog4Tw::onMouseDown(CPoint&, int buttons) {
  pressed = true;
  setDirty();
  if (altCode >= 0 && (buttons & kAlt) && (buttons & kShift) && synth) {
    synth->handleCommand(altCode, altA, altB, nullptr);
    timer = std::make_unique<CVTimer>(this, kPressedMs, false);
    timer->start();
  } else {
    // The path goes on as data (the platform runs its dialog without a shell).
    const PathName_c chosen = fileDialog->run();
    if (!chosen.text().empty()) {
      textValue = chosen.text();
      notifyListener();
    }
    pressed = false;
  }
  setDirty();
  redrawIfDirty();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CFileDialog4Tw::draw(CDrawContext* context) {
  markDrawn();
  if (picture) context->drawBitmap(*picture, size, CPoint(0, pressed ? size.height() : 0));
}

bool CFileDialog4Tw::notify(CView* sender, const char* message) {
  if (!message || std::strcmp(message, kMsgTimer) != 0 || !timer) return CControlTw::notify(sender, message);
  timer.reset();
  pressed = false;
  setDirty();
  return true;
}
