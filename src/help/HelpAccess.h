#pragma once

// Locates the program's help file beside the program and hands help requests
// to the platform's help engine. The window uses set-up at load, the contents
// for the Help button and shut-down at unload; the other requests are ready
// for callers that want a topic, a popup, a macro or a secondary window.

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vantrel {

namespace help {
// Topics the program opens by number; the help file names each by a
// keyword id "context-N".
inline constexpr std::int32_t kGatheringTopic = 130;
}  // namespace help

class HelpAccess {
 public:
  explicit HelpAccess(Platform& platform) : platform_(platform) {}

  // Remembers the window that owns the help and sets the help file path
  // from the application directory.
  void HelpInit(std::uint32_t windowHandle);

  void HelpShowTopic(std::int32_t context);
  void HelpShowPopup(std::int32_t context);
  void HelpShowContents();
  void HelpShowHelpOnHelp();
  void HelpShowTopic64000();
  void HelpRunMacro(const std::string& macro);
  void HelpShowTopicWnd03(std::int32_t context);
  void HelpShowTopicWnd02(std::int32_t context);
  // Tells the help engine that this owner no longer needs help.
  void HelpQuit();

  std::uint32_t HelpOwner() const { return helpOwner_; }

 private:
  void Request(const std::string& suffix, std::uint32_t command, const HelpData& data);

  Platform& platform_;
  std::uint32_t helpOwner_ = 0;
};

}  // namespace vantrel
