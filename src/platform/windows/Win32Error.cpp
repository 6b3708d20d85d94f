/*
 * Maps GetLastError codes to the platform's error numbers, grouping related system codes into one
 * number, and pairs each with the system's own message. Failure asks FormatMessageW for that text,
 * trims it and falls back to a numbered text when there is none. Any code not listed becomes the
 * general access error.
 */
#include "platform/windows/Win32Error.h"

#include <string>

#include "platform/windows/WidePath.h"

namespace vantrel::win32 {

int ErrorNumberOf(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return err::kNone;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return err::kDiskFull;
    case ERROR_FILE_NOT_FOUND:
      return err::kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
      return err::kPathNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return err::kFileAlreadyExists;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return err::kPermissionDenied;
    case ERROR_CRC:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return err::kDeviceIo;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_DEV_NOT_EXIST:
      return err::kDiskNotReady;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return err::kBadFileName;
    default:
      return err::kPathFileAccess;
  }
}

Outcome Failure(DWORD code) {
  wchar_t* text = nullptr;
  // Language 0 lets the system choose. The system allocates the buffer and writes its address into
  // text, which is why a pointer to the pointer is passed, and LocalFree releases it.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason;
  if (length != 0 && text != nullptr) {
    // A message that fails to convert becomes empty and falls through to the numbered text below.
    reason = Narrow(std::wstring_view(text, length)).value_or(std::string());
    ::LocalFree(text);
  }
  // Messages end in a full stop and a line break; the program adds its own.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  // For example, a code of 1234 with no system message gives "System error 1234".
  if (reason.empty()) reason = "System error " + std::to_string(code);
  return {ErrorNumberOf(code), reason};
}

}  // namespace vantrel::win32
