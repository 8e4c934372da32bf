// The strict inflation of a gzip-coded HTTP body: exactly one complete member
// and nothing after it, so that a truncated or padded download is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vellumkite/result.hpp"

namespace vellumkite {

/// The decompressed content of the single gzip member in data[0, size).
/// Failures are category 1: "malformed or truncated gzip stream: " followed
/// by the reader's text, or the trailing-bytes failure.
Result<std::vector<std::uint8_t>> inflate_http_gzip_body(const std::uint8_t* data,
                                                         std::size_t size);

}  // namespace vellumkite
