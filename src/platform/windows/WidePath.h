#pragma once

// The boundary between the logic's UTF-8 DOS-style paths and the UTF-16 the
// Win32 calls take.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::win32 {

// UTF-8 to UTF-16; nothing for text that is not valid UTF-8.
std::optional<std::wstring> Widen(std::string_view text);

// UTF-16 to UTF-8; nothing for text that holds a lone surrogate, which no
// UTF-8 text could name again.
std::optional<std::string> Narrow(std::wstring_view text);

// The drive letter of a DOS path ("C:\x" -> 'c'); nothing without one.
std::optional<char> DriveLetterOf(std::string_view dosPath);

// The root of a drive as the volume calls take it: L"C:\".
std::wstring DriveRoot(char letter);

// A DOS path ("c:\dir\name", "a:name") as an extended-length path, which the
// system takes exactly as written: L"\\?\C:\dir\name". Ordinary Win32 paths
// drop a name's trailing dots and spaces ("name." would reach "name"), and
// stop at 260 characters. Repeated separators go; "." and ".." steps are
// followed here; a name is otherwise kept as it is. Nothing for a path
// without a drive letter or with a character no Windows name may hold
// (wildcards among them: a path is never taken as a pattern).
std::optional<std::wstring> ExtendedPath(std::string_view dosPath);

}  // namespace vantrel::win32
