#pragma once

// mtools, as an image drive runs it: with an argument vector, its own
// configuration in a private home and MTOOLS_SKIP_CHECK, so neither a file
// name nor the user's ~/.mtoolsrc can change what is written, and with a
// time limit, so that a tool that hangs cannot hold the program.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ImageHost.h"
#include "platform/Platform.h"

namespace vantrel {

class ImageTools {
 public:
  // Makes the tools' private home under the temporary folder.
  explicit ImageTools(ImageHost& host);
  ~ImageTools();
  ImageTools(const ImageTools&) = delete;
  ImageTools& operator=(const ImageTools&) = delete;

  // Why no tool can run (the home could not be made); empty when they can.
  const std::string& Problem() const { return problem_; }
  // The tools' home: the drive keeps its read-back copies and parts there.
  const std::filesystem::path& Home() const { return home_; }

  // Runs an mtools program; past timeLimit it is killed and the run says
  // the tool stopped answering.
  ToolRun Run(const std::vector<std::string>& arguments, std::chrono::milliseconds timeLimit,
              const std::string& workingFolder = {});
  // What a failed run of action tells the user; image names the image a
  // full diskette is reported on.
  static Outcome Failure(const std::string& action, const ToolRun& run, const std::string& image);
  // The time limit for a tool that moves this many bytes.
  static std::chrono::milliseconds TimeToMove(std::uint64_t bytes);
  // A name on the image as mtools must be given it to read or delete
  // exactly that file.
  static std::string Exactly(const std::string& name);

 private:
  ImageHost& host_;
  std::filesystem::path home_;
  std::string problem_;
};

}  // namespace vantrel
