// Windows has no FIFOs to wait for: every artifact is read with plain
// blocking reads through the C runtime, whose errno values give the same
// messages as on other systems.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "file_descriptor.hpp"
#include "vellumkite/wide_text.hpp"

namespace vellumkite {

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
  return FileDescriptor(fd, false, std::move(wait_poll));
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
  return static_cast<std::size_t>(got);
}

}  // namespace vellumkite
