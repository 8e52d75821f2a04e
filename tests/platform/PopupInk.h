#pragma once
// Looks at a drawn pop-up menu the way a reader would: every box lies inside the window, and
// every entry's text is there, whole (not cut at the right of its text area) and inside its
// own row (no ink on the row's first or last line, where a text too big for its row or a
// neighbour's text would show). Entries scrolled out of their box are not looked at. Answers
// one line per fault.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/PixelSurface.h"

namespace popupink {

// A pixel differs clearly from the row's background.
inline bool isInk(const PixelSurface& px, int x, int y, const CColor& bg) {
  const CColor c = px.colorAt(x, y);
  return std::abs(c.red - bg.red) + std::abs(c.green - bg.green) + std::abs(c.blue - bg.blue) > 90;
}

inline bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// Faults of the boxes from `firstColumn` on; `what` names the menu in the lines.
inline std::vector<std::string> faults(const PixelSurface& px, const CMenuPopupView& popup, const std::string& what,
                                       int firstColumn = 0) {
  std::vector<std::string> out;
  PixelSurface one(1, 1);
  auto measure = createDrawContext(one);
  measure->setFont(popup.getFont());
  const auto& columns = popup.getColumns();
  for (int c = firstColumn; c < static_cast<int>(columns.size()); ++c) {
    const CMenuPopupView::Column& col = columns[static_cast<size_t>(c)];
    if (col.rect.left < 0 || col.rect.top < 0 || col.rect.right > px.width() || col.rect.bottom > px.height())
      out.push_back(what + ": box " + std::to_string(c) + " runs off the window");
    for (int i = 0; i < col.menu->getNbEntries(); ++i) {
      const COptionMenu::Entry* e = col.menu->getEntry(i);
      if (e->flags & COptionMenu::kSeparator || blank(e->text)) continue;
      const std::string name = what + " \"" + e->text + "\"";
      const CRect shown = popup.entryRect(c, i);
      if (shown.isEmpty()) continue;  // scrolled out of its box
      const CRect row = shown.intersect(px.bounds());
      const CRect text = popup.textRect(row);
      if (row != shown || text.isEmpty()) {
        out.push_back(name + ": no room");
        continue;
      }
      const CColor bg = px.colorAt(row.left + 1, row.top);
      int left = text.right, right = text.left - 1, ink = 0;
      bool edge = false;
      for (int y = row.top; y < row.bottom; ++y)
        for (int x = text.left; x < text.right; ++x) {
          if (!isInk(px, x, y, bg)) continue;
          ++ink;
          left = std::min(left, x);
          right = std::max(right, x);
          edge = edge || y == row.top || y == row.bottom - 1;
        }
      // The ink of blanks at either end is none: measured without them.
      const size_t a = e->text.find_first_not_of(' '), b = e->text.find_last_not_of(' ');
      const int width = measure->getStringWidth(e->text.substr(a, b - a + 1));
      const int full = measure->getStringWidth(e->text);
      if (ink == 0) {
        out.push_back(name + ": not drawn");
        continue;
      }
      if (edge) out.push_back(name + ": ink on the edge of its row (text taller than the row, or a neighbour's)");
      if (right >= text.right - 1 || full > text.width())
        out.push_back(name + ": cut on the right (" + std::to_string(full) + " px of text in " +
                      std::to_string(text.width()) + ")");
      // Glyphs' side bearings are no ink: up to about a fifth of the text size together.
      else if (right - left + 1 < width - std::max({3, width / 8, popup.getFont()->getSize() / 4}))
        out.push_back(name + ": drawn " + std::to_string(right - left + 1) + " px wide, measures " + std::to_string(width));
    }
  }
  return out;
}

}  // namespace popupink
