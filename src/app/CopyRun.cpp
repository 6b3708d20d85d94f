#include "app/CopyRun.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "app/DisketteRecord.h"
#include "app/FirstFitIndex.h"
#include "app/SourceScan.h"
#include "platform/portable/TextFormat.h"

namespace vantrel {

namespace {

// A diskette with less free space than this is taken to hold files.
constexpr std::int32_t kEmptyDisketteBytes = 1'440'000;
constexpr char kProgramTitle[] = "VANTREL 1.0";

// Adds a line ended by a carriage return, as the summary box expects.
void AppendLine(std::string& text, const std::string& line) {
  text += line;
  text += '\r';
}

// One press of Ok: the state of the run, from the first diskette prompt to
// the summary.
class CopyRun {
 public:
  CopyRun(MainFormView& view, Platform& platform, FileTable& table, DiskSpaceInfo& destSpace)
      : view_(view), platform_(platform), table_(table), destSpace_(destSpace) {}

  void Run();

 private:
  enum class Choice { Go, Stop };

  std::int64_t Count(Field field) const { return NumberFromText(view_.Text(field)); }
  void SetCount(Field field, std::int64_t value, bool repaint) {
    view_.SetText(field, TextFromNumber(value));
    if (repaint) view_.Repaint(field);
  }
  // The number of files in the table, as Total Files shows it.
  std::size_t FileCount() const {
    const std::int64_t n = Count(Field::FilesToCopy);
    const auto slots = static_cast<std::int64_t>(table_.FileNames.size()) - 1;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(n, 0, slots));
  }
  std::string DestRoot() const { return view_.DestDriveText().substr(0, 2) + "\\"; }
  void Box(const std::string& text) {
    platform_.MessageBox(text, mb::kOkOnly + mb::kExclamation, kProgramTitle);
  }

  bool DestinationIsSource();
  bool SourceOnDestinationVolume();
  void StartTable();

  // What became of the erase offer, as the drive shows it after the answer.
  enum class Offer { Kept, Erased, Swapped };

  Choice PrepareDiskette(bool first);
  void StartDiskette();
  Choice AskForDiskette();
  void ReleaseDiskette();
  bool LoadDiskette();
  bool Loaded(const MediumOutcome& loaded);
  bool FormatOffer();
  bool AcceptDiskette();
  std::optional<std::string> WhyNotWritable(const DriveStatus& drive);
  std::optional<std::string> WhyThisRunsDiskette(const DirectoryListing& root);
  void RemoveCutOffCopy(DirectoryListing& root);
  void CountDiskette();
  Offer EraseOffer(const DirectoryListing& shown);
  void NoteNamesOn(const DirectoryListing& root);
  Choice AfterBox();
  bool DisketteStillInDrive();
  std::optional<DirectoryListing> SameDisketteAsListed(const DirectoryListing& listed);
  bool StillListed(const DirectoryEntry& entry);
  Choice TakeTheDisketteInTheDrive();
  void GiveUpDisketteTakenOut(bool runGoesOn);
  std::int64_t CopiedSize(std::size_t i) const;

  void ShowFreeBytes();
  void ShowPercentUsed();
  std::size_t Search();
  void Park(std::size_t i);
  void LeaveOut(std::size_t i, std::int64_t size);
  bool NothingFitsBox();
  Choice CopyFound(std::size_t i);
  void TakeBackCopies(const std::vector<std::size_t>& indexes);
  bool FlushDiskette(bool runGoesOn);
  void ReadBackDiskette(bool runGoesOn);
  bool SourceUnchanged(std::size_t i) const;
  void Complete();

  MainFormView& view_;
  Platform& platform_;
  FileTable& table_;
  DiskSpaceInfo& destSpace_;

  std::int64_t runStart_ = 0;            // on the clock of the diskette's change times
  std::optional<std::uint32_t> serial_;  // of the diskette in the drive, where it has one
  std::int64_t remaining_ = 0;
  std::int64_t uncopiedAtStart_ = 0;  // the files this run set out to copy
  bool stopped_ = false;
  bool diskFull_ = false;  // the medium refused a file for want of room
  bool disketteDrive_ = false;
  bool counted_ = false;              // the diskette being readied has its number
  bool askedAboutSerial_ = false;     // the diskette being readied was asked about
  bool lookAgain_ = false;            // a box was answered while filling: look at the drive first
  bool promptedBefore_ = false;       // a prompt for a diskette came up in this run
  bool releaseFailed_ = false;        // the diskette at the last prompt could not be unmounted
  std::int64_t diskettesBefore_ = 0;  // numbered by the stopped runs this one goes on from
  DirectoryListing accepted_;         // the diskette in the drive, as it was when taken
  std::vector<std::size_t> onThisDiskette_;          // table indexes copied since the last prompt
  std::set<std::string> namesOnDiskette_;            // folded: FAT does not tell a.txt from A.TXT
  std::optional<FirstFitIndex> fit_;                 // uncopied files by size, in table order
  std::vector<std::size_t> parked_;                  // kept off this diskette by a name on it
  std::int64_t skippedCount_ = 0;                    // left out of this run by the user
  SizeResult picked_;                                // the source as the search last read it
  std::map<std::size_t, SizeResult> copiedSources_;  // the sources as this run copied them
  std::vector<bool> copiedBefore_;      // by a run that was stopped, before this one began
  std::string firstImage_, lastImage_;  // of a drive that makes its diskettes as images
};

void CopyRun::Run() {
  if (DestinationIsSource() || SourceOnDestinationVolume()) return;
  // A run that goes on after a stopped one knows that run's diskettes too.
  if (table_.Copies.Empty()) {
    table_.CopiesSince = platform_.Now();
    table_.DiskettesBefore = 0;
  }
  runStart_ = table_.CopiesSince;
  // Its diskettes are numbered on from the stopped run's, so that Disk # and
  // a diskette recognised as one of that run's never share a number.
  diskettesBefore_ = table_.DiskettesBefore;
  if (diskettesBefore_ > 0) SetCount(Field::DiskNumber, diskettesBefore_, false);
  StartTable();

  // A drive that makes its diskettes makes none for a run with nothing to copy.
  const bool noDiskette =
      remaining_ == 0 && platform_.QueryDrive(DestRoot()).kind == DriveKind::ImageFolder;
  if (!noDiskette && PrepareDiskette(true) == Choice::Stop) {
    stopped_ = true;
  } else {
    while (remaining_ > 0 && !stopped_) {
      if (AfterBox() == Choice::Stop) {
        stopped_ = true;
        break;
      }
      QueryDiskSpace(platform_, destSpace_);
      const std::size_t i = diskFull_ ? 0 : Search();
      // A box came up during the search: the drive is looked at first.
      if (lookAgain_) continue;
      if (i != 0) {
        if (CopyFound(i) == Choice::Stop) stopped_ = true;
      } else if (remaining_ > 0) {
        // A new image is as empty as this one: no other diskette would help.
        if (onThisDiskette_.empty() && !diskFull_ && !lastImage_.empty()) {
          Box("No remaining file fits on an empty diskette image (" + TextFromNumber(remaining_) +
              " left).");
          stopped_ = true;
          break;
        }
        if (onThisDiskette_.empty() && !NothingFitsBox()) {
          stopped_ = true;
          break;
        }
        if (PrepareDiskette(false) == Choice::Stop) {
          stopped_ = true;
          break;
        }
        view_.Repaint(Field::DiskNumber);
      }
      ShowPercentUsed();
    }
  }
  Complete();
  platform_.RunOver(DestRoot());
}

bool CopyRun::DestinationIsSource() {
  const std::string root = DestRoot();
  if (table_.SourcePrefix.empty() || !platform_.SameDirectory(root, table_.SourcePrefix)) {
    return false;
  }
  platform_.MessageBox("The destination " + root +
                           " is the source directory itself: its files would be copied onto "
                           "themselves.\r\rChoose another destination drive or source directory.",
                       mb::kOkOnly + mb::kStop, kProgramTitle);
  return true;
}

// A source directory on the destination's volume would lead into whatever
// diskette is in the drive after a swap, and the sources deleted at the end
// would be files of that diskette.
bool CopyRun::SourceOnDestinationVolume() {
  const std::string root = DestRoot();
  if (table_.SourcePrefix.empty() || !platform_.SameVolume(root, table_.SourcePrefix)) {
    return false;
  }
  platform_.MessageBox("The source directory " + table_.SourcePrefix +
                           " is on the destination drive " + root +
                           " itself: after a change of diskette it would lead into another "
                           "diskette.\r\rChoose a source directory on another drive, or another "
                           "destination drive.",
                       mb::kOkOnly + mb::kStop, kProgramTitle);
  return true;
}

// The files still to copy: those of the table not copied by an earlier,
// stopped run.
void CopyRun::StartTable() {
  std::vector<std::int64_t> sizes(FileCount() + 1, FirstFitIndex::kAbsent);
  copiedBefore_.assign(sizes.size(), false);
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    if (table_.FileCopied[i] != 0) {
      copiedBefore_[i] = true;
      continue;
    }
    sizes[i] = table_.FileSizes[i];
    ++remaining_;
  }
  uncopiedAtStart_ = remaining_;
  fit_.emplace(sizes);
}

// Readies the next diskette: flushes the one in the drive, asks for another
// until the one in the drive is taken (AcceptDiskette).
CopyRun::Choice CopyRun::PrepareDiskette(bool first) {
  // What went onto the diskette in the drive must be on the medium before
  // the user is asked to take it out.
  // When that fails, its files are copied again onto the next one.
  if (!first) FlushDiskette(true);
  StartDiskette();
  for (;;) {
    if (AskForDiskette() == Choice::Stop) return Choice::Stop;
    if (LoadDiskette() && AcceptDiskette()) return Choice::Go;
  }
}

void CopyRun::StartDiskette() {
  onThisDiskette_.clear();
  namesOnDiskette_.clear();
  diskFull_ = false;
  counted_ = false;
  for (std::size_t i : parked_) fit_->Set(i, table_.FileSizes[i]);
  parked_.clear();
}

// Takes the diskette in the drive as the run's next one when it can take
// files and is not one this run filled; counts it, shows its space and, on
// a diskette drive, offers to erase it. Nothing is erased or written on
// what was looked at before a box: after the offer's answer the drive is
// looked at again, and a diskette swapped meanwhile is looked at from the
// start. Gives false, having said why, when the diskette is not taken.
bool CopyRun::AcceptDiskette() {
  for (;;) {
    const DriveStatus drive = platform_.QueryDrive(DestRoot());
    disketteDrive_ = drive.kind == DriveKind::Diskette;
    DirectoryListing root;
    std::optional<std::string> refused = WhyNotWritable(drive);
    if (!refused) {
      root = platform_.ListDirectory(DestRoot());
      askedAboutSerial_ = false;
      refused = WhyThisRunsDiskette(root);
    }
    if (refused) {
      Box(*refused);
      return false;
    }
    // The answer about a serial holds for the diskette it was asked about.
    if (askedAboutSerial_ && !SameDisketteAsListed(root)) continue;
    RemoveCutOffCopy(root);
    if (!counted_) CountDiskette();
    QueryDiskSpace(platform_, destSpace_);
    ShowFreeBytes();
    // Only a diskette is ever erased: on any other drive the run fills the
    // space that remains.
    if (disketteDrive_ && destSpace_.FreeBytes < kEmptyDisketteBytes) {
      const Offer offer = EraseOffer(root);
      if (offer == Offer::Swapped) continue;
      if (offer == Offer::Erased) root = platform_.ListDirectory(DestRoot());
    }
    NoteNamesOn(root);
    accepted_ = std::move(root);
    return true;
  }
}

CopyRun::Choice CopyRun::AskForDiskette() {
  // A drive that makes its own diskettes needs no swap: each is a new,
  // empty image, so there is nothing to erase either.
  if (platform_.QueryDrive(DestRoot()).kind == DriveKind::ImageFolder) {
    const NewDiskette made = platform_.MakeDiskette(DestRoot());
    if (!made.outcome.ok()) {
      platform_.MessageBox("No new diskette image could be made in Drive " + view_.DestDriveText() +
                               ": " + made.outcome.reason +
                               ".\r\rThe run stops; no source file is deleted.",
                           mb::kOkOnly + mb::kStop, kProgramTitle);
      return Choice::Stop;
    }
    if (firstImage_.empty()) firstImage_ = made.name;
    lastImage_ = made.name;
    return Choice::Go;
  }
  // Every prompt but the run's first asks for the diskette in the drive to
  // be taken out.
  if (std::exchange(promptedBefore_, true)) ReleaseDiskette();
  const int answer = platform_.MessageBox("Place a diskette in Drive " + view_.DestDriveText(),
                                          mb::kOkCancel + mb::kStop, "NOTE:");
  return answer == mb::kIdOk ? Choice::Go : Choice::Stop;
}

// A diskette the desktop mounted is unmounted before the user is asked to
// take it out: one pulled out while mounted leaves its file system in use
// on the next diskette. When it cannot be, the user hears why first.
void CopyRun::ReleaseDiskette() {
  const MediumOutcome released = platform_.ReleaseMedium(DestRoot());
  releaseFailed_ = false;
  switch (released.step) {
    case MediumStep::Done:
    case MediumStep::NotHandled:
    case MediumStep::NoMedium:
      return;
    case MediumStep::Busy:
      Box("The diskette in drive " + view_.DestDriveText() +
          " cannot be unmounted yet: " + released.reason +
          ".\r\rClose what uses it (a file manager window showing it, a file opened from it), "
          "then press OK at the next prompt. Take the diskette out only once the drive says it "
          "is unmounted.");
      break;
    default:
      Box("The diskette in drive " + view_.DestDriveText() +
          " cannot be unmounted: " + released.reason +
          ".\r\rUnmount it in the file manager (Eject), then change the diskette and press OK "
          "at the next prompt.");
      break;
  }
  releaseFailed_ = true;
}

// After OK at a prompt: the diskette put in is mounted where the desktop
// mounts diskettes, or offered a format when it has no file system. Gives
// false, having said why, when the drive is to be asked for again.
bool CopyRun::LoadDiskette() {
  // The diskette that could not be unmounted is tried again before the
  // prompt, which then says whether it can be taken out.
  if (std::exchange(releaseFailed_, false)) return false;
  return Loaded(platform_.LoadMedium(DestRoot()));
}

bool CopyRun::Loaded(const MediumOutcome& loaded) {
  switch (loaded.step) {
    case MediumStep::Done:
    case MediumStep::NotHandled:
    case MediumStep::NoMedium:
      // What the drive shows now is checked as on any drive.
      return true;
    case MediumStep::NotFormatted:
      if (platform_.QueryDrive(DestRoot()).kind == DriveKind::Diskette) return FormatOffer();
      Box("The medium in drive " + view_.DestDriveText() +
          " is not formatted.\r\rFormat it, or insert another one, then press OK at the next "
          "prompt.");
      return false;
    case MediumStep::NotAuthorized:
      Box("The diskette in drive " + view_.DestDriveText() +
          " could not be mounted: " + loaded.reason +
          ".\r\rOpen it in the file manager, which mounts it, then press OK at the next "
          "prompt.");
      return false;
    default:
      Box("The diskette in drive " + view_.DestDriveText() + " could not be mounted: " +
          loaded.reason + ".\r\rInsert another diskette, then press OK at the next prompt.");
      return false;
  }
}

// A diskette without a file system is formatted only when the user says
// so, and only while the drive still holds one without a file system: a
// diskette put in while the box was up is checked from the start instead.
bool CopyRun::FormatOffer() {
  const int answer =
      platform_.MessageBox("The diskette in drive " + view_.DestDriveText().substr(0, 2) +
                               " is not formatted. Format it now? Everything on "
                               "it will be lost.",
                           mb::kYesNo + mb::kQuestion + mb::kDefButton2, kProgramTitle);
  if (answer != mb::kIdYes) return false;
  const MediumOutcome again = platform_.LoadMedium(DestRoot());
  if (again.step != MediumStep::NotFormatted) return Loaded(again);
  const std::int64_t number = Count(Field::DiskNumber) + (counted_ ? 0 : 1);
  const MediumOutcome formatted =
      platform_.FormatMedium(DestRoot(), "DISK " + TextFromNumber(number));
  if (formatted.step == MediumStep::Done) return true;
  Box("The diskette in drive " + view_.DestDriveText() + " could not be formatted: " +
      formatted.reason + ".\r\rInsert another diskette, then press OK at the next prompt.");
  return false;
}

// Why the drive cannot take files as a whole: no diskette in it, or one
// that refuses writes. Nothing when it can.
std::optional<std::string> CopyRun::WhyNotWritable(const DriveStatus& drive) {
  if (!drive.hasMedium) {
    return "There is no diskette in drive " + view_.DestDriveText() +
           ".\r\rInsert a diskette, then press OK at the next prompt.";
  }
  if (!drive.writable.ok()) {
    return "The diskette in drive " + view_.DestDriveText() +
           " cannot take files: " + drive.writable.reason +
           ".\r\rTake it out and insert another diskette.";
  }
  return std::nullopt;
}

// A diskette of this run that comes back is never counted twice; those of
// its copies that are no longer on it are copied again.
std::optional<std::string> CopyRun::WhyThisRunsDiskette(const DirectoryListing& root) {
  serial_ = platform_.VolumeSerial(DestRoot());
  const DisketteRecord::Sighting seen = table_.Copies.Look(root, serial_, runStart_);
  if (seen.diskette == 0) return std::nullopt;
  const std::string number = TextFromNumber(seen.diskette);
  if (!seen.byCopies) {
    // Only its serial is that diskette's: it was emptied since, or copied
    // sector by sector from it. The user knows which.
    const int answer = platform_.MessageBox(
        "This diskette has the serial number of diskette " + number +
            " of this run, but none of the files copied onto diskette " + number +
            " are on it.\r\rIs it diskette " + number +
            ", emptied since? Yes copies its files again; No takes it as another diskette.",
        mb::kYesNo + mb::kQuestion, kProgramTitle);
    if (answer == mb::kIdYes) TakeBackCopies(seen.missing);
    askedAboutSerial_ = true;
    return std::nullopt;
  }
  TakeBackCopies(seen.missing);
  std::string why =
      "This diskette already holds files copied in this run: it seems to be diskette " + number +
      ".";
  if (!seen.missing.empty()) {
    why += " It no longer holds " + TextFromNumber(static_cast<std::int64_t>(seen.missing.size())) +
           " of the files copied onto it; they will be copied onto another diskette.";
  }
  return why + "\r\rTake it out and insert a new diskette.";
}

// A copy cut off by a crash or a kill left its temporary file behind: it is
// no file of the user's, and it takes room and a root slot.
void CopyRun::RemoveCutOffCopy(DirectoryListing& root) {
  const std::string cutOff = FoldedName(kCopyUnderWayName);
  std::erase_if(root.entries, [&](const DirectoryEntry& entry) {
    return entry.ordinaryFile && FoldedName(entry.name) == cutOff &&
           platform_.DeleteFile(DestRoot() + entry.name).ok();
  });
}

void CopyRun::CountDiskette() {
  SetCount(Field::DiskNumber, Count(Field::DiskNumber) + 1, true);
  destSpace_.RootPath = DestRoot();
  counted_ = true;
}

// Whether two listings show the same ordinary files, by name and size.
bool SameFiles(const DirectoryListing& a, const DirectoryListing& b) {
  const auto files = [](const DirectoryListing& listing) {
    std::vector<std::pair<std::string, std::int64_t>> found;
    for (const DirectoryEntry& entry : listing.entries)
      if (entry.ordinaryFile) found.emplace_back(FoldedName(entry.name), entry.size);
    std::sort(found.begin(), found.end());
    return found;
  };
  return a.error == b.error && files(a) == files(b);
}

// After a box: whether the drive still holds the diskette that was listed
// before it, by its files and, where it has one, its serial; gives the new
// listing when it does.
std::optional<DirectoryListing> CopyRun::SameDisketteAsListed(const DirectoryListing& listed) {
  const DriveStatus drive = platform_.QueryDrive(DestRoot());
  if (!drive.hasMedium || !drive.writable.ok()) return std::nullopt;
  if (platform_.VolumeSerial(DestRoot()) != serial_) return std::nullopt;
  DirectoryListing now = platform_.ListDirectory(DestRoot());
  if (!SameFiles(listed, now)) return std::nullopt;
  return now;
}

// Whether the drive still holds the diskette listed, with this file of it
// as listed.
bool CopyRun::StillListed(const DirectoryEntry& entry) {
  if (platform_.VolumeSerial(DestRoot()) != serial_) return false;
  const SizeResult now = platform_.FileSize(DestRoot() + entry.name);
  return now.error == err::kNone && now.size == entry.size;
}

// The answer holds for the diskette the box was about, and for nothing
// else: the drive is looked at again, and only the files of that listing,
// still there, are erased. The files of this run that it held go onto a
// later diskette.
CopyRun::Offer CopyRun::EraseOffer(const DirectoryListing& shown) {
  const int answer = platform_.MessageBox("This disk has files. Erase them?",
                                          mb::kYesNo + mb::kQuestion + mb::kDefButton2, "WARNING!");
  const std::optional<DirectoryListing> still = SameDisketteAsListed(shown);
  if (!still) return Offer::Swapped;
  if (answer != mb::kIdYes) return Offer::Kept;
  const DirectoryListing& now = *still;
  TakeBackCopies(table_.Copies.TakeBack(now));
  Outcome failed;
  std::set<std::string> erased;  // folded, as FAT matches a name to delete
  bool swapped = false;
  for (const DirectoryEntry& entry : now.entries) {
    if (!entry.ordinaryFile) continue;
    // A diskette swapped in while the others are erased may hold this
    // run's copies under the same names: each file goes only while the
    // drive still shows the diskette listed.
    if (!StillListed(entry)) {
      swapped = true;
      break;
    }
    erased.insert(FoldedName(entry.name));
    const Outcome gone = platform_.DeleteFile(destSpace_.RootPath.str() + entry.name);
    // Gone already is as good as erased.
    if (!gone.ok() && gone.error != err::kFileNotFound && failed.ok()) failed = gone;
  }
  if (swapped || platform_.VolumeSerial(DestRoot()) != serial_) {
    // The diskette changed while it was being erased: the deletes may have
    // reached the one put in. Copies of this run under those names cannot
    // be trusted, on whichever diskette they are: they are copied again.
    std::vector<std::size_t> hit;
    for (std::size_t i = 1; i <= FileCount(); ++i) {
      if (table_.FileCopied[i] == 1 && erased.count(FoldedName(table_.FileNames[i])))
        hit.push_back(i);
    }
    TakeBackCopies(hit);
    return Offer::Swapped;
  }
  if (!failed.ok()) {
    Box("Some files on this diskette could not be erased: " + failed.reason + ".");
    lookAgain_ = true;
  }
  return Offer::Erased;
}

// A file the diskette held before the run wrote to it is never replaced.
void CopyRun::NoteNamesOn(const DirectoryListing& root) {
  for (const DirectoryEntry& entry : root.entries) namesOnDiskette_.insert(FoldedName(entry.name));
}

void CopyRun::ShowFreeBytes() {
  view_.SetText(Field::BytesLeft, FormatGrouped(destSpace_.FreeBytes));
  view_.Repaint(Field::BytesLeft);
}

void CopyRun::ShowPercentUsed() {
  view_.SetText(Field::Percent,
                TextFromNumber(static_cast<std::int64_t>(std::floor(destSpace_.PercentUsed))));
  view_.Repaint(Field::Percent);
}

// The first file in table order that is not yet copied and fits the free
// space; 0 when there is none. The size is read again when a file is picked,
// so a file that grew since the scan is caught. A file whose size cannot be
// read is picked, so that its copy fails and the user hears why.
std::size_t CopyRun::Search() {
  for (;;) {
    const std::size_t i = fit_->FindFirst(destSpace_.FreeBytes);
    if (i == 0) return 0;
    const std::string& name = table_.FileNames[i];
    if (namesOnDiskette_.count(FoldedName(name))) {
      Park(i);
      continue;
    }
    const SizeResult size = platform_.FileSize(table_.SourcePrefix + name);
    if (size.error == err::kNone && size.size > kLargestFileTaken) {
      LeaveOut(i, size.size);
      continue;
    }
    if (size.error != err::kNone || size.size <= destSpace_.FreeBytes) {
      table_.CurrentName = name;
      picked_ = size;
      return i;
    }
    table_.FileSizes[i] = size.size;
    fit_->Set(i, size.size);
  }
}

// Keeps a file off this diskette, whose root has its name already.
void CopyRun::Park(std::size_t i) {
  fit_->Set(i, FirstFitIndex::kAbsent);
  parked_.push_back(i);
}

// A file that grew past what a 1.44 MB diskette takes can never be placed.
void CopyRun::LeaveOut(std::size_t i, std::int64_t size) {
  table_.FileSizes[i] = size;
  fit_->Set(i, FirstFitIndex::kAbsent);
  --remaining_;
  lookAgain_ = true;
  Box(table_.SourcePrefix + table_.FileNames[i] + " has grown to " + FormatGrouped(size) +
      " bytes since the list was made: it no longer fits on a 1.44 MB diskette and is left out "
      "of this run.");
}

// Nothing at all went onto the diskette in the drive. Says what the files
// left need; gives whether the user wants to try another diskette.
bool CopyRun::NothingFitsBox() {
  std::string need;
  if (!parked_.empty()) {
    need = " " + table_.FileNames[parked_.front()] +
           " is on this diskette already and is never replaced.";
  } else {
    std::size_t smallest = 0;
    for (std::size_t i = 1; i <= FileCount(); ++i) {
      if (fit_->Get(i) == FirstFitIndex::kAbsent) continue;
      if (smallest == 0 || table_.FileSizes[i] < table_.FileSizes[smallest]) smallest = i;
    }
    if (smallest != 0) {
      need = " The smallest, " + table_.FileNames[smallest] + ", needs " +
             FormatGrouped(table_.FileSizes[smallest]) + " bytes.";
    }
  }
  const int answer = platform_.MessageBox(
      "No remaining file fits on this diskette (" + TextFromNumber(remaining_) + " left)." + need +
          "\r\rPress OK to try another diskette, or Cancel to stop the run.",
      mb::kOkCancel + mb::kExclamation, kProgramTitle);
  return answer == mb::kIdOk;
}

CopyRun::Choice CopyRun::CopyFound(std::size_t i) {
  SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) + 1, true);
  --remaining_;
  QueryDiskSpace(platform_, destSpace_);
  ShowFreeBytes();
  const std::string from = table_.SourcePrefix + table_.CurrentName;
  const std::string to = destSpace_.RootPath.str() + table_.CurrentName;
  const Outcome copied = platform_.CopyFile(from, to, CopyMode::NewFileOnly);
  if (copied.ok()) {
    table_.FileCopied[i] = 1;
    fit_->Set(i, FirstFitIndex::kAbsent);
    onThisDiskette_.push_back(i);
    namesOnDiskette_.insert(FoldedName(table_.CurrentName));
    copiedSources_[i] = picked_;
    // The record keeps the name the diskette stores the copy under, which
    // FAT may have changed ("notes." becomes "notes").
    const std::optional<DirectoryEntry> stored = platform_.StoredEntry(to);
    table_.Copies.SetSerial(Count(Field::DiskNumber), serial_);
    table_.Copies.Add(Count(Field::DiskNumber), stored ? stored->name : table_.CurrentName,
                      CopiedSize(i), i, stored ? stored->created : 0);
    return Choice::Go;
  }

  // The file is not on the diskette: it is not counted as copied.
  SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) - 1, true);
  ++remaining_;
  if (copied.error == err::kFileAlreadyExists) {
    // Written there since the diskette was listed: it is kept, and the
    // file waits for the next diskette.
    Park(i);
    return Choice::Go;
  }
  if (copied.error == err::kDiskFull) {
    // No room for the file, or no entry left in the root directory: the
    // diskette is full, and the next one takes the file.
    diskFull_ = true;
    return Choice::Go;
  }
  const int answer = platform_.MessageBox(
      "Could not copy " + from + " to " + to + ": " + copied.reason +
          ".\r\rRetry copies it again, Skip leaves it out of this run, Stop ends the run.",
      mb::kAbortRetryIgnore + mb::kExclamation, kProgramTitle);
  if (answer != mb::kIdRetry && answer != mb::kIdIgnore) return Choice::Stop;
  // The diskette may have been changed while the box was up.
  lookAgain_ = true;
  if (answer == mb::kIdIgnore) {
    fit_->Set(i, FirstFitIndex::kAbsent);
    ++skippedCount_;
    --remaining_;
  }
  return Choice::Go;
}

// The size a copy was written with: its source's as the search read it.
std::int64_t CopyRun::CopiedSize(std::size_t i) const {
  const auto copied = copiedSources_.find(i);
  if (copied != copiedSources_.end() && copied->second.error == err::kNone)
    return copied->second.size;
  return table_.FileSizes[i];
}

// After a box answered while the run fills a diskette, nothing more is
// written before the drive is looked at again.
CopyRun::Choice CopyRun::AfterBox() {
  if (!std::exchange(lookAgain_, false) || DisketteStillInDrive()) return Choice::Go;
  return TakeTheDisketteInTheDrive();
}

// Whether the diskette in the drive is still the one the run was filling,
// and can take files: every copy put on it is there with its size; before
// the first, it holds what it held when it was taken.
bool CopyRun::DisketteStillInDrive() {
  const DriveStatus drive = platform_.QueryDrive(DestRoot());
  if (!drive.hasMedium || !drive.writable.ok()) return false;
  const DirectoryListing now = platform_.ListDirectory(DestRoot());
  if (now.error != err::kNone) return false;
  if (onThisDiskette_.empty()) return SameFiles(accepted_, now);
  std::map<std::string, std::int64_t> there;
  for (const DirectoryEntry& entry : now.entries)
    if (entry.ordinaryFile) there[FoldedName(entry.name)] = entry.size;
  return std::all_of(onThisDiskette_.begin(), onThisDiskette_.end(), [&](std::size_t i) {
    const auto found = there.find(FoldedName(table_.FileNames[i]));
    return found != there.end() && found->second == CopiedSize(i);
  });
}

// The diskette was changed or taken out while a box was up. What went onto
// the one taken out was never flushed there, so it is copied again; the
// diskette now in the drive is checked like any other, and taken in place
// of the other one, or a diskette is asked for.
CopyRun::Choice CopyRun::TakeTheDisketteInTheDrive() {
  // A diskette that took nothing keeps its number for the one in its place.
  const bool keepNumber = onThisDiskette_.empty();
  GiveUpDisketteTakenOut(true);
  StartDiskette();
  counted_ = keepNumber;
  if (AcceptDiskette()) return Choice::Go;
  for (;;) {
    if (AskForDiskette() == Choice::Stop) return Choice::Stop;
    if (LoadDiskette() && AcceptDiskette()) return Choice::Go;
  }
}

void CopyRun::GiveUpDisketteTakenOut(bool runGoesOn) {
  if (onThisDiskette_.empty()) return;
  std::string names;
  for (std::size_t i : onThisDiskette_) names += (names.empty() ? "" : ", ") + table_.FileNames[i];
  Box("The diskette in drive " + view_.DestDriveText() +
      " is not the one the run was filling: it was changed or taken out while a box was up. "
      "These files went onto the diskette taken out and may not be complete on it: " +
      names +
      (runGoesOn ? ".\r\rThey will be copied again." : ".\r\rThey are not counted as copied."));
  TakeBackCopies(std::vector<std::size_t>(onThisDiskette_));
}

// Files this run copied whose copies are lost or cannot be trusted: they
// count as not copied and go onto a later diskette.
void CopyRun::TakeBackCopies(const std::vector<std::size_t>& indexes) {
  std::int64_t lost = 0;
  for (std::size_t i : indexes) {
    if (i >= copiedBefore_.size() || table_.FileCopied[i] != 1) continue;
    table_.FileCopied[i] = 0;
    table_.Copies.Forget(i);
    fit_->Set(i, table_.FileSizes[i]);
    copiedSources_.erase(i);
    std::erase(onThisDiskette_, i);
    ++remaining_;
    // A stopped run's copy was never counted by this run: the file joins
    // those this run has to copy.
    if (copiedBefore_[i]) {
      copiedBefore_[i] = false;
      ++uncopiedAtStart_;
    } else {
      ++lost;
    }
  }
  if (lost > 0) SetCount(Field::CopiedFiles, Count(Field::CopiedFiles) - lost, true);
}

// Flushes the diskette in the drive. When that fails, the files copied onto
// it since the last prompt cannot be trusted: they count as not copied and
// are copied again.
bool CopyRun::FlushDiskette(bool runGoesOn) {
  if (onThisDiskette_.empty()) return true;
  const Outcome flushed = platform_.FlushDrive(destSpace_.RootPath.str());
  if (!flushed.ok()) {
    Box("The files copied to this diskette could not be written to it: " + flushed.reason +
        (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                   : ".\r\rThey are not counted as copied."));
    TakeBackCopies(std::vector<std::size_t>(onThisDiskette_));
    return false;
  }
  if (view_.EraseFilesChecked()) ReadBackDiskette(runGoesOn);
  return true;
}

// Before their sources may be deleted, the copies are read back from the
// medium and compared with them.
void CopyRun::ReadBackDiskette(bool runGoesOn) {
  std::vector<std::size_t> bad;
  std::string names;
  for (std::size_t i : onThisDiskette_) {
    const std::string& name = table_.FileNames[i];
    const Outcome same =
        platform_.VerifyCopy(table_.SourcePrefix + name, destSpace_.RootPath.str() + name);
    if (same.ok()) continue;
    // A source that went or changed since its copy cannot judge the copy:
    // the copy stays, and so does whatever is left of the source.
    if (!SourceUnchanged(i)) {
      copiedSources_.erase(i);
      continue;
    }
    bad.push_back(i);
    names += (names.empty() ? "" : ", ") + name + " (" + same.reason + ")";
  }
  if (bad.empty()) return;
  // A faulty copy goes, so that its name is free, but only while it is
  // this run's own: a diskette swapped at an error box may hold an older
  // file of that name.
  const DirectoryListing root = platform_.ListDirectory(destSpace_.RootPath.str());
  for (std::size_t i : bad) {
    const std::string folded = FoldedName(table_.FileNames[i]);
    for (const DirectoryEntry& entry : root.entries) {
      if (FoldedName(entry.name) == folded && table_.Copies.IsCopyOf(i, entry, runStart_))
        platform_.DeleteFile(destSpace_.RootPath.str() + entry.name);
    }
  }
  TakeBackCopies(bad);
  Box("These copies did not read back from the diskette as their sources hold them: " + names +
      (runGoesOn ? ".\r\rThey will be copied again onto the next diskette."
                 : ".\r\rThey are not counted as copied, and their sources are kept."));
}

// Whether a source still has the size and modification time it had when
// this run copied it.
bool CopyRun::SourceUnchanged(std::size_t i) const {
  const auto copied = copiedSources_.find(i);
  if (copied == copiedSources_.end() || copied->second.error != err::kNone) return false;
  const SizeResult now = platform_.FileSize(table_.SourcePrefix + table_.FileNames[i]);
  return now.error == err::kNone && now.size == copied->second.size &&
         now.modified == copied->second.modified;
}

void CopyRun::Complete() {
  // The last diskette is flushed as what it is: the one the run filled, or
  // another one put in while a box was up.
  if (!onThisDiskette_.empty() && !DisketteStillInDrive())
    GiveUpDisketteTakenOut(false);
  else
    FlushDiskette(false);
  const std::size_t n = FileCount();
  std::int64_t notDeleted = 0;
  bool everyFileCopied = true;
  for (std::size_t i = 1; i <= n; ++i)
    everyFileCopied = everyFileCopied && table_.FileCopied[i] == 1;
  // Only a finished run deletes sources, and only those whose copy this run
  // wrote, flushed and read back, and which did not change since.
  if (view_.EraseFilesChecked() && !stopped_) {
    for (std::size_t i = 1; i <= n; ++i) {
      if (table_.FileCopied[i] != 1) continue;
      table_.CurrentName = table_.FileNames[i];
      if (!SourceUnchanged(i) ||
          !platform_.DeleteFile(table_.SourcePrefix + table_.CurrentName).ok()) {
        ++notDeleted;
      }
    }
  }

  std::string summary = stopped_          ? "Vantrel 1.0 - Stopped!"
                        : everyFileCopied ? "Vantrel 1.0 - Complete!"
                                          : "Vantrel 1.0 - Finished with files left out!";
  summary += '\r';
  AppendLine(summary, " ");
  AppendLine(summary, "Summary:");
  AppendLine(summary, " ");
  AppendLine(summary,
             "Total Files copied.............." + SignedTextFromNumber(Count(Field::CopiedFiles)));
  AppendLine(summary, "Total Diskettes Used........." +
                          SignedTextFromNumber(Count(Field::DiskNumber) - diskettesBefore_));
  if (skippedCount_ > 0)
    AppendLine(summary, "Files skipped..................." + SignedTextFromNumber(skippedCount_));
  const std::int64_t left = uncopiedAtStart_ - Count(Field::CopiedFiles) - skippedCount_;
  if (left > 0)
    AppendLine(summary, "Files not copied................" + SignedTextFromNumber(left));
  if (notDeleted > 0)
    AppendLine(summary, "Sources not deleted............." + SignedTextFromNumber(notDeleted));
  if (!firstImage_.empty())
    AppendLine(summary, "Images written.................. " + firstImage_ +
                            (lastImage_ == firstImage_ ? "" : " to " + lastImage_));
  AppendLine(summary, " ");
  platform_.MessageBox(summary, mb::kOkOnly + mb::kInformation, "Note:");
  // Only a stopped run is gone on with.
  if (!stopped_) {
    table_.Copies = {};
    table_.CopiesSince = 0;
  }
  table_.DiskettesBefore = stopped_ ? Count(Field::DiskNumber) : 0;

  // A stopped run keeps Total Files and the copied flags, so that Ok goes
  // on with the files not yet copied.
  for (Field field : {Field::FilesToCopy, Field::CopiedFiles, Field::DiskNumber, Field::BytesLeft,
                      Field::Percent}) {
    if (field == Field::FilesToCopy && stopped_) continue;
    view_.SetText(field, "0");
  }
  view_.ShowAndRaise();
}

}  // namespace

void RunDisketteCopy(MainFormView& view, Platform& platform, FileTable& table,
                     DiskSpaceInfo& destSpace) {
  CopyRun(view, platform, table, destSpace).Run();
}

}  // namespace vantrel
