// ArtifactStream: a buffered, read-once reader over the decompressed bytes of
// one artifact. Decoders never see compressed data or open files themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// The layer below the buffered reader: a file, or a decompressor over a file.
/// A failed read is a kIo failure whose message is the error's text; damaged
/// compressed data is a kDecode failure, raised where it is found.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  /// Writes up to `capacity` bytes to `out`; returns the count, 0 at the end.
  virtual Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) = 0;
  /// How many bytes the source will give in all, where it knows before
  /// reading them: a guide for sizing what is decoded, never a limit.
  virtual std::optional<std::uint64_t> size_hint() const { return std::nullopt; }
};

class ArtifactStream {
 public:
  /// 64 KiB: an eighth as many reads and refills as 8 KiB, which cost the
  /// decoders of a file 4-5% of their time, and still within the caches.
  static constexpr std::size_t kBufferSize = 1 << 16;

  explicit ArtifactStream(std::unique_ptr<ByteSource> source,
                          std::size_t buffer_size = kBufferSize);
  ArtifactStream(ArtifactStream&&) noexcept = default;
  ArtifactStream& operator=(ArtifactStream&&) noexcept = default;

  /// The bytes currently buffered, refilling from the source when none are;
  /// an empty view means end of stream. The view stays valid until the next
  /// call of any reading operation.
  Result<std::string_view> peek();
  /// Marks n of the peeked bytes as used (n at most the peeked size).
  void consume(std::size_t n);
  /// The source's size_hint(): the artifact's size, where it is known.
  std::optional<std::uint64_t> size_hint() const {
    return source_ ? source_->size_hint() : std::nullopt;
  }
  /// Closes the file and frees the decompressor; later reads see end of stream.
  void release();

 private:
  Result<std::string_view> fill();

  std::unique_ptr<ByteSource> source_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // A stream is not read again after a read error: every later read
  // reports the same error.
  std::optional<Failure> error_;
};

/// Opens the artifact at `path` (used as given) with the compression "none",
/// "gzip" or "bzip2". A "zip:" member is refused before the path is touched; an
/// unknown compression only after the file opened, so a missing file reports
/// itself first. Damaged content is never an opening failure: it is the read
/// error of the stream. A FIFO, pipe or device is waited on in short slices,
/// asking `wait_poll` between them, so that it never blocks uninterruptibly.
Result<ArtifactStream> open_artifact(const std::string& path, std::string_view compression,
                                     const InterruptPoll& wait_poll = InterruptPoll());

}  // namespace vellumkite
