#pragma once

// The desktop's disks service (udisks2, on the system bus) as a layer of the
// platform, for diskette drives: it gives each diskette drive of the service
// a letter (a: or b:) as soon as the drive is there, mounted or not, and
// keeps that letter with the drive (by what the drive says of itself), also
// when it is plugged in again under another device name; a letter whose
// drive is gone leads nowhere. It unmounts a diskette the desktop mounted
// before the user takes it out, mounts the next one the way the desktop
// would (/media/USER/LABEL), and formats one that holds nothing. Before each
// mount, format or unmount it checks that what the service shows at the
// letter is that drive with a diskette in it, and does nothing otherwise.
// Other drives (a stick, a tmpfs, a mount made by hand), a machine without
// the service and every other call go to the layer below unchanged.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/PlatformLayer.h"
#include "platform/udisks/DisksView.h"

namespace vantrel {

class UdisksPlatform : public PlatformLayer {
 public:
  explicit UdisksPlatform(Platform& below);
  ~UdisksPlatform() override;

  MediumOutcome ReleaseMedium(const std::string& root) override;
  MediumOutcome LoadMedium(const std::string& root) override;
  MediumOutcome LoadMediumReadOnly(const std::string& root) override;
  MediumOutcome FormatMedium(const std::string& root, const std::string& label) override;
  // The diskette drives of the service are lettered here. A drive whose
  // diskette this layer unmounted says so until the drive leads to a volume
  // again; one whose diskette nobody mounted says that.
  std::vector<DriveEntry> Drives() override;

  // The text a drive shows after its diskette was unmounted here.
  static std::string ReleasedText(char letter);
  // The text a drive shows when the service shows a diskette in it that is
  // not mounted.
  static std::string NotMountedText(char letter);

 private:
  // A letter given to a diskette drive of the service, and that drive as
  // it was last seen.
  struct Lettered {
    char letter;
    disks::Drive drive;
    bool gone = false;
  };
  // What the service shows at a letter now.
  struct Sight;
  class Watch;

  // Reads the service's objects and brings the letters up to date: drives
  // that came get letters, drives plugged in again take theirs along,
  // drives gone leave theirs leading nowhere.
  std::optional<disks::Objects> Follow();
  Sight Look(char letter);
  MediumOutcome Mount(const disks::Block& block, const std::string& root);
  MediumOutcome MountAfterLook(const std::string& root, int milliseconds);
  bool WaitForMount(const std::string& root, bool mounted, int milliseconds);

  std::vector<Lettered> lettered_;
  std::set<char> released_;  // letters whose diskette was unmounted here
  std::unique_ptr<Watch> watch_;
  // The mount under way is for reading a set back: read-only.
  bool readOnly_ = false;
};

}  // namespace vantrel
