/*
 * Turns plain argument and "NAME=value" lists into what a Windows child process is started with: a
 * quoted command line, a sorted environment block of null-ended entries, a lookup of one variable,
 * and a search for an .exe or .com program. Names are compared after each character is upper-cased
 * with towupper, both when sorting and when looking up. A program candidate counts only if
 * GetFileAttributesW finds it and it is not a directory.
 */
#include "platform/windows/CommandLine.h"

#include <algorithm>
#include <cwctype>

#include "platform/windows/Win32.h"

namespace vantrel::win32 {

namespace {

std::wstring Folded(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
  return text;
}

// The text before the first '='; an entry with no '=' is all name, since substr up to npos takes
// the whole string.
std::wstring NameOf(const std::wstring& entry) { return Folded(entry.substr(0, entry.find(L'='))); }

bool IsFile(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::wstring QuotedCommandLine(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    if (!line.empty()) line += L' ';
    line += L'"';
    // Counts a run of backslashes not written yet: in a\"b the run of one becomes three before the
    // quote, giving "a\\\"b".
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      // Backslashes count double only before a quote.
      line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
  }
  return line;
}

std::wstring EnvironmentBlock(std::vector<std::wstring> entries) {
  // Compares names only and keeps ties in their given order, so "Path=x" stays ahead of "PATH=y".
  std::stable_sort(
      entries.begin(), entries.end(),
      [](const std::wstring& a, const std::wstring& b) { return NameOf(a) < NameOf(b); });
  std::wstring block;
  for (const std::wstring& entry : entries) {
    block += entry;
    block += L'\0';
  }
  // An empty block still needs its two closing nulls.
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

std::optional<std::wstring> ValueIn(const std::vector<std::wstring>& entries,
                                    const std::wstring& name) {
  const std::wstring wanted = Folded(name);
  for (const std::wstring& entry : entries) {
    const std::size_t equals = entry.find(L'=');
    // Entries without '=' are skipped, and the first matching name wins over later duplicates.
    if (equals != std::wstring::npos && NameOf(entry) == wanted) return entry.substr(equals + 1);
  }
  return std::nullopt;
}

std::optional<std::wstring> FindProgram(const std::wstring& name, const std::wstring& searchPath) {
  if (name.empty()) return std::nullopt;
  // An extension counts only if a dot comes after the last separator: for "a.b\tool" the last hit
  // is '\', so ".exe" and ".com" are tried.
  const std::size_t dot = name.find_last_of(L".\\/");
  const std::wstring extension =
      dot != std::wstring::npos && name[dot] == L'.' ? Folded(name.substr(dot)) : L"";
  std::vector<std::wstring> names;
  if (extension.empty()) {
    names = {name + L".exe", name + L".com"};
  } else if (extension == L".EXE" || extension == L".COM") {
    names = {name};
  } else {
    return std::nullopt;
  }
  // A separator or drive colon means the name is tried only as given, not in searchPath.
  if (name.find_first_of(L"\\/:") != std::wstring::npos) {
    for (const std::wstring& candidate : names)
      if (IsFile(candidate)) return candidate;
    return std::nullopt;
  }
  // The "<=" gives an empty searchPath, or one ending in ';', one last empty folder, which the
  // absolute test then drops.
  for (std::size_t at = 0; at <= searchPath.size();) {
    std::size_t end = searchPath.find(L';', at);
    if (end == std::wstring::npos) end = searchPath.size();
    std::wstring folder = searchPath.substr(at, end - at);
    at = end + 1;
    folder.erase(std::remove(folder.begin(), folder.end(), L'"'), folder.end());
    // A relative folder would search the working directory, where anyone
    // may have left a program of that name.
    const bool absolute =
        folder.size() > 2 && ((folder[1] == L':' && (folder[2] == L'\\' || folder[2] == L'/')) ||
                              folder.starts_with(L"\\\\"));
    if (!absolute) continue;
    if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    for (const std::wstring& candidate : names)
      if (IsFile(folder + candidate)) return folder + candidate;
  }
  return std::nullopt;
}

}  // namespace vantrel::win32
