#pragma once

// Where help requests end up: on Windows the system's help engine, here the
// program's own help windows. Requests carry the help file as the logic names
// it (DOS-style, possibly followed by ">WindowName"), the command and its data.

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vantrel {

class HelpEngine {
 public:
  virtual ~HelpEngine() = default;
  virtual void Request(std::uint32_t owner, const std::string& file, std::uint32_t command,
                       const HelpData& data) = 0;
};

}  // namespace vantrel
