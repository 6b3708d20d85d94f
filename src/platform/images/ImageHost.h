#pragma once

// What an image drive asks of the operating system: starting a tool as a
// child process and making a file reach its disk. Declared here, implemented
// for each system (linux/ChildProcess), so the image drive stays plain C++.

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

struct ToolRun {
  bool started = false;  // false: the program could not be started (not installed, say)
  int exitCode = -1;     // the tool's exit status; -1 when it did not exit normally
  std::string errors;    // what the tool wrote to its error output, or why it did not start
  bool ok() const { return started && exitCode == 0; }
};

class ImageHost {
 public:
  virtual ~ImageHost() = default;

  // Runs arguments[0], found on the search path, with exactly these
  // arguments (no shell reads them) and exactly this environment
  // ("NAME=value"), no input, and its output thrown away; waits for it.
  virtual ToolRun Run(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment) = 0;

  // Makes what was written to a file (or a directory's entries) reach the disk.
  virtual Outcome SyncFile(const std::string& path) = 0;
};

}  // namespace vantrel
