// DecodingSource: the read() shared by the decompressing byte sources. A fault
// met after some bytes were decoded waits for the next read, so the reader
// receives every byte that came before it; after that the source stays failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vellumkite/artifact_stream.hpp"

namespace vellumkite {

class DecodingSource : public ByteSource {
 public:
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) final;

 protected:
  /// Decodes into `out`, counting in `produced`, until `capacity` bytes are
  /// there or the data has ended.
  virtual Status decode_into(std::uint8_t* out, std::size_t capacity,
                             std::size_t& produced) = 0;
  /// Makes every read from now on fail with `failure`.
  void fail_from_now_on(Failure failure) { failure_ = std::move(failure); }

 private:
  std::optional<Failure> failure_;
};

}  // namespace vellumkite
