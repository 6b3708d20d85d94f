#pragma once

// How many bytes are free and in total on a drive, and what share is used.

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vantrel {

struct DiskSpaceInfo {
  // The drive's root ("a:\"): always 3 characters, a shorter text padded with
  // spaces on the right, a longer one cut.
  class Root {
   public:
    Root& operator=(const std::string& text) {
      text_ = text.substr(0, 3);
      text_.resize(3, ' ');
      return *this;
    }
    const std::string& str() const { return text_; }

   private:
    std::string text_ = "   ";
  };

  Root RootPath;
  std::int32_t FreeBytes = 0;
  std::int32_t TotalBytes = 0;
  float PercentFree = 0;
  float PercentUsed = 0;
};

// Fills the record for the drive of its RootPath and gives nonzero on
// success. A drive that cannot be queried reads 0 free of 0 bytes; byte
// counts beyond the signed 32-bit range are held at 2,147,483,647.
std::int32_t QueryDiskSpace(Platform& platform, DiskSpaceInfo& info);

}  // namespace vantrel
