// Windows has no lstat. Its attributes query reports a reparse point itself
// rather than what it points to; symbolic links, junctions and the other
// name surrogates count as links.
#include "auxiliary/store_file_status.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <optional>

#include "vellumkite/wide_text.hpp"

namespace vellumkite::r {

namespace {

// The system's message, then its code in the form other I/O errors show.
std::string windows_error_text(DWORD code) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = message ? std::wstring(message, length) : std::wstring();
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return utf8_from_wide(text) + " (os error " + std::to_string(code) + ")";
}

// No such entry, or no such directory or drive on the way.
bool is_not_found(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_DRIVE;
}

bool is_name_surrogate(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  // A tag that cannot be read is taken for a link: nothing is followed.
  if (search == INVALID_HANDLE_VALUE) return true;
  FindClose(search);
  return IsReparseTagNameSurrogate(found.dwReserved0);
}

}  // namespace

std::string store_file_status(const std::string& path) {
  // As lstat("") fails on POSIX systems.
  if (path.empty()) return "missing";
  std::optional<std::wstring> wide_path = wide_from_utf8(path);
  if (!wide_path) return "cannot inspect file: " + windows_error_text(ERROR_NO_UNICODE_TRANSLATION);
  WIN32_FILE_ATTRIBUTE_DATA entry;
  if (!GetFileAttributesExW(wide_path->c_str(), GetFileExInfoStandard, &entry)) {
    const DWORD code = GetLastError();
    if (is_not_found(code)) return "missing";
    return "cannot inspect file: " + windows_error_text(code);
  }
  const DWORD attributes = entry.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_name_surrogate(*wide_path)) {
    return "unsupported file type";
  }
  if (attributes & FILE_ATTRIBUTE_DEVICE) return "unsupported file type";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "directory";
  return "file";
}

}  // namespace vellumkite::r
