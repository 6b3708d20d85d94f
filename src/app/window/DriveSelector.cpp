/*
 * Builds and keeps the two drive drop-down lists. ListsOf turns the platform's drive entries into
 * a source list and a destination list, and Show loads one of them into the box, relabelling in
 * place when the letters and kinds are unchanged. On the destination side, AddImagesEntry appends
 * the entry that adds an image drive and from then on tracks kept_, the last entry chosen that is
 * not that one, so PutBack can return to it. SelectImageDrive inserts or relabels the single
 * image-drive entry.
 */
#include "app/window/DriveSelector.h"

#include "app/window/DriveText.h"

namespace vantrel {

DriveSelector::Lists DriveSelector::ListsOf(const std::vector<DriveEntry>& drives) {
  Lists lists;
  std::vector<Item> images;
  for (const DriveEntry& drive : drives) {
    const QString text = QString::fromStdString(drive.text);
    // Nothing is read from an image folder: it is a destination only.
    if (drive.imageFolder) {
      images.push_back({text, kImageDrive});
      continue;
    }
    lists.sources.push_back({text});
    // Only the first a: or b: in the order given counts, and image folders are never considered.
    if (lists.firstDiskette.empty() && IsDisketteDrive(DriveOf(drive.text))) {
      lists.firstDiskette = DriveOf(drive.text);
    }
  }
  lists.destinations = lists.sources;
  // Image folders come after every volume, so the destinations start with the sources in the same
  // order.
  lists.destinations.insert(lists.destinations.end(), images.begin(), images.end());
  return lists;
}

void DriveSelector::Show(const std::vector<Item>& items) {
  // Only letter and kind are compared: "c: [WORK]" becoming "c: [HOME]" is relabelled in place,
  // not rebuilt.
  bool sameLetters = count() == static_cast<int>(items.size());
  for (int i = 0; sameLetters && i < count(); ++i) {
    const Item& item = items[static_cast<std::size_t>(i)];
    sameLetters = DriveOf(itemText(i).toStdString()) == DriveOf(item.text.toStdString()) &&
                  KindAt(i) == item.kind;
  }
  if (!sameLetters) {
    clear();
    for (const Item& item : items) addItem(item.text, item.kind);
    return;
  }
  for (int i = 0; i < count(); ++i) {
    const QString& text = items[static_cast<std::size_t>(i)].text;
    if (itemText(i) != text) setItemText(i, text);
  }
}

int DriveSelector::IndexOfDrive(const std::string& drive) const {
  for (int i = 0; i < count(); ++i) {
    if (DriveOf(itemText(i).toStdString()) == drive) return i;
  }
  return -1;
}

void DriveSelector::AddImagesEntry(const QString& text) {
  {
    const QSignalBlocker block(this);
    addItem(text, kImagesEntry);
  }
  // Taken before connecting, so kept_ starts at whatever entry was current when the images entry
  // appeared.
  KeepCurrent();
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (KindAt(index) != kImagesEntry) kept_ = index;
  });
}

void DriveSelector::PutBack() {
  const QSignalBlocker block(this);
  setCurrentIndex(kept_);
}

void DriveSelector::SelectImageDrive(const QString& text) {
  int at = findData(kImageDrive, kKindRole);
  if (at < 0) {
    at = findData(kImagesEntry, kKindRole);
    // Inserted at the images entry's position, which pushes that entry down one, so the image
    // drive sits just above it.
    insertItem(at, QString(), kImageDrive);
  }
  setItemText(at, text);
  setCurrentIndex(at);
}

}  // namespace vantrel
