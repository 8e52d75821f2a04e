/*
 * A named sub-container that attaches itself to a parent and can tell whether a given container
 * lies above it.
 */
#include "editor/CModulFrameTw.h"

CModulFrameTw::CModulFrameTw(int x, int y, int width, int height, const CBitmapRef& picture, const char* name)
    : CViewContainer(CRect::ofSize(x, y, width, height)), name(name) {
  if (picture) setBackground(picture);
}

bool CModulFrameTw::isEnclosedBy(const CViewContainer* container) const {
  const CView* child = this;
  for (const CViewContainer* p = getParentView(); p; child = p, p = p->getParentView()) {
    // A parent that no longer lists the child breaks the chain, so the frame counts as not
    // enclosed.
    if (!p->isChild(child)) return false;
    if (p == container) return true;
  }
  return false;
}

void CModulFrameTw::showIn(CViewContainer* p) {
  if (!p || p == getParentView()) return;
  if (!getParentView()) remember();
  p->addView(this);
}
