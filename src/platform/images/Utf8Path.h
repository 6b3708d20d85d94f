#pragma once

// The program keeps file names as UTF-8 text. std::filesystem reads a plain
// string in the system's own encoding, which on Windows is a legacy code page
// that cannot name every file; these two take and give UTF-8 on every
// system (on Linux they change nothing).

#include <filesystem>
#include <string>

namespace vantrel {

inline std::filesystem::path PathOfUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace vantrel
