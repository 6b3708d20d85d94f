#include "app/form/MainFormLogic.h"

#include "app/run/CopyRun.h"
#include "app/scan/SourceScan.h"

namespace vantrel {

MainFormLogic::MainFormLogic(MainFormView& view, Platform& platform)
    : view_(view), platform_(platform), help_(platform) {}

void MainFormLogic::Load() {
  help_.HelpInit(view_.WindowHandle());
  for (Field field :
       {Field::FilesToCopy, Field::CopiedFiles, Field::BytesLeft, Field::DiskNumber}) {
    view_.SetText(field, "0");
  }
}

void MainFormLogic::Unload() { help_.HelpQuit(); }

void MainFormLogic::SourceDriveChange() {
  const auto directory = platform_.DriveCurrentDirectory(view_.SourceDriveText());
  if (!directory) {
    // A drive that cannot be read: the selector goes back to the drive the
    // directory selector is on, and the list stays as it was.
    view_.SetSourceDriveText(view_.SourceDirPath().substr(0, 2));
    return;
  }
  view_.SetSourceDirPath(*directory);  // raises SourceDirChange when it moves
}

void MainFormLogic::SourceDirChange() {
  listedBy_ = ScanSourceFiles(view_, platform_, table_, CountRule::FromCount);
}

void MainFormLogic::FileMaskChange() {
  listedBy_ = ScanSourceFiles(view_, platform_, table_, CountRule::FromListItems);
}

void MainFormLogic::SplitFilesChange() {
  listedBy_ = ScanSourceFiles(view_, platform_, table_, CountRule::FromListItems);
}

void MainFormLogic::DestDriveChange() {
  if (!listedBy_ || ListingLimitsFor(platform_, view_.DestDriveText()) == *listedBy_) return;
  listedBy_ = ScanSourceFiles(view_, platform_, table_, CountRule::FromListItems);
}

void MainFormLogic::StartItClick() { RunDisketteCopy(view_, platform_, table_, destSpace_); }

void MainFormLogic::HelpButtonClick() { help_.HelpShowContents(); }

}  // namespace vantrel
