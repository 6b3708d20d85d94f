#pragma once

// The services the window's logic asks of the operating system and the
// desktop: files, drives, disk space, message boxes and the help engine.
// Paths handed in and out are DOS-style ("c:\home\ann\docs", "a:\REPORT.TXT");
// the implementation translates them to native paths at each call, so a
// diskette that was remounted elsewhere is found again. Failures come back as
// error numbers, never as exceptions.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisketteFormat.h"

namespace vantrel {

// Error numbers, as the BASIC runtime of DOS and Windows numbered them.
namespace err {
inline constexpr int kNone = 0;
inline constexpr int kBadFileName = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kDiskNotReady = 71;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace err

// A service's outcome: error 0 is success; reason is a short text for the
// user ("No space left on device") when error is not 0.
struct Outcome {
  int error = err::kNone;
  std::string reason;
  bool ok() const { return error == err::kNone; }
};

struct EnumResult {
  std::string name;  // without directory; empty after the last match
  int error = err::kNone;
};

struct SizeResult {
  std::int64_t size = 0;
  int error = err::kNone;
  std::int64_t modified = 0;  // modification time, nanoseconds since 1970
  // Where the system gives them at no extra cost, 0 elsewhere: when the
  // file's data or entry last changed (nanoseconds since 1970), and which
  // file the name leads to (an inode, a file index), so that a file
  // rewritten or replaced under the same size and time shows as another.
  std::int64_t changed = 0;
  std::uint64_t fileId = 0;
};

// Whether two looks at a file saw one version of it: the same size, times
// and file. A file rewritten in place, or another put under its name,
// differs in one of them.
inline bool SameVersion(const SizeResult& a, const SizeResult& b) {
  return a.error == err::kNone && b.error == err::kNone && a.size == b.size &&
         a.modified == b.modified && a.changed == b.changed && a.fileId == b.fileId;
}

// One entry of a directory, as the run looks at a diskette's root.
struct DirectoryEntry {
  std::string name;
  bool ordinaryFile = false;  // a regular file (or a link to one), not hidden
  std::int64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  // When the entry was last written, on the clock that Now() reads: a file
  // copied onto a diskette shows the time of its copy here, except on FAT,
  // whose entries keep no change time: there it is the modification time.
  std::int64_t changed = 0;
  // When the file was made, nanoseconds since 1970; 0 where the file system
  // keeps no creation time. A copy on FAT keeps it across remounts.
  std::int64_t created = 0;
  // The 8.3 name FAT keeps for the entry (what DOS shows), where it is
  // known; empty elsewhere.
  std::string shortName{};
};

struct DirectoryListing {
  std::vector<DirectoryEntry> entries;  // every entry but "." and ".."
  int error = err::kNone;
};

// The name a copy is written under in its destination directory until it is
// complete; then it is renamed to its real name. A file of this name on a
// diskette is what a run cut off mid-copy (a crash, a power cut) left there.
inline constexpr char kCopyUnderWayName[] = "~VANTRL~.TMP";

// What a file holds, as read in one pass.
struct FileRead {
  Outcome outcome;
  std::string bytes;
};

// A run of bytes of a file: the part of a large file that one diskette holds.
struct ByteRange {
  std::int64_t offset = 0;
  std::int64_t length = 0;
};

// What became of the copy of a part, with the CRC-32 of the bytes it
// wrote, taken from the bytes as they were copied.
struct PartCopy {
  Outcome outcome;
  std::uint32_t crc32 = 0;
};

// How a copy may treat a file of the same name at the destination.
enum class CopyMode {
  NewFileOnly,  // fail with kFileAlreadyExists: never replace what is there
  MayReplace,   // replace it (the run's own earlier, partial work)
};

// What a drive letter stands for, as a destination.
enum class DriveKind {
  Diskette,     // a: or b:, whose diskettes the user swaps
  ImageFolder,  // a folder of diskette images: each new diskette is a new image
  Other,        // any other volume
};

struct DriveStatus {
  DriveKind kind = DriveKind::Other;
  bool hasMedium = false;  // a volume is there now (a diskette in the drive)
  Outcome writable;        // why the root takes no new files, when it does not
};

// A diskette made by a drive that makes its own (an image folder).
struct NewDiskette {
  Outcome outcome;
  std::string name;  // "DSKA0003.IMG"
};

// What became of a request to the desktop's disks service (udisks2 on a
// Linux desktop), which mounts and unmounts removable media for the user.
enum class MediumStep {
  Done,           // done, or nothing was needed: the run goes on
  NotHandled,     // no such service, or a drive or volume it does not manage
  Busy,           // a program uses the medium: it is still mounted
  NotAuthorized,  // the service refused this user
  NoMedium,       // the drive reported no medium within the wait
  // After its fresh look at the medium, the service shows nothing on it:
  // no file system, no partition table, no other signature. A new
  // diskette, or one whose file system can no longer be read.
  NotFormatted,
  // The medium holds something the program cannot use and does not change
  // (reason names it: "an ext2 file system", "a partition table").
  Foreign,
  Unplugged,  // the letter's drive is gone: no other disk is used in its place
  // What the service shows at the letter is not its diskette drive with a
  // diskette (another disk, a fixed one, a medium larger than a diskette,
  // something on it mounted): nothing was done, and reason says what it is.
  NotTheDiskette,
  Failed,  // any other failure
};

struct MediumOutcome {
  MediumStep step = MediumStep::Done;
  std::string reason;  // a short text for the user when the step failed
  // For NotFormatted: the size of the medium as the drive reports it, in
  // bytes (what a format makes of it); 0 when the drive does not tell.
  std::uint64_t mediumBytes = 0;
};

// The block device a drive letter follows and where it is mounted now
// (empty when it is not), in the system's own path syntax.
struct DriveBacking {
  std::string device;  // "/dev/sdb"
  std::string mountPoint;
};

// A drive's space in the units the Windows query gives. Counts are 64-bit
// here; the drive-space record decides how to hold larger values.
struct RawDiskSpace {
  bool ok = false;
  std::uint64_t sectorsPerCluster = 0;
  std::uint64_t bytesPerSector = 0;
  std::uint64_t freeClusters = 0;
  std::uint64_t totalClusters = 0;
};

// One entry of a drive selector: "a: [/media/floppy]". The text begins with
// the letter and a colon.
struct DriveEntry {
  std::string text;
  bool imageFolder = false;  // a folder of diskette images: a destination, never a source
};

// Message box styles and answers, by the numbers Windows gives them.
namespace mb {
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kAbortRetryIgnore = 2;  // shown as Stop, Retry, Skip
inline constexpr int kYesNoCancel = 3;
inline constexpr int kYesNo = 4;
inline constexpr int kRetryCancel = 5;
inline constexpr int kStop = 16;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;
// The second button is the default (Enter), as for a question whose safe
// answer is No.
inline constexpr int kDefButton2 = 256;

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;
inline constexpr int kIdMore = 100;  // the extra button of MessageBoxWithMore
}  // namespace mb

// The data of a help request: a number, or a text handed over by address
// (a macro, or the four NUL characters of the quit request).
struct HelpData {
  std::uint32_t number = 0;
  std::optional<std::string> text;
  bool operator==(const HelpData&) const = default;
};

// Help engine commands, by the numbers Windows gives them.
namespace help {
inline constexpr std::uint32_t kContext = 0x0001;
inline constexpr std::uint32_t kQuit = 0x0002;
inline constexpr std::uint32_t kContents = 0x0003;
inline constexpr std::uint32_t kHelpOnHelp = 0x0004;
inline constexpr std::uint32_t kContextPopup = 0x0008;
inline constexpr std::uint32_t kCommand = 0x0102;
}  // namespace help

class Platform {
 public:
  virtual ~Platform() = default;

  // Wildcard enumeration of ordinary files (no directories, hidden or system
  // files), in the file system's order. FirstFile starts a new enumeration
  // for "directory\mask"; NextFile continues it.
  virtual EnumResult FirstFile(const std::string& pattern) = 0;
  virtual EnumResult NextFile() = 0;

  // Size of a named file; kFileNotFound when there is none (also for a path
  // ending in a backslash, which names no file).
  virtual SizeResult FileSize(const std::string& path) = 0;

  // Copies one file, keeping the modification time, never writing through a
  // link at the destination; mode says whether a file of that name may be
  // replaced. The copy is complete or absent: its data goes under
  // kCopyUnderWayName beside the destination and is renamed to its real name
  // only when fully written, so a program killed mid-copy leaves at most that
  // temporary file, never a short file under a real name. NewFileOnly fails
  // with kFileAlreadyExists when the name (or one differing only in case, on
  // a file system that folds case) is taken by then, and with kDiskFull when
  // the directory has no slot left for the name. Its size is checked when
  // this returns success; on failure no partial file is left, and what stood
  // there before is kept. Reaching the medium is FlushDrive's work, once per
  // diskette.
  virtual Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) = 0;

  // The CRC-32 of the bytes the last CopyFile that succeeded wrote, taken as
  // the copy passed them on; nothing when the last copy failed, or where the
  // copy does not see its bytes.
  virtual std::optional<std::uint32_t> LastCopyCrc32() { return std::nullopt; }

  // Reads a copy back from the medium, not from memory, and compares it byte
  // for byte with its source; call after FlushDrive.
  virtual Outcome VerifyCopy(const std::string& source, const std::string& copy) = 0;

  // Copies one byte range of a file into a file of its own, as CopyFile
  // copies a whole file (temporary name, rename, modification time kept, no
  // partial file left); fails with kDeviceIo when the source is shorter
  // than the range.
  virtual PartCopy CopyFilePart(const std::string& from, ByteRange range, const std::string& to,
                                CopyMode mode) = 0;

  // Reads a part back from the medium, as VerifyCopy does, and compares it
  // with its byte range of the source.
  virtual Outcome VerifyCopyPart(const std::string& source, ByteRange range,
                                 const std::string& copy) = 0;

  // Writes a short file of the program's own (a batch file) as a new file,
  // under the temporary name first as CopyFile does; fails with
  // kFileAlreadyExists when the name is taken.
  virtual Outcome WriteNewFile(const std::string& to, const std::string& contents) = 0;

  // Every entry of a directory, with sizes and times.
  virtual DirectoryListing ListDirectory(const std::string& directory) = 0;

  // For a drive of kind ImageFolder: writes a new text file of this name
  // into the folder that holds the diskette images, beside them, never
  // over a file that is there. Fails on any other drive.
  virtual Outcome WriteBesideDiskettes(const std::string& /*root*/, const std::string& /*name*/,
                                       const std::string& /*text*/) {
    return {err::kPathFileAccess, "Not a drive of diskette images"};
  }

  // The bytes of a small file (one of a diskette's), read in one pass.
  virtual FileRead ReadWholeFile(const std::string& /*path*/) {
    return {{err::kPathFileAccess, "Files cannot be read here"}, {}};
  }

  // A file's entry as its directory lists it: the name as the file system
  // stored it (FAT drops a trailing dot: "notes." is stored as "notes"),
  // with its size and times. Nothing when no such file is there.
  virtual std::optional<DirectoryEntry> StoredEntry(const std::string& /*path*/) {
    return std::nullopt;
  }

  // The serial number of the volume in the drive of a root ("a:\\") as its
  // file system keeps it (FAT: the XXXX-XXXX that blkid shows); nothing when
  // it keeps none or no volume is there.
  virtual std::optional<std::uint32_t> VolumeSerial(const std::string& /*root*/) {
    return std::nullopt;
  }

  // The volume label of the volume in the drive of a root, where it can be
  // read; nothing where it cannot (an empty text: the volume has none).
  virtual std::optional<std::string> VolumeLabel(const std::string& /*root*/) {
    return std::nullopt;
  }

  // The time now on the clock of DirectoryEntry::changed.
  virtual std::int64_t Now() = 0;

  // Deletes every ordinary file matching "directory\mask"; fails when none
  // matches or one cannot be deleted.
  virtual Outcome DeleteFiles(const std::string& pattern) = 0;

  // Deletes exactly the named file; the name is never taken as a pattern.
  virtual Outcome DeleteFile(const std::string& path) = 0;

  // Whether two directory paths lead to the same directory, as two drive
  // letters can on a system that mounts one volume in several places.
  virtual bool SameDirectory(const std::string& a, const std::string& b) = 0;

  // Whether two paths lie on the same volume (the same diskette).
  virtual bool SameVolume(const std::string& a, const std::string& b) = 0;

  // What the drive of a root ("a:\\") is and whether it can take files now.
  virtual DriveStatus QueryDrive(const std::string& root) = 0;

  // For a drive of kind ImageFolder: makes the next empty diskette, which
  // the drive's root then leads to, with this volume label (none when
  // empty) and a serial number no other image in its folder has. Fails on
  // any other drive.
  virtual NewDiskette MakeDiskette(const std::string& root, const std::string& label) = 0;

  // For a drive of kind ImageFolder: the format of the diskettes it makes.
  // Nothing for any other drive, whose diskettes are whatever the user puts in.
  virtual std::optional<DisketteFormat> MadeDisketteFormat(const std::string& /*root*/) {
    return std::nullopt;
  }

  // Makes everything written to the drive of this root reach the medium.
  virtual Outcome FlushDrive(const std::string& root) = 0;

  // The run that wrote to the drive of this root is over. A drive of kind
  // ImageFolder holds its folder from a run's first new diskette to here, so
  // that two runs never number images in it at once; other drives hold
  // nothing.
  virtual void RunOver(const std::string& root) { static_cast<void>(root); }

  virtual RawDiskSpace QueryRawDiskSpace(const std::string& root) = 0;

  // Before the user is asked to take the diskette out of the drive of a
  // root: where the desktop's disks service mounted it, unmounts it through
  // the service, so that it can be taken out safely. Done when that worked,
  // NotHandled where there is nothing for the service to do.
  virtual MediumOutcome ReleaseMedium(const std::string& /*root*/) {
    return {MediumStep::NotHandled, {}};
  }

  // After the user said a diskette is in the drive of a root: where the
  // service handles the drive and its medium is not mounted, mounts it as
  // the desktop would and waits until the drive leads to it. A medium the
  // drive has not reported yet is waited for a few seconds.
  virtual MediumOutcome LoadMedium(const std::string& /*root*/) {
    return {MediumStep::NotHandled, {}};
  }

  // LoadMedium for reading a set back, which never writes to a diskette:
  // where the service mounts the medium, it mounts it read-only.
  virtual MediumOutcome LoadMediumReadOnly(const std::string& /*root*/) {
    return {MediumStep::NotHandled, {}};
  }

  // Formats the medium in the drive of a root FAT, with a volume label, and
  // mounts it; for a medium LoadMedium found NotFormatted. The file system
  // takes the whole medium, in the standard layout of a diskette of its
  // size where it has a common one.
  virtual MediumOutcome FormatMedium(const std::string& /*root*/, const std::string& /*label*/) {
    return {MediumStep::NotHandled, {}};
  }

  // The block device the letter of a root follows, where it follows one.
  virtual std::optional<DriveBacking> Backing(const std::string& /*root*/) { return std::nullopt; }

  // For a layer that knows the machine's drives itself (the desktop's disks
  // service): the letter that follows the block device of a drive's whole
  // disk ("/dev/sdb"), given now when it has none, whether or not anything
  // on it is mounted: a: or b: for a diskette drive while one is free.
  // Nothing when no letter is left, or where the system gives no letters.
  virtual std::optional<char> LetterOfDevice(const std::string& /*device*/, bool /*diskette*/) {
    return std::nullopt;
  }

  // The drive of a letter is now at another block device (it was plugged in
  // again, under another name); with an empty device, the drive is gone:
  // the letter stays, says so, and leads nowhere until it is moved again.
  virtual void MoveLetter(char /*letter*/, const std::string& /*device*/) {}

  // A letter no volume has or will get, for a layer above that adds a drive
  // of its own (a folder of diskette images); nothing when none is left.
  virtual std::optional<char> ReserveDriveLetter() { return std::nullopt; }

  // The machine's drives, for the drive selectors.
  virtual std::vector<DriveEntry> Drives() = 0;

  // The directory a drive selector's text leads to (the working directory
  // on its own drive, else the drive's root), or nothing when the drive
  // cannot be read.
  virtual std::optional<std::string> DriveCurrentDirectory(const std::string& driveText) = 0;

  // A modal message box; gives the button pressed (mb::kId...).
  virtual int MessageBox(const std::string& text, int style, const std::string& title) = 0;

  // A message box of style kOkOnly with one more button after OK, of this
  // caption ("&Contents..."); OK stays the default. Gives mb::kIdOk, or
  // mb::kIdMore for the other button. Where no such box can be shown, the
  // plain box.
  virtual int MessageBoxWithMore(const std::string& text, int style, const std::string& title,
                                 const std::string& /*moreCaption*/) {
    return MessageBox(text, style, title);
  }

  // The directory that holds the program.
  virtual std::string AppDirectory() = 0;

  // The application-wide help file setting.
  virtual std::string HelpFile() const = 0;
  virtual void SetHelpFile(const std::string& path) = 0;

  // A request to the help engine.
  virtual void WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
                       const HelpData& data) = 0;
};

}  // namespace vantrel
