// The machinery shared by the decompressing byte sources behind open_artifact
// (gzip and bzip2): the buffered compressed input, the read() that holds back
// a fault until the bytes before it were delivered, and the two factories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "stream/file_descriptor.hpp"
#include "vellumkite/artifact_stream.hpp"

namespace vellumkite {

/// The compressed side of a decompressing source, a fixed buffer that is
/// refilled from the file only once the decompressor has taken all of it.
class FileInput {
 public:
  FileInput(FileDescriptor file, std::size_t capacity)
      : file_(std::move(file)), buffer_(capacity) {}

  /// The buffered bytes not yet consumed.
  const std::uint8_t* data() const { return buffer_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  bool empty() const { return begin_ == end_; }
  void consume(std::size_t n) { begin_ += n; }

  /// True when bytes are buffered, reading the next block if none are;
  /// false once the file has ended.
  Result<bool> ensure();

 private:
  FileDescriptor file_;
  std::vector<std::uint8_t> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool at_end_ = false;
};

/// A fault met after some bytes were decoded waits for the next read, so the
/// reader receives every byte that came before it; after that the source
/// stays failed.
class DecodingSource : public ByteSource {
 public:
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) final;

 protected:
  /// Decodes into `out`, counting in `produced`, until `capacity` bytes are
  /// there or the data has ended.
  virtual Status decode_into(std::uint8_t* out, std::size_t capacity, std::size_t& produced) = 0;
  /// Makes every read from now on fail with `failure`.
  void fail_from_now_on(Failure failure) { failure_ = std::move(failure); }

 private:
  std::optional<Failure> failure_;
};

/// The concatenated contents of the file's gzip members. The first member's
/// header is parsed now; a fault there is reported by the first read.
std::unique_ptr<ByteSource> make_gzip_source(FileDescriptor file);
/// The concatenated contents of the file's bzip2 streams.
std::unique_ptr<ByteSource> make_bzip2_source(FileDescriptor file);

}  // namespace vellumkite
