// The functions that stand in for the C library's renameat2 and link while
// a test asks for a file system without RENAME_NOREPLACE (OldFileSystem.h).

#include "OldFileSystem.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> refuseNoReplace{false};
std::atomic<bool> refuseLinks{false};
std::atomic<long> refused{0};

// The C library's own function of that name, the next one after this
// library's.
template <typename Function>
Function* Next(const char* name) {
  return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

long VantrelOldFileSystem(int noReplace, int noLinks) {
  refuseNoReplace = noReplace != 0;
  refuseLinks = noLinks != 0;
  return refused.exchange(0);
}

int renameat2(int oldDir, const char* oldPath, int newDir, const char* newPath,
              unsigned int flags) noexcept {
  if (refuseNoReplace && (flags & RENAME_NOREPLACE) != 0) {
    ++refused;
    errno = EINVAL;
    return -1;
  }
  static auto* const next =
      Next<int(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(oldDir, oldPath, newDir, newPath, flags);
}

int link(const char* from, const char* to) noexcept {
  if (refuseLinks) {
    ++refused;
    errno = EPERM;
    return -1;
  }
  static auto* const next = Next<int(const char*, const char*)>("link");
  return next(from, to);
}

}  // extern "C"
