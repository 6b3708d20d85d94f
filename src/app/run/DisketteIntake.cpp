#include "app/run/DisketteIntake.h"

#include <utility>

#include "app/run/EraseOffer.h"
#include "app/run/FreshLook.h"
#include "app/run/PartCopies.h"
#include "app/set/DisketteSet.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// A diskette with less free space than this is taken to hold files.
constexpr std::int32_t kEmptyDisketteBytes = 1'440'000;

}  // namespace

Got DisketteIntake::NextDiskette() {
  run_.diskette = {};
  counted_ = false;
  return PromptUntilTaken();
}

Got DisketteIntake::TakeTheDisketteInTheDrive(bool keepNumber) {
  run_.diskette = {};
  counted_ = keepNumber;
  if (const std::optional<Got> got = AcceptDiskette()) return *got;
  return PromptUntilTaken();
}

Got DisketteIntake::PromptUntilTaken() {
  for (;;) {
    const Answer answer = AskForDiskette();
    if (answer == Answer::Stop) return Got::Stop;
    // The diskette that could not be unmounted is tried again before the
    // prompt, which then says whether it can be taken out.
    if (answer == Answer::AskAgain) continue;
    const std::int64_t number = run_.Count(Field::DiskNumber) + (counted_ ? 0 : 1);
    if (!medium_.Load(number)) continue;
    if (const std::optional<Got> got = AcceptDiskette()) return *got;
  }
}

DisketteIntake::Answer DisketteIntake::AskForDiskette() {
  // A drive that makes its own diskettes needs no swap: each is a new,
  // empty image, so there is nothing to erase either.
  if (run_.platform.QueryDrive(run_.DestRoot()).kind == DriveKind::ImageFolder) {
    // Each image its own volume, labelled after the set and its number.
    const std::int64_t number = run_.Count(Field::DiskNumber) + (counted_ ? 0 : 1);
    const std::string label =
        VolumeLabelFor(FolderName(run_.table.SourcePrefix), run_.table.Copies.SetNumber(number));
    const NewDiskette made = run_.platform.MakeDiskette(run_.DestRoot(), label);
    if (!made.outcome.ok()) {
      run_.platform.MessageBox("No new diskette image could be made in Drive " +
                                   run_.view.DestDriveText() + ": " + made.outcome.reason +
                                   ".\r\rThe run stops; no source file is deleted.",
                               mb::kOkOnly + mb::kStop, kProgramTitle);
      return Answer::Stop;
    }
    run_.diskette.label = label;
    if (run_.firstImage.empty()) run_.firstImage = made.name;
    run_.lastImage = made.name;
    return Answer::Load;
  }
  // Every prompt, the run's first too, may lead the user to take the
  // diskette in the drive out.
  const bool released = medium_.Release();
  const int answer = run_.platform.MessageBox(
      "Place a diskette in Drive " + run_.view.DestDriveText(), mb::kOkCancel + mb::kStop, "NOTE:");
  if (answer != mb::kIdOk) return Answer::Stop;
  return released ? Answer::Load : Answer::AskAgain;
}

// Takes the diskette in the drive as the run's next one when it can take
// files and is not one this run filled; counts it, shows its space and, on
// a diskette drive, offers to erase it. Nothing is erased or written on
// what was looked at before a box: after the offer's answer the drive is
// looked at again, and a diskette swapped meanwhile is looked at from the
// start. Gives nothing, having said why, when the diskette is not taken.
std::optional<Got> DisketteIntake::AcceptDiskette() {
  for (;;) {
    const DriveStatus drive = run_.platform.QueryDrive(run_.DestRoot());
    const bool disketteDrive = drive.kind == DriveKind::Diskette;
    DirectoryListing root;
    Judgement judged{WhyNotWritable(drive)};
    if (!judged.refused) {
      root = run_.platform.ListDirectory(run_.DestRoot());
      judged = WhyThisRunsDiskette(root);
    }
    if (judged.refused) {
      run_.Box(*judged.refused);
      return std::nullopt;
    }
    // The answer about a serial holds for the diskette it was asked about.
    if (judged.askedAboutSerial && !SameDisketteAsListed(run_, root)) continue;
    // Only a drive the run fills as a diskette holds its temporaries: on any
    // other a file of that name is the user's.
    if (disketteDrive || drive.kind == DriveKind::ImageFolder) RemoveCutOffCopy(root);
    if (!counted_) CountDiskette();
    QueryDiskSpace(run_.platform, run_.destSpace);
    run_.ShowFreeBytes();
    MeasureDiskette();
    Got got = Got::Diskette;
    // Only a diskette is ever erased: on any other drive the run fills the
    // space that remains. A diskette smaller than 1.44 MB has less free
    // than that when empty too: one whose root lists nothing has nothing
    // to erase. A drive that tells no space is offered as ever.
    const bool nothingOnIt =
        run_.destSpace.TotalBytes > 0 && root.error == err::kNone && root.entries.empty();
    if (disketteDrive && run_.destSpace.FreeBytes < kEmptyDisketteBytes && !nothingOnIt) {
      const Offer offer = EraseOffer(run_, root);
      if (offer == Offer::Swapped) continue;
      if (offer != Offer::Kept) root = run_.platform.ListDirectory(run_.DestRoot());
      if (offer == Offer::PartlyErased) got = Got::DisketteToLookAt;
    }
    if (const std::optional<std::string> clash = PartNameClash(run_, root)) {
      run_.Box(*clash);
      return std::nullopt;
    }
    // A file the diskette held before the run wrote to it is never replaced.
    for (const DirectoryEntry& entry : root.entries) {
      run_.diskette.names.insert(FoldedName(entry.name));
      run_.table.NamesFound.insert(FoldedName(entry.name));
    }
    run_.diskette.listing = std::move(root);
    return got;
  }
}

// Why the drive cannot take files as a whole: no diskette in it, or one
// that refuses writes. Nothing when it can.
std::optional<std::string> DisketteIntake::WhyNotWritable(const DriveStatus& drive) {
  if (!drive.hasMedium) {
    return "There is no diskette in drive " + run_.view.DestDriveText() +
           ".\r\rInsert a diskette, then press OK at the next prompt.";
  }
  if (!drive.writable.ok()) {
    return "The diskette in drive " + run_.view.DestDriveText() +
           " cannot take files: " + drive.writable.reason +
           ".\r\rTake it out and insert another diskette.";
  }
  return std::nullopt;
}

// A diskette of this run that comes back is never counted twice; those of
// its copies that are no longer on it are copied again.
DisketteIntake::Judgement DisketteIntake::WhyThisRunsDiskette(const DirectoryListing& root) {
  run_.diskette.serial = run_.platform.VolumeSerial(run_.DestRoot());
  // A diskette the run formatted keeps the label it was given where the
  // system cannot read labels.
  if (const std::optional<std::string> label = run_.platform.VolumeLabel(run_.DestRoot()))
    run_.diskette.label = *label;
  const DisketteRecord::Sighting seen =
      run_.table.Copies.Look(root, run_.diskette.serial, run_.runStart);
  if (seen.diskette == 0) return {};
  const std::string number = TextFromNumber(seen.diskette);
  if (!seen.byCopies) {
    // Only its serial is that diskette's: it was emptied since, or copied
    // sector by sector from it. The user knows which.
    const int answer = run_.platform.MessageBox(
        "This diskette has the serial number of diskette " + number +
            " of this run, but none of the files copied onto diskette " + number +
            " are on it.\r\rIs it diskette " + number +
            ", emptied since? Yes copies its files again; No takes it as another diskette.",
        mb::kYesNo + mb::kQuestion, kProgramTitle);
    if (answer == mb::kIdYes) {
      run_.TakeBackCopies(seen.missing);
      run_.RemoveStaleJoinFiles(seen.diskette);
    }
    return {std::nullopt, true};
  }
  run_.TakeBackCopies(seen.missing);
  // A file it held the last part of, whose other parts are lost, has a
  // new batch on another diskette: the old one goes while it can.
  run_.RemoveStaleJoinFiles(seen.diskette);
  std::string why =
      "This diskette already holds files copied in this run: it seems to be diskette " + number +
      ".";
  if (!seen.missing.empty()) {
    why += " It no longer holds " + TextFromNumber(static_cast<std::int64_t>(seen.missing.size())) +
           " of the files copied onto it; they will be copied onto another diskette.";
  }
  return {why + "\r\rTake it out and insert a new diskette."};
}

// A copy cut off by a crash or a kill left its temporary file behind: it is
// no file of the user's, and it takes room and a root slot.
void DisketteIntake::RemoveCutOffCopy(DirectoryListing& root) {
  const std::string cutOff = FoldedName(kCopyUnderWayName);
  std::erase_if(root.entries, [&](const DirectoryEntry& entry) {
    return entry.ordinaryFile && FoldedName(entry.name) == cutOff &&
           run_.platform.DeleteFile(run_.DestRoot() + entry.name).ok();
  });
}

// What the diskette holds when empty, and in what unit its files take space.
void DisketteIntake::MeasureDiskette() {
  run_.diskette.emptyBytes = run_.destSpace.TotalBytes;
  const RawDiskSpace raw = run_.platform.QueryRawDiskSpace(run_.DestRoot());
  run_.diskette.clusterBytes =
      raw.ok ? static_cast<std::int64_t>(raw.bytesPerSector * raw.sectorsPerCluster) : 0;
}

void DisketteIntake::CountDiskette() {
  run_.SetCount(Field::DiskNumber, run_.Count(Field::DiskNumber) + 1, true);
  run_.destSpace.RootPath = run_.DestRoot();
  counted_ = true;
}

}  // namespace vantrel
