// Stands in for a tool started by the Windows child-process host: writes its
// arguments, as the C runtime split its command line, and its environment
// to its error output, and ends with the status named in ECHO_STATUS; with
// ECHO_WAIT set it never ends, as a hung tool.
//   "arg:" text "\x1f"   for each argument after the program's name
//   "env:" text "\x1f"   for each environment entry
//   "cwd:" text "\x1f"   the folder it was started in
// Tests read this back through the host.

#include <cstdlib>
#include <string>

#include "platform/windows/WidePath.h"
#include "platform/windows/Win32.h"

namespace {

void Write(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

void Item(const char* kind, const wchar_t* text) {
  Write(kind + vantrel::win32::Narrow(text).value_or("<no UTF-16>") + "\x1f");
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  for (int i = 1; i < argc; ++i) Item("arg:", argv[i]);
  wchar_t* block = ::GetEnvironmentStringsW();
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    // Entries such as "=C:=C:\" are the system's own per-drive directories.
    if (entry[0] != L'=') Item("env:", entry);
  }
  ::FreeEnvironmentStringsW(block);
  wchar_t folder[32768] = {};
  if (::GetCurrentDirectoryW(32768, folder) != 0) Item("cwd:", folder);
  if (_wgetenv(L"ECHO_WAIT") != nullptr) ::Sleep(INFINITE);
  const wchar_t* status = _wgetenv(L"ECHO_STATUS");
  return status != nullptr ? std::wcstol(status, nullptr, 10) : 0;
}
