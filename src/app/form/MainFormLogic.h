#pragma once

// The window's event handlers, in plain C++: what happens at load and unload,
// when a source selector or the mask changes, and when Ok or Help is pressed.
// The window forwards its events here; the logic reaches the window through
// MainFormView and the system through Platform.

#include <optional>

#include "app/MainFormView.h"
#include "app/scan/SourceScan.h"
#include "app/set/FileTable.h"
#include "drivespace/DriveSpace.h"
#include "help/HelpAccess.h"
#include "platform/Platform.h"

namespace vantrel {

class MainFormLogic {
 public:
  MainFormLogic(MainFormView& view, Platform& platform);

  void Load();
  void Unload();
  void SourceDriveChange();
  void SourceDirChange();
  void FileMaskChange();
  // "Split Larger Files?" was checked or unchecked: the list is made again,
  // as after an edit of the mask.
  void SplitFilesChange();
  // Another destination was chosen: the list is made again, as after an
  // edit of the mask, only when the list was made and lists files up to
  // another size there (a drive of diskette images of another size).
  void DestDriveChange();
  void StartItClick();
  void HelpButtonClick();
  // The help the window's own dialogs open their topics through, with this
  // window as its owner.
  HelpAccess& Help() { return help_; }

  const FileTable& Table() const { return table_; }
  const DiskSpaceInfo& DestSpace() const { return destSpace_; }

 private:
  MainFormView& view_;
  Platform& platform_;
  HelpAccess help_;
  FileTable table_;
  DiskSpaceInfo destSpace_;
  std::optional<ListingLimits> listedBy_;  // the limits of the last scan, if there was one
};

}  // namespace vantrel
