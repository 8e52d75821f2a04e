/*
 * Default behaviour of a view: input goes unanswered, and geometry is worked out by walking the
 * parent chain. Changes to size or visibility both invalidate the area in the frame and set the
 * dirty mark. Without a frame at the top of the chain, invalidating does nothing.
 */
#include "platform/gui/CView.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

const char* const kMsgTimer = "timer fired";

CView::CView(const CRect& r) : size(r) {}

CView::~CView() = default;

void CView::forget() {
  // The count starts at 1 for the creator, and addView takes that reference over. After the last
  // forget the pointer is dead.
  if (--refCount == 0) delete this;
}

void CView::draw(CDrawContext*) { dirtyFlag = false; }
CMouseEventResult CView::onMouseDown(CPoint&, int) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseUp(CPoint&, int) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseMoved(CPoint&, int) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseEntered(CPoint&, int) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseExited(CPoint&, int) { return kMouseEventNotHandled; }
bool CView::onWheel(const CPoint&, float, int) { return false; }
int CView::onKeyDown(VstKeyCode&) { return -1; }
int CView::onKeyUp(VstKeyCode&) { return -1; }
bool CView::notify(CView*, const char*) { return false; }

void CView::setViewSize(const CRect& r) {
  if (r == size) return;
  // Called on both sides of the change, so the area left behind is repainted as well as the new
  // one.
  invalid();
  size = r;
  invalid();
  setDirty();
}

CRect CView::getFrameRect() const {
  CRect r = size;
  // The view's own size is already in parent coordinates, so adding starts at the parent: a view
  // at 10,5 in a container at 100,50 gives 110,55.
  for (const CViewContainer* p = parent; p; p = p->getParentView()) {
    r = r.offset(p->getViewSize().left, p->getViewSize().top);
  }
  return r;
}

CPoint CView::frameToLocal(const CPoint& pt) const {
  CPoint p = pt;
  for (const CViewContainer* c = parent; c; c = c->getParentView()) {
    p = p.offset(-c->getViewSize().left, -c->getViewSize().top);
  }
  return p;
}

void CView::setVisible(bool v) {
  if (v == visible) return;
  visible = v;
  // Needed when hiding: collectDirty reports no rectangle for an invisible view, so the mark alone
  // would leave its old pixels on screen.
  invalid();
  setDirty();
}

void CView::invalid() {
  if (CFrame* f = getFrame()) f->invalidRect(getFrameRect());
}

CFrame* CView::getFrame() const {
  const CView* v = this;
  while (v->parent) v = v->parent;
  return v->isContainer() ? static_cast<const CViewContainer*>(v)->asFrame() : nullptr;
}
