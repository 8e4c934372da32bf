// The strict inflation of a gzip-coded HTTP body: exactly one complete member
// and nothing after it, so that a truncated or padded download is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vellumkite/result.hpp"

namespace vellumkite {

/// Where the inflated bytes of a body go: first into a buffer the caller
/// owns, sized by http_gzip_size_hint, then into pieces of its own when the
/// body outgrows it. Bytes are inflated in place and never moved, so a
/// caller that sized its buffer right holds the whole body without a copy.
class InflatedBody {
 public:
  /// Writes first into first[0, first_capacity), which must outlive this.
  InflatedBody(std::uint8_t* first, std::size_t first_capacity);

  std::size_t size() const { return size_; }
  /// True when every byte is in the caller's buffer, at its start.
  bool in_first_buffer() const { return size_ <= pieces_.front().capacity; }
  /// Copies all the bytes, in order, to out[0, size()).
  void copy_to(std::uint8_t* out) const;

 private:
  friend Status inflate_http_gzip_body(const std::uint8_t* data, std::size_t size,
                                       InflatedBody& body);

  struct Piece {
    std::uint8_t* data;
    std::size_t capacity;
    std::size_t used;
  };

  // The last piece, after adding one if it is full.
  Piece& room();
  void commit(std::size_t produced);

  std::vector<Piece> pieces_;
  std::vector<std::unique_ptr<std::uint8_t[]>> owned_;
  std::size_t size_ = 0;
};

/// The inflated size the trailer of data[0, size) declares, bounded by what
/// its DEFLATE data could expand to and by an expansion honest bodies seldom
/// pass, so that a lying trailer cannot ask for much more than the body's
/// own size; 0 when there is no room for a trailer. A body that expands
/// further still inflates whole, into pieces past the hinted buffer.
std::size_t http_gzip_size_hint(const std::uint8_t* data, std::size_t size);

/// Inflates the single gzip member in data[0, size) into `body`. Failures
/// are kDecode: "malformed or truncated gzip stream: " followed by the
/// reader's text, or the trailing-bytes failure.
Status inflate_http_gzip_body(const std::uint8_t* data, std::size_t size, InflatedBody& body);

}  // namespace vellumkite
