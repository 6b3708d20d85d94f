#pragma once

#include <QSortFilterProxyModel>
#include <QString>

#include "app/window/FolderIcons.h"

class QFileSystemModel;

namespace vantrel {

// Shows one drive's directories: the drive's root as the top item, named by
// its drive text ("c:\"), and what lies under it; nothing beside it.
class DriveTreeModel : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;

  // For the folder model below: it asks for an icon whenever a row is measured.
  FolderIcons* Icons() { return &icons_; }

  void SetDrive(const QString& root, const QString& driveText);

  QVariant data(const QModelIndex& index, int role) const override;

  // The item's DOS-style path, such as c:\home\ann; empty for one that does
  // not lie on the drive.
  QString DosPath(const QModelIndex& index) const;

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QFileSystemModel* Files() const;
  QString FilePath(const QModelIndex& index) const;

  QString root_;
  QString driveText_;
  FolderIcons icons_;
};

}  // namespace vantrel
