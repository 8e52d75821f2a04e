// The layout table that both the art and the page builders read: no control's label lies on
// another control of its panel. A label's text takes only part of its box: centred in it, at
// its left (a label at the right) or at its right (a label at the left), some 5.5 design
// pixels a letter in the art's bold caption font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/PanelLayout.h"

namespace panel_layout_test {

namespace {

TEST(PanelLayout, NoLabelLiesOnAnotherControlOfItsPanel) {
  int labels = 0;
  for (const LayoutControl& c : layoutControls()) {
    const LayoutBox box = labelBox(c);
    if (box.empty()) continue;
    const int textWidth = std::min(box.w, 11 * static_cast<int>(std::string(c.label).size()) / 2);
    LayoutBox label = box;
    label.w = textWidth;
    if (c.labelPos == LabelPos::Left) label.x = box.x + box.w - textWidth;
    else if (c.labelPos != LabelPos::Right) label.x = box.x + (box.w - textWidth) / 2;
    ++labels;
    for (const LayoutControl& d : layoutControls()) {
      if (&d == &c || d.panel != c.panel || d.kind == LayoutKind::Frame) continue;
      const LayoutBox other{d.x, d.y, d.w, d.h};
      EXPECT_FALSE(label.overlaps(other)) << "panel " << c.panel << ": the label \"" << c.label << "\" of " << c.key
                                          << " lies on control " << d.key << " at " << d.x << ", " << d.y;
    }
  }
  EXPECT_GT(labels, 100);
}

}  // namespace

}  // namespace panel_layout_test
