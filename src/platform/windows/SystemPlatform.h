#pragma once

// The operating-system side of the platform services on Windows: files,
// drives, disk space, the application directory and the help file setting,
// through the wide-character Win32 calls. The logic's DOS-style paths are
// Windows paths already; they are UTF-8 here and UTF-16 at each call. The bottom
// layer of the platform: message boxes and the help engine belong to the
// desktop, a layer above (DesktopPlatform in the window library). No Windows header is included
// here: its macros (CopyFile, DeleteFile, MessageBox, WinHelp) would rename the
// services of every file that includes this one.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

class ImageHost;

class SystemPlatform : public Platform {
 public:
  // Turns off the system's "no disk" dialog for this process: a drive
  // without a medium answers with an error instead.
  SystemPlatform();
  ~SystemPlatform() override;

  EnumResult FirstFile(const std::string& pattern) override;
  EnumResult NextFile() override;
  SizeResult FileSize(const std::string& path) override;
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override;
  std::optional<std::uint32_t> LastCopyCrc32() override;
  Outcome VerifyCopy(const std::string& source, const std::string& copy) override;
  PartCopy CopyFilePart(const std::string& from, ByteRange range, const std::string& to,
                        CopyMode mode) override;
  Outcome VerifyCopyPart(const std::string& source, ByteRange range,
                         const std::string& copy) override;
  Outcome WriteNewFile(const std::string& to, const std::string& contents) override;
  FileRead ReadWholeFile(const std::string& path) override;
  DirectoryListing ListDirectory(const std::string& directory) override;
  std::optional<DirectoryEntry> StoredEntry(const std::string& path) override;
  std::optional<std::uint32_t> VolumeSerial(const std::string& root) override;
  std::int64_t Now() override;
  Outcome DeleteFiles(const std::string& pattern) override;
  Outcome DeleteFile(const std::string& path) override;
  bool SameDirectory(const std::string& a, const std::string& b) override;
  bool SameVolume(const std::string& a, const std::string& b) override;
  DriveStatus QueryDrive(const std::string& root) override;
  NewDiskette MakeDiskette(const std::string& root, const std::string& label) override;
  Outcome FlushDrive(const std::string& root) override;
  RawDiskSpace QueryRawDiskSpace(const std::string& root) override;
  std::vector<DriveEntry> Drives() override;
  std::optional<std::string> DriveCurrentDirectory(const std::string& driveText) override;
  std::optional<char> ReserveDriveLetter() override;
  // The system alone has no desktop to ask (a layer above shows the boxes
  // and the help): the text goes to the error output and the answer is the
  // one that goes no further (OK, No, Stop or Cancel); help does nothing.
  int MessageBox(const std::string& text, int style, const std::string& title) override;
  void WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override;
  std::string AppDirectory() override;
  std::string HelpFile() const override;
  void SetHelpFile(const std::string& path) override;

  // Translation between the logic's paths ("c:\Users\ann") and the form the
  // window's file-system model shows ("C:/Users/ann"); nothing for a path
  // without a drive letter.
  std::optional<std::string> ToNativePath(const std::string& dosPath);
  std::optional<std::string> ToDosPath(const std::string& nativePath);

  // Following the drives while the program runs. Windows gives no
  // descriptor for drive changes (DriveChangeFd is -1): the drive letters are
  // looked at again every kDrivePollMilliseconds through RefreshDrives, which
  // reads only the letter mask, the drive kinds and the labels of fixed
  // disks (no diskette drive is touched). The listener is called whenever
  // Drives() would give other texts, from inside whichever call noticed it.
  int DriveChangeFd() const { return -1; }
  void RefreshDrives();
  void OnDrivesChanged(std::function<void()> listener);
  static constexpr int kDrivePollMilliseconds = 1000;

 private:
  struct Enumeration;
  struct PendingFlushes;

  std::unique_ptr<Enumeration> enumeration_;
  std::unique_ptr<PendingFlushes> pendingFlushes_;
  std::string helpFile_;
  std::optional<std::uint32_t> lastCopyCrc32_;  // of the last copy that succeeded
  char reservedLetter_ = '\0';
  std::optional<std::vector<std::string>> lastDriveTexts_;
  std::function<void()> drivesChanged_;
};

// The image drive's host on this system: tools run as child processes,
// folders held with the system's locks.
std::unique_ptr<ImageHost> SystemImageHost();

}  // namespace vantrel
