#include "platform/gui/InvalidRectList.h"

void InvalidRectList::add(const CRect& in) {
  if (in.isEmpty()) return;
  CRect r = in;
  // Merging may make the union overlap earlier rectangles: repeat until nothing merges.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < rects.size(); ++i) {
      const CRect u = rects[i].unite(r);
      if (u.area() <= rects[i].area() + r.area()) {
        r = u;
        rects.erase(rects.begin() + static_cast<long>(i));
        merged = true;
        break;
      }
    }
  }
  rects.push_back(r);
}
