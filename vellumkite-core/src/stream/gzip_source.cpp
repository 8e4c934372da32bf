/*
 * Decodes a file of back-to-back gzip members into one run of bytes. Compressed input passes from
 * a fixed buffer through a single member decoder, which is reset for each further member.
 * Construction already reads as far as the end of the first header, so later reads continue from
 * that point in the same buffer and decoder.
 */
#include "gzip/gzip_member_decoder.hpp"
#include "stream/decompressing_source.hpp"

namespace vellumkite {

namespace {

constexpr std::size_t kGzipInputSize = 32768;

class GzipSource final : public DecodingSource {
 public:
  explicit GzipSource(FileDescriptor file) : input_(std::move(file), kGzipInputSize) {
    Status header = parse_first_header();
    if (!header.ok()) fail_from_now_on(std::move(header).failure());
  }

 private:
  Status parse_first_header() {
    while (!decoder_.header_parsed()) {
      Result<bool> more = input_.ensure();
      if (!more.ok()) return std::move(more).failure();
      if (!*more) return decoder_.end_of_input();
      // No output room is offered, so this loop can write no content.
      Result<GzipProgress> step = decoder_.decode(input_.data(), input_.size(), nullptr, 0);
      if (!step.ok()) return std::move(step).failure();
      input_.consume(step->consumed);
    }
    return Status();
  }

  Status decode_into(std::uint8_t* out, std::size_t capacity, std::size_t& produced) override {
    while (produced < capacity) {
      if (decoder_.finished()) {
        // Any byte after a trailer must begin another member.
        Result<bool> more = input_.ensure();
        if (!more.ok()) return std::move(more).failure();
        // The file ended between members, which is a clean end; inside a member, end_of_input()
        // decides the status instead.
        if (!*more) return Status();
        decoder_.reset();
      }
      Result<GzipProgress> step =
          decoder_.decode(input_.data(), input_.size(), out + produced, capacity - produced);
      if (!step.ok()) return std::move(step).failure();
      input_.consume(step->consumed);
      produced += step->produced;
      // Input is refilled only after a step that moved nothing, so the end of the file is not
      // judged while the decoder still makes progress.
      if (step->consumed == 0 && step->produced == 0) {
        // The decoder has taken everything it was given and wants more.
        Result<bool> more = input_.ensure();
        if (!more.ok()) return std::move(more).failure();
        if (!*more) return decoder_.end_of_input();
      }
    }
    return Status();
  }

  FileInput input_;
  GzipMemberDecoder decoder_;
};

}  // namespace

std::unique_ptr<ByteSource> make_gzip_source(FileDescriptor file) {
  return std::make_unique<GzipSource>(std::move(file));
}

}  // namespace vellumkite
