#pragma once

#include <QTreeView>
#include <functional>
#include <optional>
#include <string>

#include "app/window/PathTranslation.h"

class QFileSystemModel;

namespace vantrel {

class DriveTreeModel;

// The directory tree of a narrow box, as a classic directory box shows it: a
// few pixels of indentation a level and every name whole, with a horizontal
// scroll bar where a name reaches past the box. Whatever brings an item into
// view (a move of the tree, a click, a key) also scrolls sideways to its name.
// It shows one drive at a time, found through the path translation.
class DirectoryTreeView : public QTreeView {
 public:
  static constexpr int kIndentation = 8;

  DirectoryTreeView(PathTranslation paths, QWidget* parent);

  // The user moved to another directory; the program's own moves (MoveTo)
  // raise nothing.
  std::function<void()> onUserMove;

  // Makes the directory dosPath ("c:\home\ann") current, rooting the tree at
  // its drive first; false where the drive or the directory is not found.
  bool MoveTo(const std::string& dosPath);
  // The current directory, DOS-style; nothing when none is current.
  std::optional<std::string> CurrentDosPath() const;
  // The drive the tree is rooted at ("c:").
  const std::string& Drive() const { return drive_; }
  // Opens the current directory and shows it at the top of the view, with
  // its subdirectories below, as the window starts.
  void OpenCurrentAtTop();

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 private:
  DriveTreeModel* Tree() const;
  void ScrollToName(const QModelIndex& index);
  void RevealCurrent();

  PathTranslation paths_;
  QFileSystemModel* folders_ = nullptr;
  std::string drive_;         // "c:": the drive the tree is rooted at
  std::string root_;          // that drive's native mount point
  bool moving_ = false;       // the program moves the tree: no user move to report
  bool revealing_ = false;    // keep the current directory in view while the tree loads
  bool revealAtTop_ = false;  // ... at the top of the view, with its subdirectories below
};

}  // namespace vantrel
