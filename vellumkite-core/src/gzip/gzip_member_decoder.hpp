// GzipMemberDecoder: one gzip member (framing, DEFLATE body, trailer) decoded
// incrementally from caller-supplied input into caller-supplied output. It
// holds no more than the inflater's state and a few framing bytes, whatever
// the size of the member.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "vellumkite/message_catalogue.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

class RawInflater;

/// A member's fixed header, and its trailer: CRC-32, then the length.
inline constexpr std::size_t kGzipFixedHeaderSize = 10;
inline constexpr std::size_t kGzipTrailerSize = 8;

/// What one decode step took from the input and wrote to the output.
struct GzipProgress {
  std::size_t consumed = 0;
  std::size_t produced = 0;
};

class GzipMemberDecoder {
 public:
  GzipMemberDecoder();
  GzipMemberDecoder(GzipMemberDecoder&&) noexcept;
  GzipMemberDecoder& operator=(GzipMemberDecoder&&) noexcept;
  ~GzipMemberDecoder();

  /// Takes bytes of `input` and writes decoded bytes to `out` until the input
  /// is used up, the output is full or the member ends; it never reads past the
  /// member's trailer. Failures are kDecode failures with the decoder's fixed
  /// texts.
  /// A fault found after some output was written this step is returned by the
  /// next step, so every byte decoded before the fault reaches the caller.
  /// With no output room only the header is parsed.
  Result<GzipProgress> decode(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out,
                              std::size_t out_capacity);

  /// True once the whole header has been read and accepted.
  bool header_parsed() const;
  /// True once the trailer has been read and matched the decoded data.
  bool finished() const;
  /// What it means that the input ends here: success only when finished.
  Status end_of_input() const;
  /// Forgets the member so that the next byte starts a new one.
  void reset();

 private:
  enum class Stage : std::uint8_t {
    kFixedHeader,
    kExtraLength,
    kExtra,
    kName,
    kComment,
    kHeaderCheck,
    kBody,
    kTrailer,
    kFinished,
  };
  struct Input;
  struct Output;

  bool step(Input& in, Output& out);
  bool gather(Input& in, std::size_t wanted, bool part_of_header);
  bool skip_extra(Input& in);
  bool skip_terminated_field(Input& in);
  bool inflate_body(Input& in, Output& out);
  void check_fixed_header();
  void check_trailer();
  void enter_header_field_after(Stage done);
  Failure failure() const;

  Stage stage_ = Stage::kFixedHeader;
  // Set once the member is known to be bad; the decoder then stays failed.
  std::optional<MessageId> fault_;
  std::uint8_t flags_ = 0;
  // Fixed-size framing pieces (fixed header, lengths, trailer) may arrive
  // split across steps, so they are collected here before being judged.
  std::uint8_t gathered_[10] = {};
  std::size_t gathered_size_ = 0;
  std::size_t field_left_ = 0;
  std::size_t field_length_ = 0;
  std::uint32_t header_crc_ = 0;
  std::uint32_t data_crc_ = 0;
  std::uint32_t data_size_ = 0;  // modulo 2^32, as the trailer stores it
  std::unique_ptr<RawInflater> inflater_;
};

}  // namespace vellumkite
