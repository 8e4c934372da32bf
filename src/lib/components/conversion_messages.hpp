// The messages of a decoded value that R cannot hold, beside the core's: rows
// of the same form as the core's message list (vellumkite/message_catalogue.hpp),
// which the R package's generated message table holds too.
#pragma once

// clang-format off
#define VK_CONVERSION_MESSAGE_LIST(MESSAGE)                                         \
  MESSAGE(embedded_nul, kDecode, kNone, "R cannot represent embedded NUL in strings") \
  MESSAGE(string_too_long, kDecode, kNone, "string value is too long for R")
// clang-format on
