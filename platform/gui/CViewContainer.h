#pragma once
// A view holding child views, drawn over its optional background bitmap. A view added to a
// container first leaves the container it was in.
#include <vector>

#include "platform/gui/CView.h"

class CViewContainer : public CView {
 public:
  explicit CViewContainer(const CRect& size);
  ~CViewContainer() override;

  // Takes over the caller's reference.
  bool addView(CView* view);
  // With forget, the container's reference is dropped (which may delete the view).
  bool removeView(CView* view, bool forget = true);
  void removeAll(bool forget = true);
  bool isChild(const CView* view) const;
  int getNbViews() const { return static_cast<int>(children.size()); }
  CView* getView(int index) const;

  void setBackground(const CBitmapRef& bitmap);
  const CBitmapRef& getBackground() const { return background; }
  void setBackgroundColor(const CColor& c) { backgroundColor = c; hasBackgroundColor = true; }

  void draw(CDrawContext* context) override;
  // Draws the part of the container that lies in the update rectangle (container coordinates).
  virtual void drawRect(CDrawContext* context, const CRect& update);
  bool isContainer() const override { return true; }
  virtual CFrame* asFrame() const { return nullptr; }

  // The topmost visible, mouse-enabled view under the point (parent coordinates), searched
  // into nested containers; null when none.
  CView* viewAt(const CPoint& where) const;
  // Marks every dirty view for repaint and clears the marks.
  void collectDirty(std::vector<CRect>& out) const;

  CMouseEventResult onMouseDown(CPoint& where, int buttons) override;

 protected:
  virtual void onChildRemoved(CView* /*view*/) {}
  std::vector<CView*> children;
  CBitmapRef background;
  CColor backgroundColor;
  bool hasBackgroundColor = false;
};
