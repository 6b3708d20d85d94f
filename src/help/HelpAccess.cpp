/*
 * Every request goes through Request, which joins the help file path the platform holds with an
 * optional window suffix and passes the owner window. HelpInit sets both the owner and that path,
 * so it has to run before any request.
 */
#include "help/HelpAccess.h"

namespace vantrel {

namespace {
constexpr char kHelpFileName[] = "VANTREL.HLP";

std::string TrimSpaces(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Spaces count only in deciding whether a backslash is needed: "c:\vantrel\" gets VANTREL.HLP
  // directly, "c:\vantrel" a backslash first.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A negative context wraps when made unsigned: -1 becomes 4294967295.
HelpData Number(std::int32_t context) { return HelpData{static_cast<std::uint32_t>(context), {}}; }
}  // namespace

void HelpAccess::HelpInit(std::uint32_t windowHandle) {
  helpOwner_ = windowHandle;
  const std::string dir = platform_.AppDirectory();
  const std::string trimmed = TrimSpaces(dir);
  const bool endsInBackslash = !trimmed.empty() && trimmed.back() == '\\';
  platform_.SetHelpFile(endsInBackslash ? dir + kHelpFileName : dir + "\\" + kHelpFileName);
}

void HelpAccess::Request(const std::string& suffix, std::uint32_t command, const HelpData& data) {
  platform_.WinHelp(helpOwner_, platform_.HelpFile() + suffix, command, data);
}

void HelpAccess::HelpShowTopic(std::int32_t context) {
  Request("", help::kContext, Number(context));
}
void HelpAccess::HelpShowPopup(std::int32_t context) {
  Request("", help::kContextPopup, Number(context));
}
void HelpAccess::HelpShowContents() { Request("", help::kContents, {}); }
void HelpAccess::HelpShowHelpOnHelp() { Request("", help::kHelpOnHelp, {}); }
void HelpAccess::HelpShowTopic64000() { Request("", help::kContext, Number(64000)); }
void HelpAccess::HelpRunMacro(const std::string& macro) {
  Request("", help::kCommand, HelpData{0, macro});
}
void HelpAccess::HelpShowTopicWnd03(std::int32_t context) {
  // The suffix after ">" names a secondary help window, joined to the file path.
  Request(">HlpWnd03", help::kContext, Number(context));
}
void HelpAccess::HelpShowTopicWnd02(std::int32_t context) {
  Request(">HlpWnd02", help::kContext, Number(context));
}
// Quitting passes four zero bytes as its data.
void HelpAccess::HelpQuit() { Request("", help::kQuit, HelpData{0, std::string(4, '\0')}); }

}  // namespace vantrel
