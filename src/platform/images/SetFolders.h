#pragma once

// The folders gathering reads and writes, in plain C++ over the standard
// library: a folder of diskette images read through the program's own FAT
// reading (no mount, no tool, no root), a folder of files already copied
// from the diskettes, and the folder a set is gathered into. Paths are
// native, in UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/SetSource.h"
#include "platform/images/FatImage.h"

namespace vantrel {

// Every image of a folder (*.IMG, *.IMA), in the order of their names, all
// at once; the set's list is the contents file beside them.
class ImageFolderSource : public SetSource {
 public:
  explicit ImageFolderSource(std::string folder);

  std::vector<std::string> ContentsTexts() override;
  std::optional<SourceDiskette> Next(int read, int total) override;
  FileBytes Read(const SourceDiskette& diskette, const SourceFile& file) override;

 private:
  std::string folder_;
  std::vector<std::string> images_;
  std::size_t next_ = 0;
  FatImage image_;     // the image Next gave last
  std::string bytes_;  // and what it holds
};

// A folder the diskettes' files were copied into, all as one.
class FilesFolderSource : public SetSource {
 public:
  explicit FilesFolderSource(std::string folder) : folder_(std::move(folder)) {}

  std::optional<SourceDiskette> Next(int read, int total) override;
  FileBytes Read(const SourceDiskette& diskette, const SourceFile& file) override;

 private:
  std::string folder_;
  bool given_ = false;
};

// The folder a set is gathered into: new files only.
class IntoFolder : public GatherFolder {
 public:
  explicit IntoFolder(std::string folder) : folder_(std::move(folder)) {}

  bool Taken(const std::string& name) override;
  Outcome Create(const std::string& name, std::string_view bytes) override;
  Outcome Append(const std::string& name, std::string_view bytes) override;
  Outcome AppendFile(const std::string& name, const std::string& from) override;
  Outcome Rename(const std::string& from, const std::string& to) override;
  Outcome Remove(const std::string& name) override;
  void SetModified(const std::string& name, std::int64_t modified) override;

 private:
  std::string folder_;
};

// The bytes of a root file of an image held in memory; nothing when its
// chain of clusters leads outside the image or ends short.
std::optional<std::string> FileBytesOf(const std::string& imageBytes, const FatImage& image,
                                       const FatRootEntry& entry);

}  // namespace vantrel
