// Ways into and out of an ArtifactStream that only the core's tests, fuzzers
// and benchmarks need: no decoder and no host uses them, so they stay out of
// the public headers, and out of the package's object code (header only).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// The bytes of a string, delivered in pieces of at most `chunk` bytes so
/// that buffer boundaries can be exercised.
class MemorySource final : public ByteSource {
 public:
  MemorySource(std::string bytes, std::size_t chunk)
      : bytes_(std::move(bytes)), chunk_(chunk == 0 ? 1 : chunk) {}

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    std::size_t n = std::min({capacity, chunk_, bytes_.size() - position_});
    std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

inline std::unique_ptr<ByteSource> make_memory_source(std::string bytes,
                                                      std::size_t chunk = SIZE_MAX) {
  return std::make_unique<MemorySource>(std::move(bytes), chunk);
}

/// Copies up to n bytes of the stream to `out`; 0 means end of stream.
inline Result<std::size_t> read_stream(ArtifactStream& stream, std::uint8_t* out, std::size_t n) {
  if (n == 0) return std::size_t{0};
  VK_ASSIGN_OR_RETURN(const std::string_view available, stream.peek());
  const std::size_t taken = std::min(n, available.size());
  std::memcpy(out, available.data(), taken);
  stream.consume(taken);
  return taken;
}

}  // namespace vellumkite
