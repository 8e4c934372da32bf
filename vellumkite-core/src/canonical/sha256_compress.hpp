// The block functions behind Sha256: each runs the 64 rounds over whole
// 64-byte blocks and adds the result into the eight state words.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellumkite::detail {

extern const std::uint32_t kSha256RoundConstants[64];

void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* blocks,
                              std::size_t block_count);

// True when the CPU has the SHA extensions and SSE4.1; always false off x86.
bool cpu_has_sha_extensions();

// Only to be called when cpu_has_sha_extensions() holds.
void sha256_compress_sha_extensions(std::uint32_t* state, const std::uint8_t* blocks,
                                    std::size_t block_count);

}  // namespace vellumkite::detail
