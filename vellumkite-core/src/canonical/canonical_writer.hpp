// The output side of the canonical encoder: one 64 KiB buffer that polls for
// an interrupt each time it fills and then hands its bytes to a sink. Raw and
// digest mode differ only in the sink, so their byte streams cannot diverge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "canonical/canonical_cells.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::detail {

// Receives the encoding one full buffer at a time (the last piece may be
// shorter or empty). Called once per 64 KiB, so a virtual call costs nothing.
class CanonicalSink {
 public:
  virtual ~CanonicalSink() = default;
  virtual void consume(const std::uint8_t* bytes, std::size_t size) = 0;
};

class CanonicalWriter {
 public:
  static constexpr std::size_t kBufferSize = 65536;

  CanonicalWriter(CanonicalSink& sink, const InterruptPoll& interrupt_poll)
      : sink_(sink), interrupt_poll_(interrupt_poll), buffer_(kBufferSize) {}

  Status write_bytes(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
      const std::size_t taken = std::min(size, kBufferSize - used_);
      std::memcpy(buffer_.data() + used_, bytes, taken);
      bytes += taken;
      size -= taken;
      VK_TRY(advance(taken));
    }
    return Status();
  }

  Status write_u16(std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    return write_bytes(bytes, 2);
  }
  Status write_u32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return write_bytes(bytes, 4);
  }
  Status write_u64(std::uint64_t value) {
    std::uint8_t bytes[8];
    store_le64(bytes, value);
    return write_bytes(bytes, 8);
  }

  // A 64-bit length and then the bytes; the common case that fits short of
  // the buffer end is stored directly, with no flush to consider.
  Status write_length_prefixed(const char* data, std::uint64_t size) {
    const std::size_t room = kBufferSize - used_;
    if (size < room && room - size > 8) {
      store_le64(buffer_.data() + used_, size);
      std::memcpy(buffer_.data() + used_ + 8, data, size);
      used_ += 8 + size;
      return Status();
    }
    VK_TRY(write_u64(size));
    return write_bytes(data, size);
  }

  // Writes `count` cells of kCellSize bytes each. encode(first, n, out) fills
  // cells first .. first+n-1 straight into the buffer, so bulk loops run with
  // no call per value; it may fail, which ends the encoding.
  template <std::size_t kCellSize, typename EncodeCells>
  Status write_cells(std::size_t count, EncodeCells&& encode) {
    std::size_t done = 0;
    while (done < count) {
      const std::size_t room = (kBufferSize - used_) / kCellSize;
      if (room == 0) {
        // A cell straddles the end of the buffer: build it aside.
        std::uint8_t cell[kCellSize];
        VK_TRY(encode(done, 1, cell));
        VK_TRY(write_bytes(cell, kCellSize));
        ++done;
        continue;
      }
      const std::size_t n = std::min(room, count - done);
      VK_TRY(encode(done, n, buffer_.data() + used_));
      VK_TRY(advance(n * kCellSize));
      done += n;
    }
    return Status();
  }

  // The final poll, then the remainder (possibly empty) to the sink.
  Status finish() { return pass_on_buffer(); }

 private:
  Status advance(std::size_t size) {
    used_ += size;
    return used_ == kBufferSize ? pass_on_buffer() : Status();
  }
  // Polls first: an interrupt wins over passing on the bytes.
  Status pass_on_buffer();

  CanonicalSink& sink_;
  const InterruptPoll& interrupt_poll_;
  std::vector<std::uint8_t> buffer_;
  std::size_t used_ = 0;
};

}  // namespace vellumkite::detail
