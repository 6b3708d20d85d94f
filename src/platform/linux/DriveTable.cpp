#include "platform/linux/DriveTable.h"

#include <libmount/libmount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace vantrel {

namespace {

constexpr int kC = 'c' - 'a';
constexpr int kD = 'd' - 'a';
constexpr int kLetters = 26;
constexpr char kSystemTable[] = "/proc/self/mountinfo";

bool IsUnder(std::string_view path, std::string_view dir) {
  return path == dir ||
         (path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/');
}

bool IsFloppyDevice(std::string_view source) {
  return source == "/dev/fd0" || source == "/dev/fd1";
}

bool IsBlockDevice(std::string_view source) { return source.substr(0, 5) == "/dev/"; }

// libmount counts tmpfs, overlay and plain FUSE among the pseudo file
// systems; here they hold the user's files (tmpfs test diskettes, a
// container's root, FUSE mounts of removable media).
bool IsFileHoldingPseudoFs(std::string_view fsType) {
  return fsType == "tmpfs" || fsType == "overlay" || fsType == "fuse";
}

// Network file systems that libmount does not name as such; asking their
// size waits on a server.
bool IsNetworkMissedByLibmount(std::string_view fsType) {
  static const std::set<std::string_view> kMissed = {"davfs",     "fuse.davfs2", "fuse.rclone",
                                                     "fuse.s3fs", "lustre",      "gpfs"};
  return kMissed.contains(fsType);
}

template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using TablePtr = std::unique_ptr<libmnt_table, Freer<libmnt_table, mnt_unref_table>>;
using IterPtr = std::unique_ptr<libmnt_iter, Freer<libmnt_iter, mnt_free_iter>>;

std::string Text(const char* text) { return text ? text : ""; }

DriveTable::VolumeFacts ProbeSystemVolume(const Mount& mount) {
  DriveTable::VolumeFacts facts;
  if (mount.network) return facts;
  struct stat st {};
  if (::stat(mount.mountPoint.c_str(), &st) == 0) facts.isDirectory = S_ISDIR(st.st_mode);
  struct statvfs vfs {};
  if (::statvfs(mount.mountPoint.c_str(), &vfs) == 0) {
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    facts.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
  }
  return facts;
}

// The disk of a block device by its directory in sysfs (a partition's is
// the one above): the kernel makes that directory anew for each disk it
// finds, so its inode differs from any earlier disk's of the same name,
// and stays while the disk's media are changed.
std::string SystemDiskOf(const std::string& device) {
  struct stat node {};
  if (::stat(device.c_str(), &node) != 0 || !S_ISBLK(node.st_mode)) return {};
  std::string sys = "/sys/dev/block/" + std::to_string(major(node.st_rdev)) + ":" +
                    std::to_string(minor(node.st_rdev));
  struct stat part {};
  if (::stat((sys + "/partition").c_str(), &part) == 0) sys += "/..";
  struct stat dir {};
  if (::stat(sys.c_str(), &dir) != 0) return {};
  return std::to_string(dir.st_dev) + ":" + std::to_string(dir.st_ino);
}

}  // namespace

std::optional<std::vector<Mount>> ReadMountTable(const std::string& path) {
  TablePtr table(mnt_new_table());
  IterPtr iter(mnt_new_iter(MNT_ITER_FORWARD));
  if (!table || !iter || mnt_table_parse_file(table.get(), path.c_str()) != 0) return std::nullopt;
  std::vector<Mount> mounts;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
    Mount mount{Text(mnt_fs_get_target(fs)), Text(mnt_fs_get_source(fs)),
                Text(mnt_fs_get_fstype(fs))};
    mount.kernelInterface = mnt_fs_is_pseudofs(fs) && !IsFileHoldingPseudoFs(mount.fsType);
    mount.network = mnt_fs_is_netfs(fs) || IsNetworkMissedByLibmount(mount.fsType);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

bool IsVolume(const Mount& mount) {
  if (mount.kernelInterface) return false;
  if (mount.mountPoint.empty() || mount.mountPoint[0] != '/') return false;
  // The system's own tmpfs mounts (/run, /dev/shm, credentials of a few
  // hundred KB that would pass for diskettes) and snap packages are no
  // user's volumes.
  if (IsUnder(mount.mountPoint, "/run")) return IsUnder(mount.mountPoint, "/run/media");
  for (std::string_view system : {"/proc", "/sys", "/dev", "/snap"}) {
    if (IsUnder(mount.mountPoint, system)) return false;
  }
  return true;
}

// libmount's watch on the kernel's mount table.
struct DriveTable::Monitor {
  libmnt_monitor* monitor = nullptr;
  ~Monitor() { mnt_unref_monitor(monitor); }

  // Whether the kernel reported changes since the last call; takes them.
  bool TakeChanges() const {
    bool changed = false;
    while (mnt_monitor_next_change(monitor, nullptr, nullptr) == 0) changed = true;
    return changed;
  }
};

DriveTable::DriveTable(Probe probe, DiskOf diskOf)
    : probe_(std::move(probe)), diskOf_(std::move(diskOf)) {
  letters_[kC] = Letter{"/", "", true, "", false};
}

DriveTable::~DriveTable() = default;

std::unique_ptr<DriveTable> DriveTable::ForThisSystem() {
  auto table = std::make_unique<DriveTable>(ProbeSystemVolume, SystemDiskOf);
  auto monitor = std::make_unique<Monitor>();
  monitor->monitor = mnt_new_monitor();
  // Watched, the table is reread only when a mount comes, goes or moves, not
  // on each of a scan's many path lookups.
  if (monitor->monitor && mnt_monitor_enable_kernel(monitor->monitor, 1) == 0 &&
      mnt_monitor_get_fd(monitor->monitor) >= 0) {
    table->monitor_ = std::move(monitor);
  }
  table->ReadSystemTable();
  return table;
}

void DriveTable::ReadSystemTable() {
  if (const std::optional<std::vector<Mount>> mounts = ReadMountTable(kSystemTable)) {
    Update(*mounts);
  }
}

void DriveTable::Refresh() {
  if (monitor_ && monitor_->TakeChanges()) ReadSystemTable();
}

int DriveTable::ChangeFd() const { return monitor_ ? mnt_monitor_get_fd(monitor_->monitor) : -1; }

void DriveTable::SetChangeListener(std::function<void()> listener) {
  listener_ = std::move(listener);
}

void DriveTable::Update(const std::vector<Mount>& mounts) {
  const std::vector<DriveEntry> before = Texts();
  mounts_ = mounts;
  Assign(mounts_);
  TellIfChanged(before);
}

bool DriveTable::StillItsDisk(Letter& letter) {
  if (letter.unplugged) return false;
  if (letter.disk.empty() || !diskOf_) return true;
  if (diskOf_(letter.device) == letter.disk) return true;
  // The device is gone, or its name now belongs to a disk plugged in later.
  letter.unplugged = true;
  letter.mounted = false;
  return false;
}

void DriveTable::Assign(const std::vector<Mount>& mounts) {
  // Mounts stacked on one mount point: the last one is the one seen there.
  std::map<std::string, Mount> byPoint;
  for (const Mount& mount : mounts) byPoint[mount.mountPoint] = mount;
  std::erase_if(byPoint, [](const auto& entry) { return !IsVolume(entry.second); });

  std::set<std::string> claimed{"/"};
  std::vector<Letter*> moved;
  for (int i = 0; i < kLetters; ++i) {
    if (!letters_[i] || i == kC) continue;
    Letter& letter = *letters_[i];
    if (!letter.device.empty() && !StillItsDisk(letter)) continue;
    const auto at = byPoint.find(letter.mountPoint);
    letter.mounted = at != byPoint.end() && !claimed.contains(letter.mountPoint) &&
                     (letter.device.empty() || at->second.source == letter.device);
    if (letter.mounted) {
      claimed.insert(letter.mountPoint);
    } else if (!letter.device.empty()) {
      moved.push_back(&letter);
    }
  }
  // A device letter whose volume left its mount point finds the device
  // wherever it is mounted now.
  for (Letter* letter : moved) {
    for (const auto& [point, mount] : byPoint) {
      if (mount.source == letter->device && !claimed.contains(point)) {
        letter->mountPoint = point;
        letter->mounted = true;
        claimed.insert(point);
        break;
      }
    }
  }

  for (const auto& [point, mount] : byPoint) {
    if (claimed.contains(point)) continue;
    const VolumeFacts facts = probe_(mount);
    if (!facts.isDirectory) continue;
    const bool diskette = IsFloppyDevice(mount.source) ||
                          (facts.totalBytes && *facts.totalBytes >= kSmallestDiskette &&
                           *facts.totalBytes <= kLargestDiskette);
    const std::optional<int> free = FreeLetter(diskette);
    if (!free) continue;
    Letter letter{point, IsBlockDevice(mount.source) ? mount.source : "", true, "", false};
    if (!letter.device.empty() && diskOf_) letter.disk = diskOf_(letter.device);
    letters_[*free] = std::move(letter);
    claimed.insert(point);
  }
}

std::optional<int> DriveTable::FreeLetter(bool diskette) const {
  if (diskette) {
    for (int i = 0; i < kC; ++i) {
      if (!letters_[i] && !reserved_[i]) return i;
    }
  }
  for (int i = kD; i < kLetters; ++i) {
    if (!letters_[i] && !reserved_[i]) return i;
  }
  return std::nullopt;
}

void DriveTable::TellIfChanged(const std::vector<DriveEntry>& before) {
  if (!listener_) return;
  const std::vector<DriveEntry> after = Texts();
  const auto sameText = [](const DriveEntry& a, const DriveEntry& b) { return a.text == b.text; };
  if (!std::equal(before.begin(), before.end(), after.begin(), after.end(), sameText)) listener_();
}

std::optional<char> DriveTable::LetterOfDevice(const std::string& device, bool diskette) {
  if (!IsBlockDevice(device)) return std::nullopt;
  Refresh();
  const std::vector<DriveEntry> before = Texts();
  for (int i = 0; i < kLetters; ++i) {
    if (!letters_[i] || i == kC || letters_[i]->device != device) continue;
    if (StillItsDisk(*letters_[i])) return static_cast<char>('a' + i);
  }
  const std::optional<int> free = FreeLetter(diskette);
  if (free) {
    letters_[*free] = Letter{"", device, false, diskOf_ ? diskOf_(device) : std::string(), false};
    Assign(mounts_);
  }
  TellIfChanged(before);
  if (!free) return std::nullopt;
  return static_cast<char>('a' + *free);
}

void DriveTable::MoveLetter(char letter, const std::string& device) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  if (lower < 'a' || lower > 'z' || lower == 'c') return;
  Refresh();
  std::optional<Letter>& entry = letters_[lower - 'a'];
  if (!entry) return;
  const std::vector<DriveEntry> before = Texts();
  entry->mounted = false;
  entry->unplugged = device.empty();
  if (!device.empty()) {
    entry->device = device;
    entry->disk = diskOf_ ? diskOf_(device) : std::string();
    // A letter the drive's volume got meanwhile, under its new name, was
    // this drive's: it goes.
    for (int i = 0; i < kLetters; ++i) {
      if (i == kC || i == lower - 'a' || !letters_[i] || letters_[i]->device != device) continue;
      if (letters_[i]->disk == entry->disk) letters_[i].reset();
    }
  }
  Assign(mounts_);
  TellIfChanged(before);
}

std::vector<DriveEntry> DriveTable::Texts() const {
  std::vector<DriveEntry> entries;
  for (int i = 0; i < kLetters; ++i) {
    if (!letters_[i]) continue;
    const Letter& letter = *letters_[i];
    std::string text = std::string(1, static_cast<char>('a' + i)) + ": [";
    if (letter.unplugged) {
      text += "drive unplugged";
    } else if (letter.mounted) {
      text += letter.mountPoint;
    } else {
      text += i < kC ? "no diskette" : "no medium";
      // A device's next volume may be mounted anywhere; a letter that keeps
      // its mount point tells the user where the medium goes.
      if (letter.device.empty()) text += " at " + letter.mountPoint;
    }
    entries.push_back({text + "]"});
  }
  return entries;
}

std::vector<DriveEntry> DriveTable::Entries() {
  Refresh();
  return Texts();
}

std::optional<std::string> DriveTable::MountPoint(char letter) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  if (lower < 'a' || lower > 'z') return std::nullopt;
  Refresh();
  const std::optional<Letter>& entry = letters_[lower - 'a'];
  if (!entry || !entry->mounted) return std::nullopt;
  return entry->mountPoint;
}

std::optional<DriveBacking> DriveTable::Backing(char letter) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  if (lower < 'a' || lower > 'z') return std::nullopt;
  Refresh();
  std::optional<Letter>& entry = letters_[lower - 'a'];
  if (!entry || entry->device.empty()) return std::nullopt;
  // A disk plugged in under the name since the last mount change is not
  // the letter's either.
  const std::vector<DriveEntry> before = Texts();
  const bool itsDisk = StillItsDisk(*entry);
  TellIfChanged(before);
  if (!itsDisk) return std::nullopt;
  return DriveBacking{entry->device, entry->mounted ? entry->mountPoint : std::string()};
}

std::optional<DriveTable::Location> DriveTable::Locate(std::string_view nativePath) {
  if (nativePath.empty() || nativePath[0] != '/') return std::nullopt;
  Refresh();
  int best = kC;
  std::size_t bestLength = 0;
  for (int i = 0; i < kLetters; ++i) {
    if (!letters_[i] || !letters_[i]->mounted || i == kC) continue;
    const std::string& point = letters_[i]->mountPoint;
    if (point.size() > bestLength && IsUnder(nativePath, point)) {
      best = i;
      bestLength = point.size();
    }
  }
  std::string_view rest = nativePath.substr(bestLength);
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return Location{static_cast<char>('a' + best), std::string(rest)};
}

std::optional<char> DriveTable::ReserveLetter() {
  Refresh();
  for (int i = kD; i < kLetters; ++i) {
    if (letters_[i] || reserved_[i]) continue;
    reserved_[i] = true;
    return static_cast<char>('a' + i);
  }
  return std::nullopt;
}

}  // namespace vantrel
