#include "vellumkite/http_gzip.hpp"

#include <algorithm>
#include <cstring>

#include "column_storage.hpp"
#include "gzip/gzip_member_decoder.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

// DEFLATE cannot do better than a 258-byte match in two bits.
constexpr std::size_t kMaxExpansion = 1032;
// Bodies seldom expand more than this; past it the trailer is believed only
// as far as the output actually grows, so a lying trailer of a large body
// reserves at most this many times its size (or kTrustedFloor).
constexpr std::size_t kTrustedExpansion = 32;
constexpr std::size_t kTrustedFloor = 1024 * 1024;
// The decoder is handed the output a window at a time, so that the CRC it
// takes of each window finds the bytes still in cache.
constexpr std::size_t kWindow = 256 * 1024;
// Pieces past the caller's buffer double the body, within these bounds.
constexpr std::size_t kMinPiece = 64 * 1024;
constexpr std::size_t kMaxPiece = 64 * 1024 * 1024;

Failure malformed(const Failure& reader_failure) {
  return message_failure(MessageId::http_gzip_malformed, {reader_failure.message});
}

}  // namespace

InflatedBody::InflatedBody(std::uint8_t* first, std::size_t first_capacity) {
  // A body of stored blocks is little more than a copy, and faulting a
  // fresh buffer in 4 KiB pages cost twice the copy.
  advise_huge_pages(first, first_capacity);
  pieces_.push_back(Piece{first, first_capacity, 0});
}

void InflatedBody::copy_to(std::uint8_t* out) const {
  for (const Piece& piece : pieces_) {
    if (piece.used == 0) continue;
    std::memcpy(out, piece.data, piece.used);
    out += piece.used;
  }
}

InflatedBody::Piece& InflatedBody::room() {
  if (pieces_.back().used < pieces_.back().capacity) return pieces_.back();
  // Left uninitialised: the inflater writes every byte that is later read.
  const std::size_t capacity = std::clamp(size_, kMinPiece, kMaxPiece);
  owned_.emplace_back(new std::uint8_t[capacity]);
  pieces_.push_back(Piece{owned_.back().get(), capacity, 0});
  return pieces_.back();
}

void InflatedBody::commit(std::size_t produced) {
  pieces_.back().used += produced;
  size_ += produced;
}

std::size_t http_gzip_size_hint(const std::uint8_t* data, std::size_t size) {
  if (size < kGzipFixedHeaderSize + kGzipTrailerSize) return 0;
  const std::uint8_t* stored = data + size - 4;
  const std::size_t declared =
      static_cast<std::size_t>(stored[0]) | static_cast<std::size_t>(stored[1]) << 8 |
      static_cast<std::size_t>(stored[2]) << 16 | static_cast<std::size_t>(stored[3]) << 24;
  const std::size_t deflate_size = size - kGzipFixedHeaderSize - kGzipTrailerSize;
  if (deflate_size > SIZE_MAX / kMaxExpansion) return declared;
  const std::size_t trusted = std::min(deflate_size * kMaxExpansion,
                                       std::max(deflate_size * kTrustedExpansion, kTrustedFloor));
  return std::min(declared, trusted);
}

Status inflate_http_gzip_body(const std::uint8_t* data, std::size_t size, InflatedBody& body) {
  GzipMemberDecoder decoder;
  std::size_t position = 0;
  while (!decoder.finished()) {
    InflatedBody::Piece& piece = body.room();
    const std::size_t window = std::min(piece.capacity - piece.used, kWindow);
    Result<GzipProgress> step =
        decoder.decode(data + position, size - position, piece.data + piece.used, window);
    if (!step.ok()) return malformed(step.failure());
    position += step->consumed;
    body.commit(step->produced);
    if (step->consumed == 0 && step->produced == 0) {
      Status end = decoder.end_of_input();
      if (!end.ok()) return malformed(end.failure());
    }
  }
  // A truncated or padded download must not pass as a good body.
  if (position != size) {
    return message_failure(MessageId::http_gzip_trailing);
  }
  return Status();
}

}  // namespace vellumkite
