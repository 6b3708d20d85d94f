#pragma once

// A folder of diskette images seen as one drive: each new diskette is a new,
// freshly formatted image of the drive's format (1.44 MB unless another is
// chosen), numbered in the folder (ImageFolder), and the drive's root leads
// to the image made last. Files go in and out through mtools (ImageTools). A
// copy's data goes in under a temporary name; the drive then writes the
// copy's name into the root itself, as FatNameOf decides (ImageCopy.cpp:
// Copy, CopyPart, Verify, VerifyPart, WriteText). Sizes, free space and the
// root's listing are read from the image's own FAT.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/DisketteFormat.h"
#include "platform/ImageHost.h"
#include "platform/Platform.h"
#include "platform/images/FatImage.h"
#include "platform/images/FatName.h"
#include "platform/images/ImageFolder.h"
#include "platform/images/ImageTools.h"

namespace vantrel {

inline constexpr std::uint64_t kImageBytes = kStandardDiskette.ImageBytes();  // 1,474,560

class ImageDrive {
 public:
  // folder: the native path of the folder the images go into.
  ImageDrive(std::string folder, ImageHost& host, DisketteFormat format = kStandardDiskette);
  ~ImageDrive();
  ImageDrive(const ImageDrive&) = delete;
  ImageDrive& operator=(const ImageDrive&) = delete;

  const std::string& Folder() const { return folder_.Path(); }
  const DisketteFormat& Format() const { return format_; }
  // The image the root leads to ("DSKA0003.IMG"); empty before the first.
  std::string CurrentImage() const;

  DriveStatus Status() const;
  // A new image with this volume label (none when empty) and a serial
  // number that no image of the folder has.
  NewDiskette MakeDiskette(const std::string& label = {});
  // The current image's volume serial and label; nothing before the first.
  std::optional<std::uint32_t> Serial() const;
  std::optional<std::string> Label() const;
  // Copies a native file into the current image's root as name.
  Outcome Copy(const std::string& nativeSource, const std::string& name, CopyMode mode);
  // The CRC-32 of the last copy that succeeded, read from the image right
  // after it was written; nothing after a failed copy.
  std::optional<std::uint32_t> LastCopyCrc32() const { return lastChecksum_; }
  // The root entry of a name, with its 8.3 name.
  std::optional<DirectoryEntry> Entry(const std::string& name) const;
  // Writes a new file into the folder, beside the images; never replaces one.
  Outcome WriteBeside(const std::string& name, const std::string& text);
  // Reads the named file back out of the image and compares it with the source.
  Outcome Verify(const std::string& nativeSource, const std::string& name);
  // Copies a byte range of a native file into the root as name, as Copy
  // does; gives the CRC-32 of the bytes copied.
  PartCopy CopyPart(const std::string& nativeSource, ByteRange range, const std::string& name,
                    CopyMode mode);
  // Reads the named file back and compares it with a byte range of the source.
  Outcome VerifyPart(const std::string& nativeSource, ByteRange range, const std::string& name);
  // Writes a short text as a new file of the root.
  Outcome WriteText(const std::string& name, const std::string& contents);
  SizeResult Size(const std::string& name) const;
  DirectoryListing List() const;
  // The ordinary files of the root that match a DOS mask, in directory order.
  std::vector<std::string> Matching(const std::string& mask) const;
  Outcome Delete(const std::string& name);
  Outcome DeleteMatching(const std::string& mask);
  Outcome Flush();
  // The run that wrote here is over: another may number images in the folder.
  void RunOver();
  RawDiskSpace Space() const;

 private:
  Outcome GiveName(const FatImage& image, const FatRootEntry& copy, const FatName& stored,
                   const std::string& name);
  Outcome ToolFailure(const std::string& action, const ToolRun& run) const;
  FatImage Read() const;
  Outcome Remove(const std::vector<std::string>& names);

  ImageFolder folder_;
  ImageTools tools_;
  ImageHost& host_;
  DisketteFormat format_;
  std::filesystem::path image_;  // empty before the first diskette
  std::optional<std::uint32_t> lastChecksum_;
  // The image as Read last found it, and which image that was.
  mutable FatImage lastRead_;
  mutable std::filesystem::path lastReadPath_;
};

// Whether a FAT diskette can hold a file of this name in its root: the rule
// by which the drive stores names (FatNameOf), so that a name it takes is
// never refused once copied.
bool FitsFatName(const std::string& name);

}  // namespace vantrel
