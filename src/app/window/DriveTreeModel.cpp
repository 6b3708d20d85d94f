#include "app/window/DriveTreeModel.h"

#include <QFileSystemModel>

namespace vantrel {

void DriveTreeModel::SetDrive(const QString& root, const QString& driveText) {
  root_ = root;
  driveText_ = driveText;
  invalidateFilter();
}

QVariant DriveTreeModel::data(const QModelIndex& index, int role) const {
  if (role == Qt::DisplayRole && index.column() == 0 && FilePath(index) == root_) {
    return driveText_ + '\\';
  }
  // Pointing at a directory shows where it is, also where its name scrolls
  // out of the narrow box.
  if (role == Qt::ToolTipRole && index.column() == 0) {
    const QString path = DosPath(index);
    if (!path.isEmpty()) return path;
  }
  return QSortFilterProxyModel::data(index, role);
}

QString DriveTreeModel::DosPath(const QModelIndex& index) const {
  const QString path = FilePath(index);
  if (path == root_) return driveText_ + '\\';
  const QString under = root_.endsWith('/') ? root_ : root_ + '/';
  if (!path.startsWith(under)) return {};
  QString below = path.mid(under.size());
  below.replace('/', '\\');
  return driveText_ + '\\' + below;
}

bool DriveTreeModel::filterAcceptsRow(int row, const QModelIndex& parent) const {
  const QString path = Files()->filePath(Files()->index(row, 0, parent));
  if (path == root_) return true;
  const QString under = root_.endsWith('/') ? root_ : root_ + '/';
  // Directories below the root pass; everything beside or above it does not.
  return path.startsWith(under) || under.startsWith(path.endsWith('/') ? path : path + '/');
}

QFileSystemModel* DriveTreeModel::Files() const {
  return static_cast<QFileSystemModel*>(sourceModel());
}

QString DriveTreeModel::FilePath(const QModelIndex& index) const {
  return Files()->filePath(mapToSource(index));
}

}  // namespace vantrel
