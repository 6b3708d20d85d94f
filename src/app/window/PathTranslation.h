#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/SystemPlatform.h"

namespace vantrel {

// How the directory tree finds the logic's DOS-style paths ("c:\home\ann") on
// the native file system and back; nothing when there is no counterpart.
struct PathTranslation {
  std::function<std::optional<std::string>(const std::string&)> toNative;
  std::function<std::optional<std::string>(const std::string&)> toDos;

  // The real platform's translation, through its drive table.
  static PathTranslation Of(SystemPlatform& platform) {
    return {[&platform](const std::string& path) { return platform.ToNativePath(path); },
            [&platform](const std::string& path) { return platform.ToDosPath(path); }};
  }
};

}  // namespace vantrel
