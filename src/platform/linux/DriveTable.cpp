#include "platform/linux/DriveTable.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <map>
#include <set>

namespace vantrel {

namespace {

constexpr int kC = 'c' - 'a';
constexpr int kD = 'd' - 'a';
constexpr int kLetters = 26;

// The kernel writes space, tab, newline and backslash in mount fields as
// three octal digits after a backslash.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const auto octal = [](char c) { return c >= '0' && c <= '7'; };
      if (octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
        out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                        (field[i + 3] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

bool IsUnder(std::string_view path, std::string_view dir) {
  return path == dir ||
         (path.size() > dir.size() && path.substr(0, dir.size()) == dir && path[dir.size()] == '/');
}

bool IsFloppyDevice(std::string_view source) {
  return source == "/dev/fd0" || source == "/dev/fd1";
}

bool IsBlockDevice(std::string_view source) { return source.substr(0, 5) == "/dev/"; }

DriveTable::VolumeFacts ProbeSystemVolume(const Mount& mount) {
  DriveTable::VolumeFacts facts;
  if (IsNetworkFileSystem(mount.fsType)) return facts;
  struct stat st {};
  if (::stat(mount.mountPoint.c_str(), &st) == 0) facts.isDirectory = S_ISDIR(st.st_mode);
  struct statvfs vfs {};
  if (::statvfs(mount.mountPoint.c_str(), &vfs) == 0) {
    const std::uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    facts.totalBytes = static_cast<std::uint64_t>(vfs.f_blocks) * unit;
  }
  return facts;
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view text) {
  std::vector<Mount> mounts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    const std::vector<std::string_view> fields = SplitFields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash - fields.begin() < 6 || fields.end() - dash < 3) continue;
    mounts.push_back({Unescape(fields[4]), Unescape(dash[2]), Unescape(dash[1])});
  }
  return mounts;
}

bool IsVolume(const Mount& mount) {
  static const std::set<std::string_view> kKernelInterfaces = {
      "proc",     "sysfs",      "cgroup",    "cgroup2",    "devpts",      "devtmpfs",
      "mqueue",   "debugfs",    "tracefs",   "securityfs", "pstore",      "bpf",
      "configfs", "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc", "efivarfs",
      "nsfs",     "rpc_pipefs", "ramfs",     "selinuxfs",  "nfsd",        "rootfs"};
  if (kKernelInterfaces.contains(mount.fsType)) return false;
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

bool IsNetworkFileSystem(std::string_view fsType) {
  static const std::set<std::string_view> kNetwork = {
      "nfs",   "nfs4",       "cifs",        "smb3",      "smbfs",       "ncpfs",
      "afs",   "ceph",       "glusterfs",   "9p",        "lustre",      "gpfs",
      "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.curlftpfs"};
  return kNetwork.contains(fsType);
}

DriveTable::DriveTable(Probe probe) : probe_(std::move(probe)) {
  letters_[kC] = Letter{"/", "", true};
}

DriveTable::~DriveTable() {
  if (watchFd_ >= 0) ::close(watchFd_);
}

std::unique_ptr<DriveTable> DriveTable::ForThisSystem() {
  auto table = std::make_unique<DriveTable>(ProbeSystemVolume);
  // Kept open: the kernel flags this file when a mount comes or goes, so the
  // table is reread only then, not on each of a scan's many path lookups.
  table->watchFd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (table->watchFd_ >= 0) table->ReadWatched();
  return table;
}

void DriveTable::Refresh() {
  if (watchFd_ < 0) return;
  pollfd watch{watchFd_, POLLPRI, 0};
  if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLPRI | POLLERR)) != 0) ReadWatched();
}

void DriveTable::ReadWatched() {
  std::string text;
  std::array<char, 65536> chunk;
  if (::lseek(watchFd_, 0, SEEK_SET) != 0) return;
  for (;;) {
    const ssize_t n = ::read(watchFd_, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  Update(text);
}

void DriveTable::Update(std::string_view mountInfo) {
  // Mounts stacked on one mount point: the last one is the one seen there.
  std::map<std::string, Mount> byPoint;
  for (Mount& mount : ParseMountInfo(mountInfo)) byPoint[mount.mountPoint] = std::move(mount);
  std::erase_if(byPoint, [](const auto& entry) { return !IsVolume(entry.second); });

  std::set<std::string> claimed{"/"};
  std::vector<Letter*> moved;
  for (int i = 0; i < kLetters; ++i) {
    if (!letters_[i] || i == kC) continue;
    Letter& letter = *letters_[i];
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
    int free = -1;
    if (diskette) {
      for (int i = 0; i < kC && free < 0; ++i) {
        if (!letters_[i] && !reserved_[i]) free = i;
      }
    }
    for (int i = kD; i < kLetters && free < 0; ++i) {
      if (!letters_[i] && !reserved_[i]) free = i;
    }
    if (free < 0) continue;
    letters_[free] = Letter{point, IsBlockDevice(mount.source) ? mount.source : "", true};
    claimed.insert(point);
  }
}

std::vector<DriveEntry> DriveTable::Entries() {
  Refresh();
  std::vector<DriveEntry> entries;
  for (int i = 0; i < kLetters; ++i) {
    if (!letters_[i]) continue;
    entries.push_back(
        {std::string(1, static_cast<char>('a' + i)) + ": [" + letters_[i]->mountPoint + "]"});
  }
  return entries;
}

std::optional<std::string> DriveTable::MountPoint(char letter) {
  const int lower = std::tolower(static_cast<unsigned char>(letter));
  if (lower < 'a' || lower > 'z') return std::nullopt;
  Refresh();
  const std::optional<Letter>& entry = letters_[lower - 'a'];
  if (!entry || !entry->mounted) return std::nullopt;
  return entry->mountPoint;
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
