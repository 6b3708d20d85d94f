#pragma once

// The Windows side of what an image drive asks of the system: tools started
// with CreateProcessW from a quoted command line (never through cmd.exe),
// with an environment block of their own and their error output read
// through a pipe, and ended with TerminateProcess when their time is up;
// new files made with CREATE_NEW; files made to reach the disk with
// FlushFileBuffers; folders held with a lock file that goes when its handle
// closes.

#include "platform/ImageHost.h"

namespace vantrel {

class ChildProcessHost : public ImageHost {
 public:
  ToolRun Run(const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::string& workingFolder,
              std::chrono::milliseconds timeLimit) override;
  HeldFolder LockFolder(const std::string& folder) override;
  NewFile MakeZeroFile(const std::string& path, std::uint64_t zeroBytes) override;
  std::optional<std::string> Variable(const std::string& name) const override;
  Outcome SyncFile(const std::string& path) override;
};

}  // namespace vantrel
