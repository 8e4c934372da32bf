#include "stream/file_descriptor.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vellumkite {

namespace {

// Long enough to cost nothing while a writer is slow, short enough that an
// interrupt is taken well within a second.
constexpr int kWaitSliceMilliseconds = 100;

// Size and modification time (to the nanosecond where the system keeps it).
FileDescriptor::Snapshot snapshot_of(const struct stat& status) {
  std::int64_t modified = static_cast<std::int64_t>(status.st_mtime) * 1000000000;
#if defined(__linux__)
  modified += status.st_mtim.tv_nsec;
#endif
  return {static_cast<std::int64_t>(status.st_size), modified};
}

}  // namespace

Result<FileDescriptor> FileDescriptor::open_read_only(const std::string& path,
                                                      InterruptPoll wait_poll) {
  // Without O_NONBLOCK, opening a FIFO waits for a writer with no way to
  // stop; with it, the open returns at once and the wait moves to the reads.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Failure::io(IoError::from_errno(errno));
  FileDescriptor file(fd, false, std::move(wait_poll));
  struct stat status;
  if (::fstat(fd, &status) != 0) return Failure::io(IoError::from_errno(errno));
  if (S_ISREG(status.st_mode)) {
    file.at_open_ = snapshot_of(status);
    // A regular file keeps the plain blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      return Failure::io(IoError::from_errno(errno));
    }
  } else {
    file.waits_ = true;
  }
  return file;
}

void FileDescriptor::close() {
  // A read-only descriptor has nothing to flush, so a failing close loses
  // nothing; it is not retried on EINTR because Linux frees it regardless.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status FileDescriptor::wait_until_readable() {
  for (;;) {
    struct pollfd ready = {fd_, POLLIN, 0};
    const int count = ::poll(&ready, 1, kWaitSliceMilliseconds);
    if (count > 0) return Status();  // bytes, the writer's end, or an error for read to report
    if (count < 0 && errno != EINTR) return Failure::io(IoError::from_errno(errno));
    VK_TRY(poll(wait_poll_));
  }
}

Result<std::size_t> FileDescriptor::read(std::uint8_t* out, std::size_t capacity) {
  for (;;) {
    // A FIFO that no writer has opened yet reads as ended; asking poll first
    // waits for the writer, as a blocking open and read would.
    if (waits_) VK_TRY(wait_until_readable());
    ssize_t got = ::read(fd_, out, capacity);
    if (got == 0 && at_open_) VK_TRY(check_unchanged());
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return Failure::io(IoError::from_errno(errno));
    }
  }
}

Result<FileDescriptor::Snapshot> FileDescriptor::snapshot_now() const {
  struct stat status;
  if (::fstat(fd_, &status) != 0) return Failure::io(IoError::from_errno(errno));
  return snapshot_of(status);
}

}  // namespace vellumkite
