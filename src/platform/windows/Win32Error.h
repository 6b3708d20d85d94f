#pragma once

// System error codes (GetLastError) as the platform's error numbers, with the
// system's own text for the user.

#include "platform/Platform.h"
#include "platform/windows/Win32.h"

namespace vantrel::win32 {

int ErrorNumberOf(DWORD code);

// The outcome of a failed call: the error number and the system's message.
Outcome Failure(DWORD code);

// The same for the last call that failed on this thread.
inline Outcome LastFailure() { return Failure(::GetLastError()); }

}  // namespace vantrel::win32
