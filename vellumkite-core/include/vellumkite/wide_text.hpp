// UTF-8 to and from the UTF-16 of Windows' wide APIs: R hands us paths as
// UTF-8, and only the wide calls take every name Windows can store.
// Windows builds only (wide_text_windows.cpp).
#pragma once

#ifdef _WIN32

#include <optional>
#include <string>
#include <string_view>

namespace vellumkite {

/// Empty when `text` is not valid UTF-8.
std::optional<std::wstring> wide_from_utf8(std::string_view text);
/// Unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

}  // namespace vellumkite

#endif
