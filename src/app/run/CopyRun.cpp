#include "app/run/CopyRun.h"

#include "app/run/DisketteFilling.h"
#include "app/run/DisketteIntake.h"
#include "app/run/DisketteMedium.h"
#include "app/run/DisketteReadBack.h"
#include "app/run/RunContext.h"
#include "app/run/RunEnding.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

bool DestinationIsSource(Platform& platform, const FileTable& table, const std::string& root) {
  if (table.SourcePrefix.empty() || !platform.SameDirectory(root, table.SourcePrefix)) return false;
  platform.MessageBox("The destination " + root +
                          " is the source directory itself: its files would be copied onto "
                          "themselves.\r\rChoose another destination drive or source directory.",
                      mb::kOkOnly + mb::kStop, kProgramTitle);
  return true;
}

// A source directory on the destination's volume would lead into whatever
// diskette is in the drive after a swap, and the sources deleted at the end
// would be files of that diskette.
bool SourceOnDestinationVolume(Platform& platform, const FileTable& table,
                               const std::string& root) {
  if (table.SourcePrefix.empty() || !platform.SameVolume(root, table.SourcePrefix)) return false;
  platform.MessageBox("The source directory " + table.SourcePrefix +
                          " is on the destination drive " + root +
                          " itself: after a change of diskette it would lead into another "
                          "diskette.\r\rChoose a source directory on another drive, or another "
                          "destination drive.",
                      mb::kOkOnly + mb::kStop, kProgramTitle);
  return true;
}

// Gets diskettes and fills them until nothing is left or the user stops;
// gives whether the run was stopped. Each diskette is got (DisketteIntake),
// filled (DisketteFilling) and, when full, flushed and read back
// (DisketteReadBack) before the next is asked for; one taken out while a
// box was up is given up and the one in its place is got instead.
bool FillDiskettes(RunContext& run, DisketteIntake& intake, DisketteFilling& filling,
                   DisketteReadBack& readBack) {
  Got got = intake.NextDiskette();
  while (got != Got::Stop) {
    switch (filling.Fill(got == Got::DisketteToLookAt)) {
      case FillEnd::NothingLeft:
        return false;
      case FillEnd::Stop:
        return true;
      case FillEnd::TakenOut: {
        const bool keepNumber = run.diskette.copies.empty();
        filling.GiveUpDisketteTakenOut(true);
        got = intake.TakeTheDisketteInTheDrive(keepNumber);
        break;
      }
      case FillEnd::Full:
        // When the flush fails, the diskette's files go onto the next one.
        readBack.FlushDiskette(true);
        got = intake.NextDiskette();
        if (got != Got::Stop) {
          run.view.Repaint(Field::DiskNumber);
          run.ShowPercentUsed();
        }
        break;
    }
  }
  return true;
}

}  // namespace

void RunDisketteCopy(MainFormView& view, Platform& platform, FileTable& table,
                     DiskSpaceInfo& destSpace) {
  const std::string destRoot = view.DestDriveText().substr(0, 2) + "\\";
  if (DestinationIsSource(platform, table, destRoot) ||
      SourceOnDestinationVolume(platform, table, destRoot)) {
    return;
  }
  // A run that goes on after a stopped one knows that run's diskettes too,
  // and numbers its own on from them, so that Disk # and a diskette
  // recognised as one of that run's never share a number.
  if (table.Copies.Empty()) {
    table.CopiesSince = platform.Now();
    table.DiskettesBefore = 0;
  }
  if (table.DiskettesBefore > 0)
    view.SetText(Field::DiskNumber, TextFromNumber(table.DiskettesBefore));

  // The last run's set is offered until the next run begins.
  view.OfferSetContents(nullptr);
  RunContext run(view, platform, table, destSpace);
  DisketteIntake intake(run);
  DisketteFilling filling(run);
  DisketteReadBack readBack(run);
  // A drive that makes its diskettes makes none for a run with nothing to copy.
  const bool noDiskette =
      run.progress.remaining == 0 && platform.QueryDrive(destRoot).kind == DriveKind::ImageFolder;
  const bool stopped = !noDiskette && FillDiskettes(run, intake, filling, readBack);
  // The last diskette is flushed as what it is: the one the run filled, or
  // another one put in while a box was up.
  if (!run.diskette.copies.empty() && !filling.DisketteStillInDrive())
    filling.GiveUpDisketteTakenOut(false);
  else
    readBack.FlushDiskette(false);
  // The last diskette, too, is unmounted before the user may take it out.
  RunEnding(run).Complete(stopped, DisketteMedium(run).ReleaseLast());
  platform.RunOver(destRoot);
}

}  // namespace vantrel
