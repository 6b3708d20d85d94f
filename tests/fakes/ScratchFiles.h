#pragma once

// Temporary folders and whole-file reads and writes for tests that work on
// the real file system.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vantrel::testing {

// A new, empty folder in TMPDIR (the test program's own folder, which
// TestRunGuard.cpp removes however the program ends), else under /tmp;
// empty text (and a test failure) when none can be made.
inline std::string MakeTempDir(const char* stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  if (::mkdtemp(path.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return {};
  }
  return path;
}

// A temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const char* stem = "vantrel-test") : path(MakeTempDir(stem)) {}
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
  const std::string path;
};

inline void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::string& path) {
  std::ostringstream content;
  content << std::ifstream(path, std::ios::binary).rdbuf();
  return content.str();
}

}  // namespace vantrel::testing
