#include "vellumkite/artifact_stream.hpp"

#include <algorithm>
#include <cstring>

namespace vellumkite {

namespace {

class MemorySource final : public ByteSource {
 public:
  MemorySource(std::string bytes, std::size_t chunk)
      : bytes_(std::move(bytes)), chunk_(chunk == 0 ? 1 : chunk) {}

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    std::size_t n = std::min({capacity, chunk_, bytes_.size() - position_});
    std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> make_memory_source(std::string bytes, std::size_t chunk) {
  return std::make_unique<MemorySource>(std::move(bytes), chunk);
}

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

void ArtifactStream::consume(std::size_t n) { begin_ += std::min(n, end_ - begin_); }

Result<std::size_t> ArtifactStream::read(std::uint8_t* out, std::size_t n) {
  if (n == 0) return std::size_t{0};
  Result<std::string_view> available = fill();
  if (!available.ok()) return std::move(available).failure();
  std::size_t taken = std::min(n, available->size());
  std::memcpy(out, available->data(), taken);
  consume(taken);
  return taken;
}

void ArtifactStream::release() {
  source_.reset();
  begin_ = end_ = 0;
}

}  // namespace vellumkite
