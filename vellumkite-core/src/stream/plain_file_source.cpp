/*
 * Passes an open file's bytes through undecoded as a ByteSource that owns the descriptor, so read
 * results and failures reach the caller just as the descriptor gives them.
 */
#include "byte_sources.hpp"

namespace vellumkite {

namespace {

class PlainFileSource final : public ByteSource {
 public:
  explicit PlainFileSource(FileDescriptor file) : file_(std::move(file)) {}

  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    return file_.read(out, capacity);
  }

 private:
  FileDescriptor file_;
};

}  // namespace

std::unique_ptr<ByteSource> make_plain_file_source(FileDescriptor file) {
  return std::make_unique<PlainFileSource>(std::move(file));
}

}  // namespace vellumkite
