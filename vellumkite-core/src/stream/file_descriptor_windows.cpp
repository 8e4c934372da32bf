// Windows has no FIFOs to wait for: every artifact is read with plain
// blocking reads through the C runtime, whose errno values give the same
// messages as on other systems.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "stream/file_descriptor.hpp"
#include "vellumkite/wide_text.hpp"

namespace vellumkite {

namespace {

// Size and modification time; the C runtime keeps whole seconds.
FileDescriptor::Snapshot snapshot_of(const struct _stat64& status) {
  return {static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtime) * 1000000000};
}

}  // namespace

Result<FileDescriptor> FileDescriptor::open_read_only(const std::string& path,
                                                      InterruptPoll wait_poll) {
  std::optional<std::wstring> wide_path = wide_from_utf8(path);
  if (!wide_path) return Failure::io(IoError::from_errno(EILSEQ));
  const int fd = ::_wopen(wide_path->c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0) {
    int code = errno;
    // Windows refuses to open a directory ("Permission denied"): name it as
    // other systems do when it is read.
    struct _stat64 status;
    if (code == EACCES && ::_wstat64(wide_path->c_str(), &status) == 0 &&
        (status.st_mode & _S_IFMT) == _S_IFDIR) {
      code = EISDIR;
    }
    return Failure::io(IoError::from_errno(code));
  }
  FileDescriptor file(fd, false, std::move(wait_poll));
  struct _stat64 status;
  if (::_fstat64(fd, &status) != 0) return Failure::io(IoError::from_errno(errno));
  if ((status.st_mode & _S_IFMT) == _S_IFREG) file.at_open_ = snapshot_of(status);
  return file;
}

void FileDescriptor::close() {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = -1;
}

Result<std::size_t> FileDescriptor::read(std::uint8_t* out, std::size_t capacity) {
  // _read counts in int: a larger request is served in part, as read may.
  const int got =
      ::_read(fd_, out, static_cast<unsigned int>(std::min<std::size_t>(capacity, INT_MAX)));
  if (got < 0) return Failure::io(IoError::from_errno(errno));
  if (got == 0 && at_open_) VK_TRY(check_unchanged());
  return static_cast<std::size_t>(got);
}

Result<FileDescriptor::Snapshot> FileDescriptor::snapshot_now() const {
  struct _stat64 status;
  if (::_fstat64(fd_, &status) != 0) return Failure::io(IoError::from_errno(errno));
  return snapshot_of(status);
}

}  // namespace vellumkite
