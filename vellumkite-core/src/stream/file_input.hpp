// FileInput: the compressed side of a decompressing source, a fixed buffer
// that is refilled from the file only once the decompressor has taken all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "file_descriptor.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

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

}  // namespace vellumkite
