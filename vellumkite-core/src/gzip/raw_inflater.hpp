// RawInflater: DEFLATE data without any wrapper, inflated incrementally, and
// the CRC-32 that gzip's trailer holds. There is a zlib and an ISA-L
// implementation, one file each; a build links exactly one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellumkite {

enum class InflateResult : std::uint8_t {
  kNeedsMore,  // all input taken or the output full; call again with more
  kEnd,        // the last block has ended
  kCorrupt,    // the input is not valid DEFLATE data
  kOutOfMemory,
};

/// What one inflate call took, wrote and found.
struct InflateStep {
  std::size_t consumed = 0;
  std::size_t produced = 0;
  InflateResult result = InflateResult::kNeedsMore;
  // On End: bytes after the end of the data that this or an earlier call
  // had already taken, in order. They count as consumed; the caller reads
  // them before its next input byte.
  std::uint8_t past_end[8] = {};
  std::uint8_t past_end_size = 0;
};

class RawInflater {
 public:
  virtual ~RawInflater() = default;

  /// Inflates `input` into `out` until the input is used up, the output is
  /// full, the data ends or a fault is found. Input the inflater holds on to
  /// counts as consumed.
  virtual InflateStep inflate(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out,
                              std::size_t out_capacity) = 0;
  /// Forgets the data so that the next byte starts new data; keeps its memory.
  virtual void reset() = 0;
};

/// The inflater this build links; null when its state cannot be set up.
std::unique_ptr<RawInflater> make_raw_inflater();

/// "zlib" or "isal": the library behind make_raw_inflater and gzip_crc32.
const char* raw_inflater_name();

/// The CRC-32 of `size` bytes at `data`, continued from `crc` (0 to begin).
std::uint32_t gzip_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace vellumkite
