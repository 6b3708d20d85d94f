#pragma once

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>

namespace vantrel {

// One icon for every folder and one for the drive, each looked up once:
// the icon theme is searched file by file, and the tree measures its rows
// whenever folders are read in, to keep every name whole.
class FolderIcons : public QAbstractFileIconProvider {
 public:
  QIcon icon(IconType type) const override { return plain_.icon(type); }
  QIcon icon(const QFileInfo& info) const override { return info.isRoot() ? drive_ : folder_; }

 private:
  QFileIconProvider plain_;
  QIcon folder_ = plain_.icon(Folder);
  QIcon drive_ = plain_.icon(Drive);
};

}  // namespace vantrel
