#pragma once

// How a child process gets its arguments and environment on Windows, where a
// program receives one command line and splits it itself: the command line
// that the C runtime's rules (and Cygwin's, which mtools for Windows uses)
// split back into exactly the arguments given, and the environment block
// CreateProcessW takes.

#include <optional>
#include <string>
#include <vector>

namespace vantrel::win32 {

// Every argument in double quotes: a quote inside is escaped with a
// backslash, and backslashes before a quote (or the closing one) are
// doubled. Quoted arguments are never taken as wildcard patterns either.
std::wstring QuotedCommandLine(const std::vector<std::wstring>& arguments);

// "NAME=value" entries sorted by name without regard to case, each ending in
// a null character, and one more at the end.
std::wstring EnvironmentBlock(std::vector<std::wstring> entries);

// The value of NAME in "NAME=value" entries (the name without regard to
// case), or nothing.
std::optional<std::wstring> ValueIn(const std::vector<std::wstring>& entries,
                                    const std::wstring& name);

// The program a name runs: a name with a folder is taken as it is, else the
// absolute folders of searchPath (separated by ";") are searched in order. A name
// without an extension is tried with ".exe" and ".com"; only such programs
// are run, never batch files, which the system would give to cmd.exe.
std::optional<std::wstring> FindProgram(const std::wstring& name, const std::wstring& searchPath);

}  // namespace vantrel::win32
