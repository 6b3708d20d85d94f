#pragma once

// Gives the mounted volumes of a Linux machine DOS drive letters. a: and b:
// are diskette-sized volumes (or floppy devices), c: is the root, every other
// volume takes the next free letter from d: in order of mount point, none
// past z:. A letter once given stays: one given to a block device follows the
// device to wherever it is mounted now (automounters mount each diskette at a
// path made from its label); any other letter keeps its mount point.
// The table reads mount tables and answers where a letter leads; it does no
// file work and knows nothing of DOS path syntax beyond the letter.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace vantrel {

// One line of /proc/self/mountinfo, unescaped.
struct Mount {
  std::string mountPoint;
  std::string source;  // "/dev/sdb1", "tmpfs", "server:/export"
  std::string fsType;  // "ext4", "tmpfs", "fuse.sshfs"
};

// Every well-formed line of a mountinfo text, in its order.
std::vector<Mount> ParseMountInfo(std::string_view text);

// Whether a mount can be a drive: a real file system (tmpfs and FUSE count),
// not a kernel interface such as proc or cgroup, nor a system mount under
// /proc, /sys, /dev or /run (except /run/media, where removable media go).
bool IsVolume(const Mount& mount);

// Network file systems, whose size is not asked for since that can hang.
bool IsNetworkFileSystem(std::string_view fsType);

inline constexpr std::uint64_t kSmallestDiskette = 163'840;   // 160 KB
inline constexpr std::uint64_t kLargestDiskette = 2'949'120;  // 2.88 MB

class DriveTable {
 public:
  // What the mount table does not tell about a volume.
  struct VolumeFacts {
    std::optional<std::uint64_t> totalBytes;  // nothing when not asked or unknown
    bool isDirectory = true;  // false for a file bound onto a file (containers do that)
  };
  using Probe = std::function<VolumeFacts(const Mount&)>;

  // A table fed through Update; the probe is asked about each new volume.
  explicit DriveTable(Probe probe);
  ~DriveTable();
  DriveTable(const DriveTable&) = delete;
  DriveTable& operator=(const DriveTable&) = delete;

  // The running system's table: reads /proc/self/mountinfo now and again
  // whenever the kernel signals a mount change; probes with stat and statvfs.
  static std::unique_ptr<DriveTable> ForThisSystem();

  // Takes a new mount table: known letters find their volumes, new volumes
  // get letters.
  void Update(std::string_view mountInfo);

  // "a: [/media/floppy]", in letter order. A letter whose volume is gone
  // shows where it was last.
  std::vector<DriveEntry> Entries();

  // Where the volume of a letter (either case) is mounted now; nothing for a
  // letter not given or whose volume is not mounted.
  std::optional<std::string> MountPoint(char letter);

  // The letter whose mounted volume holds an absolute native path (the
  // longest mount point that is a prefix of it, c: at last) and the path's
  // remainder below that mount point, without a leading slash.
  struct Location {
    char letter;
    std::string rest;
  };
  std::optional<Location> Locate(std::string_view nativePath);

  // Takes the next free letter from d: for a drive that is no mounted
  // volume (a folder of diskette images): no volume mounted later gets it.
  // Nothing when no letter is left.
  std::optional<char> ReserveLetter();

 private:
  struct Letter {
    std::string mountPoint;  // now, or where it was last
    std::string device;      // a block device the letter follows, or empty
    bool mounted = false;
  };

  void Refresh();
  void ReadWatched();

  Probe probe_;
  std::array<std::optional<Letter>, 26> letters_;
  int watchFd_ = -1;  // /proc/self/mountinfo when this is the system's table
  // Letters of drives that are no volumes: no volume gets them.
  std::array<bool, 26> reserved_{};
};

}  // namespace vantrel
