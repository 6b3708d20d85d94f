#pragma once

// The answer a platform gives to a message box where no desktop shows it
// (a stack of layers without the desktop's on top): the text goes to the
// standard error stream, and the answer is the one that goes no further.

#include <string>

namespace vantrel {

// OK for a box with only OK; No for Yes/No; Stop for Stop/Retry/Skip;
// Cancel for any other.
int UnattendedAnswer(const std::string& text, int style, const std::string& title);

}  // namespace vantrel
