#pragma once

#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace vantrel {

// A dialog put over the middle of the main window, whatever the window
// manager would choose, but never past the screen's top or left edge, where
// its title bar could not be reached. Call once it has its size.
inline void PlaceOverParent(QWidget& dialog, QWidget* parent) {
  if (parent == nullptr) return;
  const QPoint over =
      parent->window()->frameGeometry().center() - QPoint(dialog.width() / 2, dialog.height() / 2);
  const QRect screen = parent->window()->screen()->availableGeometry();
  dialog.move(std::max(over.x(), screen.left()), std::max(over.y(), screen.top()));
}

}  // namespace vantrel
