#pragma once

// Gives the mounted volumes of a Linux machine DOS drive letters. a: and b:
// are diskette-sized volumes (or floppy devices), c: is the root, every other
// volume takes the next free letter from d: in order of mount point, none
// past z:. A letter once given stays: one given to a block device follows the
// device to wherever it is mounted now (automounters mount each diskette at a
// path made from its label), but only while the device is the disk it was
// given to: a disk plugged in later under the same name is another drive,
// and the letter then says that its drive was unplugged. Any other letter
// keeps its mount point. A letter whose volume went away stays listed and
// says that it has no medium. A layer that knows the machine's drives (the
// desktop's disks service) may give a drive a letter before anything on it
// is mounted, and move a letter to the name its drive has after a replug.
// The table reads mount tables through util-linux's libmount, follows the
// kernel's mount changes and answers where a letter leads; it does no file
// work and knows nothing of DOS path syntax beyond the letter.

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

// One mount of a mount table, as libmount reads it (unescaped).
struct Mount {
  std::string mountPoint;
  std::string source;            // "/dev/sdb1", "tmpfs", "server:/export"
  std::string fsType;            // "ext4", "tmpfs", "fuse.sshfs"
  bool kernelInterface = false;  // proc, sysfs, cgroup and the like
  bool network = false;          // its size is not asked for, since that can hang
};

// Every mount of a mount table file (/proc/self/mountinfo or one in its
// format), in its order; nothing when the file cannot be read.
std::optional<std::vector<Mount>> ReadMountTable(const std::string& path);

// Whether a mount can be a drive: a real file system (tmpfs and FUSE count),
// not a kernel interface such as proc or cgroup, nor a system mount under
// /proc, /sys, /dev or /run (except /run/media, where removable media go).
bool IsVolume(const Mount& mount);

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
  // Which disk a block device ("/dev/sdb", "/dev/sdb1") is part of now, as a
  // text that no other disk plugged in later has, whatever its name;
  // empty when the device is not there or the system does not tell.
  using DiskOf = std::function<std::string(const std::string& device)>;

  // A table fed through Update; the probe is asked about each new volume.
  // Without diskOf, a letter follows its device by name alone.
  explicit DriveTable(Probe probe, DiskOf diskOf = {});
  ~DriveTable();
  DriveTable(const DriveTable&) = delete;
  DriveTable& operator=(const DriveTable&) = delete;

  // The running system's table: reads /proc/self/mountinfo now and again
  // whenever the kernel reports a mount change; probes with stat and statvfs.
  static std::unique_ptr<DriveTable> ForThisSystem();

  // Takes a new mount table: known letters find their volumes, new volumes
  // get letters. Tells the listener when the entries changed.
  void Update(const std::vector<Mount>& mounts);

  // The system's table: takes the kernel's mount changes, if any, now.
  // Lookups do this themselves; a caller that watches ChangeFd calls it when
  // the descriptor becomes readable.
  void Refresh();

  // Becomes readable when the kernel reports a mount change; -1 when the
  // table does not follow the system's.
  int ChangeFd() const;

  // Called (after the table changed) whenever Entries would give other texts.
  void SetChangeListener(std::function<void()> listener);

  // "a: [/media/floppy]", in letter order. A letter whose volume is gone
  // says so: "a: [no diskette]", or with the mount point it keeps,
  // "a: [no diskette at /mnt/floppy]"; other letters say "no medium". One
  // whose drive is gone says "a: [drive unplugged]".
  std::vector<DriveEntry> Entries();

  // The letter that follows a block device (a drive's whole disk), given
  // now when it has none, whether or not anything on it is mounted: a: or
  // b: for a diskette drive while one of them is free, else the next free
  // letter from d:. Nothing when no letter is left.
  std::optional<char> LetterOfDevice(const std::string& device, bool diskette);

  // The drive of a letter is now at another block device (it was plugged
  // in again under another name; a letter its volume got there meanwhile
  // goes); with an empty device, it is gone: the letter says so and leads
  // nowhere until it is moved to a device again.
  void MoveLetter(char letter, const std::string& device);

  // Where the volume of a letter (either case) is mounted now; nothing for a
  // letter not given or whose volume is not mounted.
  std::optional<std::string> MountPoint(char letter);

  // The block device a letter (either case) follows, and where it is
  // mounted now (empty when it is not); nothing for a letter that follows
  // no block device, or whose disk is gone (the letter then says so).
  std::optional<DriveBacking> Backing(char letter);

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
    std::string disk;        // the disk the device was when the letter was given, where known
    bool unplugged = false;  // that disk is gone: the letter follows nothing
  };
  struct Monitor;

  std::vector<DriveEntry> Texts() const;
  void ReadSystemTable();
  // Letters find their volumes in mounts, new volumes get letters.
  void Assign(const std::vector<Mount>& mounts);
  // Whether the letter's device is still the disk it was given to; marks
  // the letter unplugged when it is not.
  bool StillItsDisk(Letter& letter);
  void TellIfChanged(const std::vector<DriveEntry>& before);
  std::optional<int> FreeLetter(bool diskette) const;

  Probe probe_;
  DiskOf diskOf_;
  std::vector<Mount> mounts_;  // the mount table last taken
  std::array<std::optional<Letter>, 26> letters_;
  std::unique_ptr<Monitor> monitor_;  // the kernel's mount changes, for the system's table
  std::function<void()> listener_;
  // Letters of drives that are no volumes: no volume gets them.
  std::array<bool, 26> reserved_{};
};

}  // namespace vantrel
