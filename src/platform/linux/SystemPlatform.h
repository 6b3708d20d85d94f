#pragma once

// The operating-system side of the platform services on Linux: files, drives
// with DOS letters, disk space, the application directory and the help file
// setting: the bottom layer of the platform. Message boxes and the help
// engine belong to the desktop, a layer above (DesktopPlatform in the window
// library).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace vantrel {

class DriveTable;
class ImageHost;

class SystemPlatform : public Platform {
 public:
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
  DirectoryListing ListDirectory(const std::string& directory) override;
  FileRead ReadWholeFile(const std::string& path) override;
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
  std::optional<DriveBacking> Backing(const std::string& root) override;
  std::optional<char> LetterOfDevice(const std::string& device, bool diskette) override;
  void MoveLetter(char letter, const std::string& device) override;
  // The system alone has no desktop to ask (a layer above shows the boxes
  // and the help): the text goes to the error output and the answer is the
  // one that goes no further (OK, No, Stop or Cancel); help does nothing.
  int MessageBox(const std::string& text, int style, const std::string& title) override;
  void WinHelp(std::uint32_t owner, const std::string& file, std::uint32_t command,
               const HelpData& data) override;
  std::string AppDirectory() override;
  std::string HelpFile() const override;
  void SetHelpFile(const std::string& path) override;

  // Translation between the DOS-style paths the logic works with and native
  // paths; nothing when the drive letter or the path has no counterpart.
  std::optional<std::string> ToNativePath(const std::string& dosPath);
  std::optional<std::string> ToDosPath(const std::string& nativePath);

  // Following the mount table while the program runs: the descriptor becomes
  // readable when the kernel reports a mount change (-1 when it cannot be
  // watched); RefreshDrives takes the change; the listener is called whenever
  // Drives() would give other texts, from inside whichever call noticed it.
  int DriveChangeFd() const;
  void RefreshDrives();
  void OnDrivesChanged(std::function<void()> listener);
  // The descriptor says when to refresh; there is nothing to poll.
  static constexpr int kDrivePollMilliseconds = 0;

 private:
  struct Enumeration;
  struct Native;
  struct CopyLoop;
  Native Resolve(const std::string& dosPath);

  std::unique_ptr<DriveTable> drives_;
  std::unique_ptr<Enumeration> enumeration_;
  std::unique_ptr<CopyLoop> copyLoop_;  // what copying keeps from one file to the next
  std::string helpFile_;
};

// The image drive's host on this system: tools run as child processes,
// folders held with the system's locks.
std::unique_ptr<ImageHost> SystemImageHost();

}  // namespace vantrel
