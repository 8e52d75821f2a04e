/*
 * Value types for whole-pixel points and half-open rectangles: left and top lie inside, right and
 * bottom are one past the last pixel, so rectangles sharing an edge share no pixel. Operations
 * return new values, and intersect and unite both lean on isEmpty.
 */
#pragma once
// Integer geometry of the toolkit: every coordinate is a whole window pixel, so bitmaps blit
// 1:1 and no size ever lands on a half pixel.
#include <algorithm>

struct CPoint {
  int x = 0;
  int y = 0;
  CPoint() = default;
  CPoint(int x, int y) : x(x), y(y) {}
  CPoint offset(int dx, int dy) const { return {x + dx, y + dy}; }
  bool operator==(const CPoint&) const = default;
};

struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  CRect() = default;
  CRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
  static CRect ofSize(int x, int y, int w, int h) { return {x, y, x + w, y + h}; }

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  // Widened before multiplying, since 50000 x 50000 overflows a 32-bit int.
  long long area() const { return isEmpty() ? 0 : static_cast<long long>(width()) * height(); }
  bool contains(const CPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool contains(const CRect& r) const {
    return r.left >= left && r.top >= top && r.right <= right && r.bottom <= bottom;
  }
  CRect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  CRect inset(int dx, int dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }
  CRect intersect(const CRect& r) const {
    CRect o{std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom)};
    // Disjoint inputs give negative sizes; all empty results become 0,0,0,0 and so compare equal.
    return o.isEmpty() ? CRect{} : o;
  }
  CRect unite(const CRect& r) const {
    // An empty rectangle adds nothing; its corner, say 0,0, would otherwise stretch the union to
    // the origin.
    if (isEmpty()) return r;
    if (r.isEmpty()) return *this;
    return {std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom)};
  }
  bool operator==(const CRect&) const = default;
};
