// FileDescriptor: the one owner of an open artifact file; closing is tied to
// its lifetime so that no path through opening or decoding leaks the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vellumkite/result.hpp"

namespace vellumkite {

class FileDescriptor {
 public:
  /// Opens `path` as given, read-only; the failure carries the OS error.
  static Result<FileDescriptor> open_read_only(const std::string& path);

  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  /// Reads up to `capacity` bytes; 0 at the end of the file.
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity);

 private:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  void close();

  int fd_ = -1;
};

}  // namespace vellumkite
