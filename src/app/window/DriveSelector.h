#pragma once

#include <QComboBox>
#include <QString>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

// A drive selector: a drop-down list of drive texts ("c: [WORK]"), and on
// the destination side the entries that are no volume: the image drive and
// "Diskette images...", which adds one.
class DriveSelector : public QComboBox {
 public:
  // What an entry stands for, kept in its data.
  static constexpr int kKindRole = Qt::UserRole;
  static constexpr int kVolume = 0;
  static constexpr int kImagesEntry = 1;
  static constexpr int kImageDrive = 2;

  struct Item {
    QString text;
    int kind = kVolume;
  };
  // The drives as the two selectors list them, and the first diskette drive
  // ("a:"), empty where there is none.
  struct Lists {
    std::vector<Item> sources;
    std::vector<Item> destinations;
    std::string firstDiskette;
  };
  // The volumes go on either side; an image folder is a destination only.
  static Lists ListsOf(const std::vector<DriveEntry>& drives);

  using QComboBox::QComboBox;

  // Puts the items in; an unchanged set of letters is relabelled in place,
  // so an open drop-down list stays open.
  void Show(const std::vector<Item>& items);
  // The entry of a drive ("c:"), -1 where there is none.
  int IndexOfDrive(const std::string& drive) const;
  int KindAt(int index) const { return itemData(index, kKindRole).toInt(); }

  // Adds the entry that adds an image drive; from then on the selector
  // keeps the last entry chosen that is not that one.
  void AddImagesEntry(const QString& text);
  // Keeps the current entry as the one to go back to.
  void KeepCurrent() { kept_ = currentIndex(); }
  // Goes back to the entry kept, raising nothing: the images entry was
  // cancelled.
  void PutBack();
  // Shows the image drive and makes it current; one image drive at a time,
  // just above the images entry.
  void SelectImageDrive(const QString& text);

 private:
  int kept_ = 0;
};

}  // namespace vantrel
