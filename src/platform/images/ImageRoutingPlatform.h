#pragma once

// The system's file services plus a drive that is a folder of diskette
// images: every call whose path or root begins with the image drive's letter
// goes to the image drive, every other call to the system. The image drive
// takes a letter the system reserves for it (no volume that comes later gets
// it), and is listed after the volumes. Plain C++ over SystemPlatform and
// ImageHost, the same on every system.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SystemPlatform.h"
#include "platform/images/ImageDrive.h"
#include "platform/images/ImageHost.h"

namespace vantrel {

class ImageRoutingPlatform : public SystemPlatform {
 public:
  // The system's own host (SystemImageHost), or another.
  ImageRoutingPlatform();
  explicit ImageRoutingPlatform(std::unique_ptr<ImageHost> host);
  ~ImageRoutingPlatform() override;

  // Makes a native folder the image drive's folder (the drive keeps its
  // letter when it had one). Gives the drive's selector text,
  // "i: [images in /home/ann/floppies]", or why the folder cannot be used.
  struct ImageFolderChoice {
    std::optional<std::string> driveText;
    std::string problem;
  };
  ImageFolderChoice UseImageFolder(const std::string& nativeFolder);

  // The image drive, when there is one.
  ImageDrive* Images() { return images_.get(); }

  EnumResult FirstFile(const std::string& pattern) override;
  EnumResult NextFile() override;
  SizeResult FileSize(const std::string& path) override;
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override;
  Outcome VerifyCopy(const std::string& source, const std::string& copy) override;
  DirectoryListing ListDirectory(const std::string& directory) override;
  Outcome DeleteFiles(const std::string& pattern) override;
  Outcome DeleteFile(const std::string& path) override;
  bool SameDirectory(const std::string& a, const std::string& b) override;
  bool SameVolume(const std::string& a, const std::string& b) override;
  DriveStatus QueryDrive(const std::string& root) override;
  NewDiskette MakeDiskette(const std::string& root) override;
  Outcome FlushDrive(const std::string& root) override;
  void RunOver(const std::string& root) override;
  RawDiskSpace QueryRawDiskSpace(const std::string& root) override;
  std::vector<DriveEntry> Drives() override;
  std::optional<std::string> DriveCurrentDirectory(const std::string& driveText) override;

 private:
  bool OnImages(const std::string& path) const;
  std::string DriveText() const;

  std::unique_ptr<ImageHost> host_;
  std::unique_ptr<ImageDrive> images_;
  char letter_ = 0;                        // the image drive's letter, once it has one
  std::vector<std::string> imageListing_;  // a wildcard listing of the image under way
  std::size_t imageListed_ = 0;
  bool listingImage_ = false;
};

}  // namespace vantrel
