/*
 * Serves a byte source through one buffer: peek shows the unconsumed bytes, consume moves past
 * them, and the source is read again only once none are left.
 */
#include "vellumkite/artifact_stream.hpp"

#include <algorithm>

namespace vellumkite {

ArtifactStream::ArtifactStream(std::unique_ptr<ByteSource> source, std::size_t buffer_size)
    : source_(std::move(source)), buffer_(buffer_size) {}

Result<std::string_view> ArtifactStream::fill() {
  if (error_) return *error_;
  if (begin_ == end_) {
    begin_ = end_ = 0;
    if (!source_) return std::string_view();
    Result<std::size_t> got = source_->read(buffer_.data(), buffer_.size());
    if (!got.ok()) {
      error_ = got.failure();
      return *error_;
    }
    end_ = *got;
  }
  return std::string_view(reinterpret_cast<const char*>(buffer_.data()) + begin_, end_ - begin_);
}

Result<std::string_view> ArtifactStream::peek() { return fill(); }

// Clamped so that begin_ never passes end_: with 10 bytes left, consume(15) drops 10.
void ArtifactStream::consume(std::size_t n) { begin_ += std::min(n, end_ - begin_); }

void ArtifactStream::release() {
  source_.reset();
  begin_ = end_ = 0;
}

}  // namespace vellumkite
