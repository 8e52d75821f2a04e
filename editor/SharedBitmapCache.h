#pragma once
// The images every editor of the process shares: one slot per PNG resource id (sizes
// included), filled on first use under a process-wide lock and emptied when the last editor
// goes. The editor count changes atomically.
#include "platform/gui/CBitmap.h"

class SharedBitmapCache {
 public:
  static constexpr int kSlots = 901;

  // The bitmap of a resource id (size offset included); null beyond the slots, for a missing
  // resource, or when the lock cannot be had.
  static CBitmapRef get(int resourceId);
  // Every slot emptied (the bitmaps live on while a control still holds them).
  static void releaseAll();
  // An editor came (true when it is the first) or went (true when it was the last).
  static bool addEditor();
  static bool removeEditor();
  static int editorCount();
  // Slots holding a bitmap now.
  static int filledSlots();
};
