/*
 * Asks for diskette images' size, chosen by name from kDisketteFormats with the standard size
 * preselected, and for their folder, starting from the home folder.
 */
#include "app/window/ImageFolderDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QStringList>

namespace vantrel {

std::optional<DisketteFormat> AskImageSize(QWidget* parent) {
  QStringList sizes;
  for (const DisketteFormat& format : kDisketteFormats) sizes << format.name;
  // The standard format's place in the list, so that it is the item first selected.
  const auto standard = static_cast<int>(sizes.indexOf(kStandardDiskette.name));
  bool ok = false;
  const QString size = QInputDialog::getItem(parent, "Diskette images",
                                             "Size of each diskette:", sizes, standard, false, &ok);
  if (!ok) return std::nullopt;
  // The chosen name is matched back to its format; with two formats of one name, the first wins.
  for (const DisketteFormat& format : kDisketteFormats)
    if (size == format.name) return format;
  return std::nullopt;
}

QString AskImageFolder(QWidget* parent) {
  return QFileDialog::getExistingDirectory(parent, "Folder for diskette images", QDir::homePath(),
                                           QFileDialog::ShowDirsOnly);
}

}  // namespace vantrel
