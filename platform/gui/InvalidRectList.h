#pragma once
// Rectangles waiting for a repaint. Two rectangles merge when their union is no larger than
// both areas together, so a burst of small updates stays a few blits.
#include <vector>

#include "platform/gui/CRect.h"

class InvalidRectList {
 public:
  void add(const CRect& r);
  bool empty() const { return rects.empty(); }
  void clear() { rects.clear(); }
  const std::vector<CRect>& get() const { return rects; }

 private:
  std::vector<CRect> rects;
};
