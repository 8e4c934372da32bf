// FileDescriptor: the one owner of an open artifact file; closing is tied to
// its lifetime so that no path through opening or decoding leaks the file.
// Opening, reading and closing are the system's: file_descriptor.cpp for
// POSIX systems, file_descriptor_windows.cpp for Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "vellumkite/interrupt.hpp"
#include "vellumkite/message_catalogue.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

class FileDescriptor {
 public:
  /// What tells a regular file changed: its size and modification time.
  struct Snapshot {
    std::int64_t size;
    std::int64_t modified;  // nanoseconds since the epoch
  };

  /// Opens `path` as given, read-only; the failure carries the OS error.
  /// Neither opening nor reading a FIFO, pipe or device blocks for long:
  /// both wait in short slices and ask `wait_poll` between them, failing
  /// with its failure. Regular files are read plainly. Windows has no FIFOs:
  /// there every file is read plainly, and a directory fails to open with
  /// the text other systems give when it is read.
  static Result<FileDescriptor> open_read_only(const std::string& path,
                                               InterruptPoll wait_poll = InterruptPoll());

  FileDescriptor(FileDescriptor&& other) noexcept
      : fd_(other.fd_),
        waits_(other.waits_),
        at_open_(other.at_open_),
        wait_poll_(std::move(other.wait_poll_)) {
    other.fd_ = -1;
  }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = other.fd_;
      waits_ = other.waits_;
      at_open_ = other.at_open_;
      wait_poll_ = std::move(other.wait_poll_);
      other.fd_ = -1;
    }
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { close(); }

  /// Reads up to `capacity` bytes; 0 at the end of the file. At the end of
  /// a regular file, fails with "artifact changed while it was read" when
  /// its size or modification time differs from what they were at opening.
  Result<std::size_t> read(std::uint8_t* out, std::size_t capacity);

  /// A regular file's size when it was opened; none for other files.
  std::optional<std::uint64_t> size_at_open() const {
    if (!at_open_) return std::nullopt;
    return static_cast<std::uint64_t>(at_open_->size);
  }

 private:
  FileDescriptor(int fd, bool waits, InterruptPoll wait_poll)
      : fd_(fd), waits_(waits), wait_poll_(std::move(wait_poll)) {}
  void close();
  // Blocks until `fd_` has bytes or its end to report, a slice at a time.
  Status wait_until_readable();
  // What the system says of the open file now (its size and modification
  // time), for check_unchanged.
  Result<Snapshot> snapshot_now() const;
  // A file appended to or cut while it was read ends where the reads
  // happened to find its end, so what came before would pass for the whole
  // artifact. Only a change during the read is seen: a multi-member gzip or
  // multi-stream bzip2 file cut exactly at a member boundary before it was
  // opened cannot be told from a whole, shorter one.
  Status check_unchanged() const {
    VK_ASSIGN_OR_RETURN(const Snapshot now, snapshot_now());
    if (now.size != at_open_->size || now.modified != at_open_->modified) {
      return message_failure(MessageId::artifact_changed);
    }
    return Status();
  }

  int fd_ = -1;
  // Not a regular file: opened without blocking, and read only once ready.
  bool waits_ = false;
  // A regular file as it was at opening.
  std::optional<Snapshot> at_open_;
  InterruptPoll wait_poll_;
};

}  // namespace vellumkite
