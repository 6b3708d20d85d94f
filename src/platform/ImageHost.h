#pragma once

// What an image drive asks of the operating system: starting a tool as a
// child process, making a new file that replaces nothing, and making a file
// reach its disk. Declared beside Platform.h, implemented for each system
// (linux/ChildProcess, windows/ChildProcess) and handed to the image layer
// where the layers are assembled, so the image drive stays plain C++ and
// neither side includes the other.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

struct ToolRun {
  bool started = false;  // false: the program could not be started (not installed, say)
  int exitCode = -1;     // the tool's exit status; -1 when it did not exit normally
  std::string errors;    // what the tool wrote to its error output, or why it did not start
  // The tool had not ended when its time was up, and was killed.
  bool stoppedAnswering = false;
  bool ok() const { return started && !stoppedAnswering && exitCode == 0; }
};

// A folder held for this program alone while the object lives.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

struct HeldFolder {
  std::unique_ptr<FolderLock> lock;  // nullptr when the folder could not be held
  Outcome outcome;                   // err::kPathFileAccess when another holds it
};

struct NewFile {
  bool made = false;  // whether the file came into being at all
  Outcome outcome;    // err::kFileAlreadyExists when the name was taken
};

class ImageHost {
 public:
  virtual ~ImageHost() = default;

  // Runs arguments[0], found on the search path, with exactly these
  // arguments (no shell reads them) and this environment ("NAME=value"; on
  // Windows also SystemRoot, without which programs may not start), in the
  // folder workingFolder (the program's own when empty), no input, and its
  // output thrown away; waits for it, but no longer than timeLimit: a tool
  // still running then is killed, with whatever it started, and the run
  // says it stopped answering. Paths are UTF-8.
  virtual ToolRun Run(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& workingFolder,
                      std::chrono::milliseconds timeLimit) = 0;

  // Holds a folder against every other process that asks to hold it (and
  // against another holder in this one), until the lock goes; a process
  // that ends lets go of it. Leaves nothing in the folder once it goes.
  virtual HeldFolder LockFolder(const std::string& folder) = 0;

  // Makes a new file of zeroBytes zero bytes, written out in full; a file
  // that is there already is never opened. What a failed write left stays
  // for the caller to remove.
  virtual NewFile MakeZeroFile(const std::string& path, std::uint64_t zeroBytes) = 0;

  // A variable of the program's own environment, as UTF-8; nothing when it
  // is not set.
  virtual std::optional<std::string> Variable(const std::string& name) const = 0;

  // Makes what was written to a file (or a directory's entries) reach the disk.
  virtual Outcome SyncFile(const std::string& path) = 0;
};

}  // namespace vantrel
