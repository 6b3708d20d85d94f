#pragma once

// The desktop's disks service (udisks2, on the system bus) as a layer of the
// platform: it unmounts a diskette the desktop mounted before the user takes
// it out, mounts the next one the way the desktop would
// (/media/USER/LABEL), and formats an unformatted one. A drive whose volume
// the service did not mount (a tmpfs, a mount made by hand), a machine
// without the service and every other call go to the layer below unchanged.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/PlatformLayer.h"

namespace vantrel {

class UdisksPlatform : public PlatformLayer {
 public:
  explicit UdisksPlatform(Platform& below);

  MediumOutcome ReleaseMedium(const std::string& root) override;
  MediumOutcome LoadMedium(const std::string& root) override;
  MediumOutcome FormatMedium(const std::string& root, const std::string& label) override;
  // A drive whose diskette this layer unmounted says so until the drive
  // leads to a volume again.
  std::vector<DriveEntry> Drives() override;

  // The text a drive shows after its diskette was unmounted here.
  static std::string ReleasedText(char letter);

 private:
  struct Block;
  std::optional<Block> Find(const std::string& root);
  MediumOutcome Mount(const Block& block, const std::string& root);
  bool WaitForMount(const std::string& root, bool mounted, int milliseconds);

  std::set<char> released_;  // letters whose diskette was unmounted here
};

}  // namespace vantrel
