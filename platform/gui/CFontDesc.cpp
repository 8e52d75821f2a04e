/*
 * Builds the normal font at first use and shares it afterwards.
 */
#include "platform/gui/CFontDesc.h"

CFontRef normalFont() {
  static const CFontRef font = makeFont("Arial", 12);
  return font;
}
