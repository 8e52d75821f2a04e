/*
 * Connects the view tree to its platform window: mouse and key events are routed to views, and
 * dirty areas go back to the window as invalid rectangles. A modal view takes input ahead of the
 * rest, and a view that handled a press captures the mouse until release. Views that close are
 * only queued by closeModal; reapClosed removes them once a handler has returned or on idle.
 * forgetView clears the frame's raw pointers to views that leave the tree.
 */
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/CMessageBoxView.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CValueEntry.h"
#include "platform/gui/CVTimer.h"
#include "platform/os/Clock.h"
#include "platform/os/Sleep.h"
#include "platform/vst/AEffGUIEditor.h"

CFrame::CFrame(const CRect& r, AEffGUIEditor* editor) : CViewContainer(r), editor(editor) {}

CFrame::~CFrame() {
  // Children go first, while the timers they stop can still find the frame.
  removeAll(true);
  for (CVTimer* t : std::vector<CVTimer*>(timers)) t->stop();
  // The window must not call back into a frame that is being destroyed.
  if (window) window->setListener(nullptr);
}

void CFrame::setPlatformWindow(std::unique_ptr<PlatformWindow> w) {
  if (window) window->setListener(nullptr);
  window = std::move(w);
  windowClosed = false;
  if (window) {
    window->setListener(this);
    window->invalidRect(CRect(0, 0, size.width(), size.height()));
  }
}

bool CFrame::setSize(int width, int height) {
  // The window goes first: when it refuses, the frame keeps its old size.
  if (window && !window->setSize(width, height)) return false;
  size = CRect(size.left, size.top, size.left + width, size.top + height);
  invalidRect(CRect(0, 0, width, height));
  return true;
}

void CFrame::invalidRect(const CRect& r) {
  if (window) window->invalidRect(r);
}

void CFrame::idle() {
  const uint32_t now = plat::timeMs();
  // Walks a copy, since a timer's message may add or remove timers.
  for (CVTimer* t : std::vector<CVTimer*>(timers)) {
    // A timer stopped by another's message is skipped.
    if (std::find(timers.begin(), timers.end(), t) != timers.end()) t->poll(now);
  }
  std::vector<CRect> dirty;
  if (isDirty()) {
    dirty.push_back(CRect(0, 0, size.width(), size.height()));
    dirtyFlag = false;
  }
  // Closed views leave before dirty areas are collected and the window paints, so neither step
  // meets them.
  reapClosed();
  collectDirty(dirty);
  for (const CRect& r : dirty) invalidRect(r);
  if (window) window->idle();
}

void CFrame::beginEdit(int tag) {
  ++editDepth;
  if (editor && tag >= 0) editor->beginEdit(tag);
}

void CFrame::endEdit(int tag) {
  if (editDepth > 0) --editDepth;
  if (editor && tag >= 0) editor->endEdit(tag);
}

void CFrame::setModalView(CView* view) {
  if (modal == view) return;
  modal = view;
  if (view) {
    // A drag interrupted by a modal view gets its mouse-up here, so that a knob in mid-edit still
    // reaches endEdit.
    if (capture && capture != view) {
      CPoint p(0, 0);
      capture->onMouseUp(p, 0);
    }
    capture = nullptr;
  }
}

void CFrame::closeModal(CView* view) {
  if (modal == view) modal = nullptr;
  if (capture == view) capture = nullptr;
  if (hover == view) hover = nullptr;
  view->setVisible(false);
  // Queued rather than removed, since the call may come from the view's own handler. The search
  // keeps a view closed twice from being queued twice.
  if (std::find(closing.begin(), closing.end(), view) == closing.end()) closing.push_back(view);
}

void CFrame::reapClosed() {
  while (!closing.empty()) {
    CView* v = closing.back();
    // Taken off the list before removal, so a nested call cannot remove the same view again.
    closing.pop_back();
    if (CViewContainer* p = v->getParentView()) p->removeView(v, true);
  }
}

void CFrame::popupMenu(COptionMenu& menu, const CPoint& where) {
  if (menuPopup) {
    menuPopup(menu, where);
    return;
  }
  auto* popup = new CMenuPopupView(menu, where, CRect(0, 0, size.width(), size.height()));
  addView(popup);
  setModalView(popup);
}

void CFrame::askValue(const std::string& initialText, ValueEntryDone done) {
  auto* entry = new CValueEntry(CRect(0, 0, size.width(), size.height()), initialText, std::move(done));
  addView(entry);
  setModalView(entry);
}

bool CFrame::runMessageBox(const plat::MessageBoxRequest& request, int& answer) {
  // This answer stands when the box cannot be shown or goes away without a choice.
  answer = request.kind == plat::BoxKind::YesNo ? plat::kAnswerNo : plat::kAnswerOk;
  // One box at a time: a request made while another box is running returns false at once.
  if (!window || windowClosed || runningBox) return false;
  runningBox = true;
  bool done = false;
  int result = answer;
  // A view that was modal (a pop-up menu whose choice asks) takes the input again afterwards.
  CView* before = modal;
  // The reference keeps the earlier modal view usable after the loop, during which it may be
  // closed and reaped.
  if (before) before->remember();
  auto* box = new CMessageBoxView(CRect(0, 0, size.width(), size.height()), request, [&done, &result](int a) {
    done = true;
    result = a;
  });
  addView(box);
  setModalView(box);
  invalidRect(CRect(0, 0, size.width(), size.height()));
  // Blocks the caller until an answer comes or the window goes. modalLoopStep, when set, replaces
  // the idle and sleep turn.
  while (!done && !windowClosed && window) {
    if (modalLoopStep) {
      modalLoopStep();
    } else {
      idle();
      plat::sleepMs(10);
    }
  }
  // The box's callback writes to locals of this call, so an unanswered box is closed and reaped
  // before returning.
  if (!done && box->isAttached()) closeModal(box);
  reapClosed();
  if (before) {
    // Only a view still in the tree and not hidden by closeModal in the meantime becomes modal
    // again.
    if (contains(this, before) && before->isVisible()) setModalView(before);
    before->forget();
  }
  invalidRect(CRect(0, 0, size.width(), size.height()));
  runningBox = false;
  if (done) answer = result;
  return done;
}

void CFrame::platformPaint(CDrawContext* context, const CRect& update) {
  // Puts the frame's own corner at the window's 0, 0: with size.left 10 the origin is -10, so x 10
  // lands on pixel 0.
  context->setOrigin({-size.left, -size.top});
  drawRect(context, update);
}

bool CFrame::contains(const CView* ancestor, const CView* view) {
  for (const CView* v = view; v; v = v->getParentView()) {
    if (v == ancestor) return true;
  }
  return false;
}

CView* CFrame::hitView(const CPoint& where) const {
  // A modal view is hit wherever the pointer is, even outside its bounds.
  if (modal) {
    return modal;
  }
  const CPoint p = where.offset(size.left, size.top);
  return viewAt(p);
}

void CFrame::platformMouseDown(const CPoint& where, int buttons) {
  const plat::DialogOwnerScope owner(dialogOwner);
  const uint32_t now = plat::timeMs();
  const int button = buttons & kButtonMask;
  if (button && button == lastPressButton && plat::msDiff(now, lastPressTime) < static_cast<int32_t>(kDoubleClickMs) &&
      std::abs(where.x - lastPressPoint.x) <= 4 && std::abs(where.y - lastPressPoint.y) <= 4) {
    buttons |= kDoubleClick;
    lastPressButton = 0;  // a third press starts over
  } else {
    lastPressButton = button;
    lastPressTime = now;
    lastPressPoint = where;
  }
  // A capture still held at a new press is finished first, so the old gesture gets its end before
  // another begins.
  if (capture) {
    CPoint p = capture->frameToLocal(where);
    capture->onMouseUp(p, buttons);
    capture = nullptr;
  }
  CView* v = hitView(where);
  if (!v) return;
  CPoint p = v->frameToLocal(where);
  // Only kMouseEventHandled leads to capture; a knob's Ctrl-click answers otherwise and gets no
  // moves or release.
  const CMouseEventResult r = v->onMouseDown(p, buttons);
  // The view may have been removed during its own handler.
  if (r == kMouseEventHandled && v->isAttached() && v->isVisible()) capture = v;
  reapClosed();
}

void CFrame::platformMouseUp(const CPoint& where, int buttons) {
  const plat::DialogOwnerScope owner(dialogOwner);
  CView* v = capture;
  // Cleared before the handler runs: if that opens a modal view, setModalView finds no capture and
  // sends no second mouse-up.
  capture = nullptr;
  if (!v) return;
  CPoint p = v->frameToLocal(where);
  v->onMouseUp(p, buttons);
  reapClosed();
}

void CFrame::platformMouseMoved(const CPoint& where, int buttons) {
  // During a capture hover stays as it was; the first move after release brings it up to date.
  if (capture) {
    CPoint p = capture->frameToLocal(where);
    capture->onMouseMoved(p, buttons);
    return;
  }
  CView* v = hitView(where);
  if (v != hover) {
    if (hover) {
      CPoint p = hover->frameToLocal(where);
      hover->onMouseExited(p, buttons);
    }
    hover = v;
    if (v) {
      CPoint p = v->frameToLocal(where);
      v->onMouseEntered(p, buttons);
    }
  }
  // Read again, because the view may have been removed while being entered, and forgetView then
  // cleared hover.
  if (hover) {
    CPoint p = hover->frameToLocal(where);
    hover->onMouseMoved(p, buttons);
  }
  reapClosed();
}

void CFrame::platformMouseExited() {
  if (hover && !capture) {
    CPoint p(-1, -1);
    hover->onMouseExited(p, 0);
    hover = nullptr;
  }
}

bool CFrame::platformWheel(const CPoint& where, float distance, int buttons) {
  const plat::DialogOwnerScope owner(dialogOwner);
  // Offers the wheel to the hit view, then to its parents until one uses it. The climb stops
  // before the frame and does not pass a modal view.
  for (CView* v = hitView(where); v; v = v->getParentView()) {
    if (v == this) break;
    if (v->onWheel(v->frameToLocal(where), distance, buttons)) return true;
    if (v == modal) break;
  }
  return false;
}

bool CFrame::platformKeyDown(VstKeyCode& key) {
  const plat::DialogOwnerScope owner(dialogOwner);
  bool used = false;
  // While a modal view is open the focus view gets no key-down, not even one the modal view leaves
  // unused.
  if (modal) used = modal->onKeyDown(key) == 1;
  else if (focus) used = focus->onKeyDown(key) == 1;
  reapClosed();
  return used;
}

bool CFrame::platformKeyUp(VstKeyCode& key) {
  if (modal) return modal->onKeyUp(key) == 1;
  if (focus && focus->onKeyUp(key) == 1) return true;
  return false;
}

// Only sets a flag, which ends a running message box loop; setPlatformWindow resets it.
void CFrame::platformClosed() { windowClosed = true; }

void CFrame::addTimer(CVTimer* t) {
  if (std::find(timers.begin(), timers.end(), t) == timers.end()) timers.push_back(t);
}

void CFrame::removeTimer(CVTimer* t) { timers.erase(std::remove(timers.begin(), timers.end(), t), timers.end()); }

void CFrame::forgetView(CView* view) {
  // contains also matches descendants, so removing a container drops pointers to views inside it.
  // A null pointer matches nothing.
  if (contains(view, capture)) capture = nullptr;
  if (contains(view, hover)) hover = nullptr;
  if (contains(view, focus)) focus = nullptr;
  if (contains(view, modal)) modal = nullptr;
  // Timers of views that leave the tree stop: their frame is gone for them.
  for (CVTimer* t : std::vector<CVTimer*>(timers)) {
    if (contains(view, t->target)) t->stop();
  }
}
