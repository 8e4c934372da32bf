// SHA-256 fed in pieces, as the canonical digest needs it: the encoder hands
// over one 64 KiB buffer at a time and never holds the whole message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumkite {

// The routine that runs the compression rounds. The x86 SHA extensions are
// several times faster than plain C++; tests force the portable one to check
// both against the same vectors.
enum class Sha256Engine : std::uint8_t { kPortable, kShaExtensions };

/// The fastest engine this CPU runs, decided once per process with cpuid.
Sha256Engine fastest_sha256_engine();

class Sha256 {
 public:
  static constexpr std::size_t kBlockSize = 64;
  using Digest = std::array<std::uint8_t, 32>;

  /// Starts a new message. An engine the CPU lacks falls back to Portable.
  explicit Sha256(Sha256Engine engine = fastest_sha256_engine());

  /// Appends bytes to the message; pieces of any size give the same digest.
  void update(const std::uint8_t* data, std::size_t size);
  void update(std::string_view bytes) {
    update(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  /// Pads and returns the digest, then starts a new message.
  Digest finish();

  Sha256Engine engine() const { return engine_; }

 private:
  void reset();

  using CompressBlocks = void (*)(std::uint32_t* state, const std::uint8_t* blocks,
                                  std::size_t block_count);

  Sha256Engine engine_;
  CompressBlocks compress_;
  std::uint32_t state_[8];
  std::uint8_t pending_[kBlockSize];
  std::size_t pending_size_ = 0;
  std::uint64_t message_size_ = 0;
};

/// The digest as 64 lower-case hexadecimal digits, most significant nibble first.
std::string hex_digest(const Sha256::Digest& digest);

/// One-shot convenience over Sha256.
std::string sha256_hex(std::string_view bytes, Sha256Engine engine = fastest_sha256_engine());

}  // namespace vellumkite
