#pragma once

// The Linux side of what an image drive asks of the system: tools started as
// child processes with an argument vector (posix_spawn, no shell) in a
// process group of their own that is killed when their time is up, new files
// made exclusively (O_EXCL), files made to reach the disk (fsync) and
// folders held with flock.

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
