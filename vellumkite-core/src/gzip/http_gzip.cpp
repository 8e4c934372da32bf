#include "vellumkite/http_gzip.hpp"

#include "gzip/gzip_member_decoder.hpp"

namespace vellumkite {

namespace {

constexpr std::size_t kPieceSize = 8192;

Failure malformed(const Failure& reader_failure) {
  return Failure::decode("malformed or truncated gzip stream: " + reader_failure.message);
}

}  // namespace

Result<std::vector<std::uint8_t>> inflate_http_gzip_body(const std::uint8_t* data,
                                                         std::size_t size) {
  GzipMemberDecoder decoder;
  std::vector<std::uint8_t> body;
  std::size_t position = 0;
  while (!decoder.finished()) {
    // Each piece is decoded straight into the tail of the growing body.
    std::size_t old_size = body.size();
    body.resize(old_size + kPieceSize);
    Result<GzipProgress> step =
        decoder.decode(data + position, size - position, body.data() + old_size, kPieceSize);
    if (!step.ok()) return malformed(step.failure());
    position += step->consumed;
    body.resize(old_size + step->produced);
    if (step->consumed == 0 && step->produced == 0) {
      Status end = decoder.end_of_input();
      if (!end.ok()) return malformed(end.failure());
    }
  }
  // A truncated or padded download must not pass as a good body.
  if (position != size) {
    return Failure::decode("gzip stream contains trailing bytes or additional members");
  }
  return body;
}

}  // namespace vellumkite
