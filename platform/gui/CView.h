#pragma once
// The base of everything in the view tree. A view's rectangle is in its parent's
// coordinates; mouse points arrive in the same coordinates. Views are reference counted:
// a container holds one reference to each child.
#include <string>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CRect.h"
#include "platform/vst/AEffect.h"

class CViewContainer;
class CFrame;

// Mouse button and modifier bits as the controls receive them.
enum CButtonState : int {
  kLButton = 2,
  kRButton = 8,
  kShift = 16,
  kControl = 32,
  kAlt = 64,
  kDoubleClick = 1024,
};
constexpr int kButtonMask = kLButton | kRButton;

enum CMouseEventResult {
  kMouseEventNotHandled = 0,
  kMouseEventHandled = 1,
  // Handled, and the view wants no moved or up events for this press.
  kMouseDownEventHandledButDontNeedMovedOrUpEvents = 2,
};

// Message a timer sends to its view's notify.
extern const char* const kMsgTimer;

class CView {
 public:
  explicit CView(const CRect& size);
  virtual ~CView();
  CView(const CView&) = delete;
  CView& operator=(const CView&) = delete;

  void remember() { ++refCount; }
  // Drops a reference; the last one deletes the view.
  void forget();
  int getNbReference() const { return refCount; }

  virtual void draw(CDrawContext* context);
  virtual CMouseEventResult onMouseDown(CPoint& where, int buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, int buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, int buttons);
  virtual CMouseEventResult onMouseEntered(CPoint& where, int buttons);
  virtual CMouseEventResult onMouseExited(CPoint& where, int buttons);
  virtual bool onWheel(const CPoint& where, float distance, int buttons);
  // Answers 1 when the key was used, -1 otherwise.
  virtual int onKeyDown(VstKeyCode& key);
  virtual int onKeyUp(VstKeyCode& key);
  // Timers and other senders; answers whether the message was understood.
  virtual bool notify(CView* sender, const char* message);
  virtual bool isContainer() const { return false; }

  virtual void setViewSize(const CRect& r);
  const CRect& getViewSize() const { return size; }
  // The rectangle in the frame's coordinates.
  CRect getFrameRect() const;
  CPoint frameToLocal(const CPoint& p) const;

  void setVisible(bool v);
  bool isVisible() const { return visible; }
  void setMouseEnabled(bool on) { mouseEnabled = on; }
  bool getMouseEnabled() const { return mouseEnabled; }

  // Marks the view for the next redraw of the frame's idle.
  virtual void setDirty(bool dirty = true) { dirtyFlag = dirty; }
  bool isDirty() const { return dirtyFlag; }
  // Asks the window to repaint the view at once (on the next paint).
  void invalid();

  CViewContainer* getParentView() const { return parent; }
  CFrame* getFrame() const;
  // Whether the chain of parents reaches a frame.
  bool isAttached() const { return getFrame() != nullptr; }

 protected:
  friend class CViewContainer;
  CRect size;
  CViewContainer* parent = nullptr;
  bool visible = true;
  bool mouseEnabled = true;
  bool dirtyFlag = true;

 private:
  int refCount = 1;
};
