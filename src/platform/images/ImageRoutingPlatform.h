#pragma once

// A layer that adds a drive that is a folder of diskette images: every call
// whose path or root begins with the image drive's letter goes to the image
// drive, every other call to the layer below. The image drive takes a letter
// the layer below reserves for it (no volume that comes later gets it), and
// is listed after the volumes. Plain C++ over Platform and ImageHost, the same
// on every system.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ImageHost.h"
#include "platform/PlatformLayer.h"
#include "platform/images/ImageDrive.h"

namespace vantrel {

class ImageRoutingPlatform : public PlatformLayer {
 public:
  // The native path of a DOS-style path on the layer below (a file copied
  // onto an image is read from there); nothing when it has none.
  using NativePath = std::function<std::optional<std::string>(const std::string&)>;

  // host: the system's (SystemImageHost) or another.
  ImageRoutingPlatform(Platform& below, std::unique_ptr<ImageHost> host, NativePath toNative);
  ~ImageRoutingPlatform() override;

  // Makes a native folder the image drive's folder, whose new diskettes are
  // of the format given (the drive keeps its letter when it had one). Gives
  // the drive's selector text, "i: [images in /home/ann/floppies]" for
  // 1.44 MB images and "i: [720 KB images in /home/ann/floppies]" for any
  // other size, or why the folder cannot be used.
  struct ImageFolderChoice {
    std::optional<std::string> driveText;
    std::string problem;
  };
  ImageFolderChoice UseImageFolder(const std::string& nativeFolder,
                                   const DisketteFormat& format = kStandardDiskette);

  // The image drive, when there is one.
  ImageDrive* Images() { return images_.get(); }

  EnumResult FirstFile(const std::string& pattern) override;
  EnumResult NextFile() override;
  SizeResult FileSize(const std::string& path) override;
  Outcome CopyFile(const std::string& from, const std::string& to, CopyMode mode) override;
  std::optional<std::uint32_t> LastCopyCrc32() override;
  std::optional<DirectoryEntry> StoredEntry(const std::string& path) override;
  Outcome WriteBesideDiskettes(const std::string& root, const std::string& name,
                               const std::string& text) override;
  Outcome VerifyCopy(const std::string& source, const std::string& copy) override;
  PartCopy CopyFilePart(const std::string& from, ByteRange range, const std::string& to,
                        CopyMode mode) override;
  Outcome VerifyCopyPart(const std::string& source, ByteRange range,
                         const std::string& copy) override;
  Outcome WriteNewFile(const std::string& to, const std::string& contents) override;
  DirectoryListing ListDirectory(const std::string& directory) override;
  Outcome DeleteFiles(const std::string& pattern) override;
  Outcome DeleteFile(const std::string& path) override;
  bool SameDirectory(const std::string& a, const std::string& b) override;
  bool SameVolume(const std::string& a, const std::string& b) override;
  DriveStatus QueryDrive(const std::string& root) override;
  std::optional<std::uint32_t> VolumeSerial(const std::string& root) override;
  std::optional<std::string> VolumeLabel(const std::string& root) override;
  NewDiskette MakeDiskette(const std::string& root, const std::string& label) override;
  std::optional<DisketteFormat> MadeDisketteFormat(const std::string& root) override;
  Outcome FlushDrive(const std::string& root) override;
  void RunOver(const std::string& root) override;
  RawDiskSpace QueryRawDiskSpace(const std::string& root) override;
  std::vector<DriveEntry> Drives() override;
  std::optional<std::string> DriveCurrentDirectory(const std::string& driveText) override;

 private:
  bool OnImages(const std::string& path) const;
  std::string DriveText() const;

  std::unique_ptr<ImageHost> host_;
  NativePath toNative_;
  std::unique_ptr<ImageDrive> images_;
  char letter_ = 0;                        // the image drive's letter, once it has one
  std::vector<std::string> imageListing_;  // a wildcard listing of the image under way
  std::size_t imageListed_ = 0;
  bool listingImage_ = false;
  bool lastCopyOnImages_ = false;  // the last CopyFile wrote into an image
};

}  // namespace vantrel
