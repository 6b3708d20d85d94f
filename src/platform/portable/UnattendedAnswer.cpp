/*
 * Answers a message box with nobody to ask: it prints "title: text" to standard error and returns
 * at once.
 */
#include "platform/portable/UnattendedAnswer.h"

#include <cstdio>

#include "platform/Platform.h"

namespace vantrel {

int UnattendedAnswer(const std::string& text, int style, const std::string& title) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  // The low four bits of style select the button set; the icon and default-button bits above them
  // play no part in the answer.
  switch (style & 0x0F) {
    case mb::kOkOnly:
      return mb::kIdOk;
    case mb::kYesNo:
      return mb::kIdNo;
    case mb::kAbortRetryIgnore:
      return mb::kIdAbort;
    default:
      return mb::kIdCancel;
  }
}

}  // namespace vantrel
