#include "file_descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vellumkite {

Result<FileDescriptor> FileDescriptor::open_read_only(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failure::io(IoError::from_errno(errno));
  return FileDescriptor(fd);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { close(); }

void FileDescriptor::close() {
  // A read-only descriptor has nothing to flush, so a failing close loses
  // nothing; it is not retried on EINTR because Linux frees it regardless.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<std::size_t> FileDescriptor::read(std::uint8_t* out, std::size_t capacity) {
  for (;;) {
    ssize_t got = ::read(fd_, out, capacity);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return Failure::io(IoError::from_errno(errno));
  }
}

}  // namespace vellumkite
