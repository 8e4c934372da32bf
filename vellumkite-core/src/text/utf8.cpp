/*
 * Checks and writes UTF-8 one sequence at a time, with the validator taking its length and
 * second-byte limits from the lead byte.
 */
#include "text/utf8.hpp"

namespace vellumkite::text {

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  while (p != end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const Utf8Lead lead = utf8_lead(*p);
    // The length is checked before any later byte is read, so a sequence cut off by the end of the
    // text is refused without reading past it.
    if (lead.length == 0 || static_cast<std::size_t>(end - p) < lead.length) return false;
    // Only the second byte has limits that vary by lead: E0 80 80 fails here because 0x80 is below
    // 0xA0.
    if (p[1] < lead.second_min || p[1] > lead.second_max) return false;
    for (std::size_t i = 2; i < lead.length; ++i) {
      if (!is_continuation(p[i])) return false;
    }
    p += lead.length;
  }
  return true;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    // U+20AC gives E2 82 AC: its top 4 bits, then two groups of 6.
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

}  // namespace vellumkite::text
