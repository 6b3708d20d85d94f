#pragma once

// The folder an image drive writes into: its images, numbered DSKA0000.IMG,
// DSKA0001.IMG, ... after the highest number the folder holds, each with a
// volume serial no other image of the folder has; the hold one run keeps on
// the folder while it numbers images; and the files written beside the
// images (their contents lists, which also count in the numbering).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "platform/ImageHost.h"
#include "platform/Platform.h"

namespace vantrel {

class ImageFolder {
 public:
  ImageFolder(std::string folder, ImageHost& host) : folder_(std::move(folder)), host_(host) {}

  const std::string& Path() const { return folder_; }
  bool IsThere() const;

  // Formats a new image file at path with the volume serial given in hex
  // ("1A2B3C4D"); a failure leaves the file for the folder to remove.
  using Formatter = std::function<Outcome(const std::filesystem::path& path,
                                          const std::string& name, const std::string& serial)>;
  struct NewImage {
    Outcome outcome;
    std::string name;  // "DSKA0003.IMG"; empty on a failure
    std::filesystem::path path;
  };
  // Makes the next image, imageBytes of zeros formatted by format. The
  // first image of a run holds the folder against other runs until
  // Release.
  NewImage Make(std::uint64_t imageBytes, const Formatter& format);
  // The run that wrote here is over: another may number images in the folder.
  void Release() { lock_.reset(); }

  // Writes a new file into the folder, beside the images; never replaces one.
  Outcome WriteBeside(const std::string& name, const std::string& text);

 private:
  std::string folder_;
  ImageHost& host_;
  std::unique_ptr<FolderLock> lock_;  // from a run's first image to its end
};

// The program's error number for a file-system error in a folder of images
// or a source copied into one.
int ErrorNumberOf(const std::error_code& code);

}  // namespace vantrel
