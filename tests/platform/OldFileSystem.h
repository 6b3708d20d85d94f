#pragma once

// A file system older than the ones at hand: tmpfs and vfat both take
// renameat2 with RENAME_NOREPLACE, so a copy onto one never reaches the way
// it takes where that flag is refused. While an OldFileSystem is alive,
// renameat2 with that flag fails with EINVAL in this process, and link
// with EPERM when hard links are refused too, through the small library
// vantrel_old_file_system, which the platform tests link before the C
// library so that its two functions stand in for the C library's. Every
// other call, and every call while none is alive, goes to the C library.

extern "C" {
// Refuses (1) or passes on (0) RENAME_NOREPLACE and hard links; gives how
// many calls were refused since the last switch.
long VantrelOldFileSystem(int refuseNoReplace, int refuseLinks);
}

namespace vantrel::testing {

class OldFileSystem {
 public:
  explicit OldFileSystem(bool hardLinks) { VantrelOldFileSystem(1, hardLinks ? 0 : 1); }
  ~OldFileSystem() { VantrelOldFileSystem(0, 0); }
  OldFileSystem(const OldFileSystem&) = delete;
  OldFileSystem& operator=(const OldFileSystem&) = delete;

  // The calls refused so far, which shows the program asked for them. Ends
  // the refusals.
  long End() { return VantrelOldFileSystem(0, 0); }
};

}  // namespace vantrel::testing
