/*
 * Converts text between UTF-8 and UTF-16 with the system converter, picks out drive letters and
 * rebuilds a DOS path as an extended-length path. Each conversion runs twice: once with no buffer
 * to learn the length, then into a string of exactly that size. ExtendedPath builds on the others:
 * DriveLetterOf checks the letter, Widen converts the rest, the steps are normalised, and
 * DriveRoot gives the prefix.
 */
#include "platform/windows/WidePath.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

#include "platform/windows/Win32.h"

namespace vantrel::win32 {

std::optional<std::wstring> Widen(std::string_view text) {
  // The converter refuses a zero length, which the check below would read as invalid text, so
  // empty text is answered here.
  if (text.empty()) return std::wstring();
  // The converter counts in int.
  if (text.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(text.size());
  // Given an explicit size, the converter counts no terminating null, so the string holds just the
  // text.
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::optional<std::string> Narrow(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size,
                                           nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::nullopt;
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, narrow.data(), length,
                        nullptr, nullptr);
  return narrow;
}

std::optional<char> DriveLetterOf(std::string_view dosPath) {
  if (dosPath.size() < 2 || dosPath[1] != ':') return std::nullopt;
  const unsigned char letter = static_cast<unsigned char>(dosPath[0]);
  // Bytes from 0x80 up are refused so that a UTF-8 lead byte is never taken as a letter by a
  // locale's isalpha.
  if (letter >= 0x80 || !std::isalpha(letter)) return std::nullopt;
  return static_cast<char>(std::tolower(letter));
}

std::wstring DriveRoot(char letter) {
  return {static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(letter))), L':', L'\\'};
}

namespace {

bool NameMayHold(wchar_t c) {
  return c >= 32 && std::wstring_view(L"<>:\"|?*").find(c) == std::wstring_view::npos;
}

}  // namespace

std::optional<std::wstring> ExtendedPath(std::string_view dosPath) {
  const std::optional<char> letter = DriveLetterOf(dosPath);
  if (!letter) return std::nullopt;
  const std::optional<std::wstring> rest = Widen(dosPath.substr(2));
  if (!rest) return std::nullopt;
  std::vector<std::wstring_view> names;
  const std::wstring_view all = *rest;
  // Using <= reads the part after the last separator; a missing separator gives npos, which is cut
  // to the size. Example: "c:\a\\b\..\c" splits into "", "a", "", "b", "..", "c"; the names become
  // a, b, then a, then a, c.
  for (std::size_t pos = 0; pos <= all.size();) {
    const std::size_t end = std::min(all.find_first_of(L"\\/", pos), all.size());
    const std::wstring_view name = all.substr(pos, end - pos);
    pos = end + 1;
    if (name.empty() || name == L".") continue;
    if (name == L"..") {
      // A ".." at the root is dropped, so the path never climbs above the drive.
      if (!names.empty()) names.pop_back();
      continue;
    }
    for (const wchar_t c : name) {
      if (!NameMayHold(c)) return std::nullopt;
    }
    names.push_back(name);
  }
  // A drive-relative path such as "a:name" is rooted as well: L"\\?\A:\name".
  std::wstring path = L"\\\\?\\" + DriveRoot(*letter);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) path += L'\\';
    path += names[i];
  }
  return path;
}

}  // namespace vantrel::win32
