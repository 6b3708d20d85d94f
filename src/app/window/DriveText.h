#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace vantrel {

// The drive of a DOS-style path or drive text, in lower case: "c:" of
// "C:\HOME" and of "c: [WORK]".
inline std::string DriveOf(const std::string& dosPath) {
  std::string drive = dosPath.substr(0, 2);
  std::transform(drive.begin(), drive.end(), drive.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return drive;
}

inline bool IsDisketteDrive(const std::string& drive) { return drive == "a:" || drive == "b:"; }

}  // namespace vantrel
