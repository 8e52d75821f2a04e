/*
 * Owns an ordered list of children, where a later child lies on top: drawing runs forwards and hit
 * testing backwards. Drawing narrows the clip and shifts the origin on the way down, then restores
 * both. Adding and removing keep the list, the parent pointer and the reference count in step.
 */
#include "platform/gui/CViewContainer.h"

#include <algorithm>

#include "platform/gui/CFrame.h"

CViewContainer::CViewContainer(const CRect& r) : CView(r) {}

// Derived parts are gone by now, so onChildRemoved and asFrame resolve to this class's versions. A
// subclass that needs its own must empty itself in its own destructor.
CViewContainer::~CViewContainer() { removeAll(true); }

bool CViewContainer::addView(CView* view) {
  if (!view || view == this) return false;
  if (view->parent) {
    // The old container drops its reference on removal; this extra one keeps the view alive and
    // becomes ours. Adding a view again to the same container moves it to the top.
    view->remember();
    view->parent->removeView(view, true);
  }
  children.push_back(view);
  view->parent = this;
  view->setDirty();
  view->invalid();
  return true;
}

bool CViewContainer::removeView(CView* view, bool forget) {
  auto it = std::find(children.begin(), children.end(), view);
  if (it == children.end()) return false;
  // Must come before parent is cleared, since both the frame and the frame rectangle are found
  // through it.
  view->invalid();
  // The frame drops its mouse capture, hover and focus for anything that leaves the tree.
  for (CViewContainer* c = this; c; c = c->getParentView()) {
    if (CFrame* f = c->asFrame()) f->forgetView(view);
  }
  children.erase(it);
  view->parent = nullptr;
  onChildRemoved(view);
  // Last use of the view, as this may delete it.
  if (forget) view->forget();
  return true;
}

void CViewContainer::removeAll(bool forget) {
  while (!children.empty()) removeView(children.back(), forget);
}

bool CViewContainer::isChild(const CView* view) const {
  return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(int index) const {
  return index >= 0 && index < getNbViews() ? children[static_cast<size_t>(index)] : nullptr;
}

void CViewContainer::setBackground(const CBitmapRef& bitmap) {
  background = bitmap;
  setDirty();
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, CRect(0, 0, size.width(), size.height())); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& update) {
  const CPoint saveOrigin = context->getOrigin();
  const CRect saveClip = context->getClipRect();
  const CPoint origin = saveOrigin.offset(size.left, size.top);
  // The update rectangle is in this container's coordinates, while clips are in the context's,
  // hence the offset by origin below.
  const CRect mine = CRect(0, 0, size.width(), size.height()).intersect(update);
  context->setClipRect(saveClip.intersect(mine.offset(origin.x, origin.y)));
  if (!context->getClipRect().isEmpty()) {
    context->setOrigin(origin);
    if (hasBackgroundColor) {
      context->setFillColor(backgroundColor);
      context->drawRect(CRect(0, 0, size.width(), size.height()), kDrawFilled);
    }
    if (background) context->drawBitmap(*background, CRect(0, 0, background->getWidth(), background->getHeight()));
    for (CView* child : children) {
      if (!child->isVisible()) continue;
      const CRect r = child->getViewSize().intersect(mine);
      if (r.isEmpty()) continue;
      // Starts from saveClip, not the previous child's clip, so siblings do not narrow each other.
      // A nested container gets the rectangle in its own coordinates: r.left 30 in a child at 20
      // becomes 10. Other views draw with this container's origin, which their size is relative
      // to.
      context->setClipRect(saveClip.intersect(r.offset(origin.x, origin.y)));
      if (child->isContainer()) {
        // The child draws in its own coordinates.
        static_cast<CViewContainer*>(child)->drawRect(context, r.offset(-child->getViewSize().left, -child->getViewSize().top));
      } else {
        child->draw(context);
      }
      child->setDirty(false);
    }
  }
  context->setOrigin(saveOrigin);
  context->setClipRect(saveClip);
  dirtyFlag = false;
}

CView* CViewContainer::viewAt(const CPoint& where) const {
  const CPoint local = where.offset(-size.left, -size.top);
  // Backwards, so the child drawn last is hit first.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    CView* v = *it;
    if (!v->isVisible() || !v->getViewSize().contains(local)) continue;
    if (v->isContainer()) {
      if (CView* inner = static_cast<CViewContainer*>(v)->viewAt(local)) return inner;
      // A container with the mouse off still offers its children; only its bare area lets the
      // point through to siblings beneath.
      if (v->getMouseEnabled()) return v;
      continue;
    }
    if (v->getMouseEnabled()) return v;
  }
  return nullptr;
}

void CViewContainer::collectDirty(std::vector<CRect>& out) const {
  for (CView* child : children) {
    // Both branches descend, so marks below a dirty container are cleared too. This container's
    // own mark is not looked at; its parent handles that.
    if (child->isDirty()) {
      if (child->isVisible()) out.push_back(child->getFrameRect());
      child->setDirty(false);
      if (child->isContainer()) static_cast<CViewContainer*>(child)->collectDirty(out);
    } else if (child->isContainer()) {
      static_cast<CViewContainer*>(child)->collectDirty(out);
    }
  }
}

CMouseEventResult CViewContainer::onMouseDown(CPoint&, int) { return kMouseEventNotHandled; }
