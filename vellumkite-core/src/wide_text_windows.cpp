/*
 * Converts between UTF-8 and Windows wide strings by calling the system function twice, first for
 * the length and then to fill a string of that size.
 */
#include "vellumkite/wide_text.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace vellumkite {

std::optional<std::wstring> wide_from_utf8(std::string_view text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  const int length =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  // The text is not empty here, so a length of zero means failure, malformed UTF-8 included,
  // because MB_ERR_INVALID_CHARS refuses it.
  if (length <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return std::string();
  const int size = static_cast<int>(text.size());
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace vellumkite
