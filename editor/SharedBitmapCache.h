#pragma once
// The images every editor of the process shares: one slot per PNG resource id (sizes
// included), filled on first use under a process-wide lock and emptied when the last editor
// goes. The editor count changes atomically. A slot's image decodes when first drawn; the
// editors that show a size count as its users, and a size nobody shows any more lets go of
// its decoded pixels (the slots stay, and decode again when that size is shown again).
#include "platform/gui/CBitmap.h"

class SharedBitmapCache {
 public:
  static constexpr int kSlots = 901;
  static constexpr int kSizes = 3;

  // The bitmap of a resource id (size offset included); null beyond the slots, for a missing
  // resource, or when the lock cannot be had.
  static CBitmapRef get(int resourceId);
  // Every slot emptied (the bitmaps live on while a control still holds them).
  static void releaseAll();
  // An editor came (true when it is the first) or went (true when it was the last).
  static bool addEditor();
  static bool removeEditor();
  static int editorCount();
  // An editor shows the images of a size (0..2) / no longer does; the last user of a size
  // unloads that size's images.
  static void addSizeUser(int size);
  static void removeSizeUser(int size);
  static int sizeUsers(int size);
  // Slots holding a bitmap now.
  static int filledSlots();
  // Slots of a size whose image is decoded now.
  static int decodedSlots(int size);
};
