#pragma once
// The editor's sub-frame: a named container over its background picture, the frame of every
// page and panel. Like every container it takes a view out of its old parent before adding it.
#include "platform/gui/CViewContainer.h"

class CModulFrameTw : public CViewContainer {
 public:
  CModulFrameTw(int x, int y, int width, int height, const CBitmapRef& picture, const char* name);

  const char* getName() const { return name; }
  // Adds the frame to a parent while its owner keeps its own reference: a frame that is in no
  // parent gets one for the parent, a frame in another parent leaves it and that parent's
  // reference passes to the new one.
  void showIn(CViewContainer* parent);
  // Whether the container holds this frame, directly or through the chain of its parents.
  bool isEnclosedBy(const CViewContainer* container) const;

 private:
  const char* name;
};
