#include "app/run/DisketteMedium.h"

#include <optional>
#include <string>

#include "app/set/DisketteSet.h"
#include "platform/DisketteFormat.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

// One pulled out while mounted leaves its file system in use on the next
// diskette. When it cannot be unmounted, the user hears why first.
bool DisketteMedium::Release() {
  const std::optional<std::string> why = Unmount(false);
  if (why) run_.Box(*why);
  return !why;
}

std::optional<std::string> DisketteMedium::ReleaseLast() { return Unmount(true); }

// Unmounts the diskette in the drive; gives what the user must hear when it
// could not be, before a prompt or, for the last diskette, after the summary.
std::optional<std::string> DisketteMedium::Unmount(bool last) {
  const MediumOutcome released = run_.platform.ReleaseMedium(run_.DestRoot());
  const std::string drive = run_.view.DestDriveText();
  switch (released.step) {
    case MediumStep::Done:
    case MediumStep::NotHandled:
    case MediumStep::NoMedium:
    case MediumStep::Unplugged:
      return std::nullopt;
    case MediumStep::Busy:
      if (last) {
        return "The last diskette, in drive " + drive +
               ", cannot be unmounted yet: " + released.reason +
               ".\r\rClose what uses it (a file manager window showing it, a file opened from "
               "it), then unmount it in the file manager (Eject). Take the diskette out only once "
               "it is unmounted.";
      }
      return "The diskette in drive " + drive + " cannot be unmounted yet: " + released.reason +
             ".\r\rClose what uses it (a file manager window showing it, a file opened from it), "
             "then press OK at the next prompt. Take the diskette out only once the drive says it "
             "is unmounted.";
    default:
      if (last) {
        return "The last diskette, in drive " + drive +
               ", cannot be unmounted: " + released.reason +
               ".\r\rUnmount it in the file manager (Eject) before you take it out.";
      }
      return "The diskette in drive " + drive + " cannot be unmounted: " + released.reason +
             ".\r\rUnmount it in the file manager (Eject), then change the diskette and press OK "
             "at the next prompt.";
  }
}

// The diskette put in is mounted where the desktop mounts diskettes, or
// offered a format when it has no file system.
bool DisketteMedium::Load(std::int64_t number) {
  return Loaded(run_.platform.LoadMedium(run_.DestRoot()), number);
}

bool DisketteMedium::Loaded(const MediumOutcome& loaded, std::int64_t number) {
  switch (loaded.step) {
    case MediumStep::Done:
    case MediumStep::NotHandled:
    case MediumStep::NoMedium:
      // What the drive shows now is checked as on any drive.
      return true;
    case MediumStep::NotFormatted:
      if (run_.platform.QueryDrive(run_.DestRoot()).kind == DriveKind::Diskette)
        return FormatOffer(number, loaded.mediumBytes);
      run_.Box("The medium in drive " + run_.view.DestDriveText() +
               " is not formatted.\r\rFormat it, or insert another one, then press OK at the next "
               "prompt.");
      return false;
    case MediumStep::Foreign:
      run_.Box("The diskette in drive " + run_.view.DestDriveText() + " holds " + loaded.reason +
               ". VANTREL will not change it.\r\rInsert another diskette, then press OK at the "
               "next prompt.");
      return false;
    case MediumStep::Unplugged:
      run_.Box("The diskette drive " + run_.view.DestDriveText().substr(0, 2) +
               " was unplugged. No other disk is used in its place.\r\rPlug the diskette drive "
               "in again, then press OK at the next prompt.");
      return false;
    case MediumStep::NotTheDiskette:
      run_.Box("Nothing was done on drive " + run_.view.DestDriveText() + ": " + loaded.reason +
               ".\r\rInsert a diskette in the diskette drive, then press OK at the next prompt.");
      return false;
    case MediumStep::NotAuthorized:
      run_.Box("The diskette in drive " + run_.view.DestDriveText() +
               " could not be mounted: " + loaded.reason +
               ".\r\rOpen it in the file manager, which mounts it, then press OK at the next "
               "prompt.");
      return false;
    default:
      run_.Box("The diskette in drive " + run_.view.DestDriveText() + " could not be mounted: " +
               loaded.reason + ".\r\rInsert another diskette, then press OK at the next prompt.");
      return false;
  }
}

// What a format makes of a medium of this size, for the format offer:
// " as a 720 KB diskette", " as a diskette of 163,840 bytes" for one of no
// common size, nothing when the drive does not tell its size.
namespace {

std::string FormattedAs(std::uint64_t mediumBytes) {
  if (mediumBytes == 0) return {};
  if (const std::optional<DisketteFormat> format = DisketteFormatOfMedium(mediumBytes))
    return " as a " + std::string(format->name) + " diskette";
  return " as a diskette of " + FormatGrouped(static_cast<std::int64_t>(mediumBytes)) + " bytes";
}

}  // namespace

// A diskette without a file system is formatted only when the user says
// so, and only while the drive still holds one without a file system, of
// the size the question named: a diskette put in while the box was up is
// checked from the start instead. Nothing on it can be read, but a damaged
// diskette looks the same as a new one: the question says so, and No is
// the default.
bool DisketteMedium::FormatOffer(std::int64_t number, std::uint64_t mediumBytes) {
  const int answer =
      run_.platform.MessageBox("The diskette in drive " + run_.view.DestDriveText().substr(0, 2) +
                                   " has no file system that can be read: it may be new, or "
                                   "damaged. Format it now" +
                                   FormattedAs(mediumBytes) + "? Everything on it will be lost.",
                               mb::kYesNo + mb::kQuestion + mb::kDefButton2, kProgramTitle);
  if (answer != mb::kIdYes) return false;
  const MediumOutcome again = run_.platform.LoadMedium(run_.DestRoot());
  if (again.step != MediumStep::NotFormatted) return Loaded(again, number);
  if (again.mediumBytes != mediumBytes) return FormatOffer(number, again.mediumBytes);
  const std::string label =
      VolumeLabelFor(FolderName(run_.table.SourcePrefix), run_.table.Copies.SetNumber(number));
  const MediumOutcome formatted = run_.platform.FormatMedium(run_.DestRoot(), label);
  if (formatted.step == MediumStep::Done) {
    run_.diskette.label = label;
    return true;
  }
  run_.Box("The diskette in drive " + run_.view.DestDriveText() + " could not be formatted: " +
           formatted.reason + ".\r\rInsert another diskette, then press OK at the next prompt.");
  return false;
}

}  // namespace vantrel
