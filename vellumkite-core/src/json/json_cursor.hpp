// The JSON reader's place in its artifact: the window of bytes the stream
// has buffered and the structural index of that window, the line count, and
// the faults placed by line and column from them. The bytes are scanned in
// place in the stream's buffer; what reads them lives in the files of each
// kind of token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "json/json_structural_index.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/failure.hpp"
#include "vellumkite/message_catalogue.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

class JsonCursor {
 public:
  explicit JsonCursor(ArtifactStream& stream) : stream_(stream) {}

  /// The next unread byte of the window; at() == end() once it is read.
  const unsigned char* at() const { return p_; }
  const unsigned char* end() const { return end_; }
  /// The first byte of the window, which may be read wherever at() is.
  const unsigned char* window() const { return view_; }
  std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
  /// Moves on to `next`, within the window; passes no line feed.
  void move_to(const unsigned char* next) { p_ = next; }
  void advance(std::size_t count = 1) { p_ += count; }

  /// Moves past the window's bytes and fetches more; afterwards at() ==
  /// end() means the artifact has ended.
  Status refill() {
    const std::size_t used = static_cast<std::size_t>(end_ - view_);
    stream_.consume(used);
    view_offset_ += used;
    VK_ASSIGN_OR_RETURN(const std::string_view bytes, stream_.peek());
    view_ = p_ = reinterpret_cast<const unsigned char*>(bytes.data());
    end_ = p_ + bytes.size();
    index_.build(bytes);
    return Status();
  }

  /// Sets `c` to the next unread byte, or to -1 at the end of the artifact.
  Status next_byte(int& c) {
    c = -1;
    if (p_ == end_) VK_TRY(refill());
    c = p_ == end_ ? -1 : *p_;
    return Status();
  }

  /// Moves to the next byte that is no whitespace, or to the end. Inline
  /// for the common cases of no whitespace at all and of one space (after
  /// a colon or a comma) or one line feed (between elements).
  __attribute__((always_inline)) Status skip_whitespace() {
    if (p_ != end_ && *p_ > ' ') return Status();
    if (end_ - p_ >= 2 && p_[1] > ' ') {
      if (p_[0] == ' ') {
        ++p_;
        return Status();
      }
      if (p_[0] == '\n') {
        ++p_;
        start_line();
        return Status();
      }
    }
    return skip_whitespace_run();
  }

  /// The first string stop at or after at() (see JsonStructuralIndex), or
  /// end().
  const unsigned char* next_string_stop() const {
    return view_ + index_.next_string_stop(static_cast<std::size_t>(p_ - view_));
  }

  /// The unread byte at at() is at fault, and counts as read: a line feed
  /// there has begun the next line, of which no byte is read yet.
  Failure fault_at_byte(MessageId description) const;
  /// The fault was found after the last byte read: the artifact ended, or
  /// the byte just read completed something invalid.
  Failure fault_after_byte(MessageId description) const;

  /// The artifact offset of at().
  std::uint64_t position() const { return view_offset_ + static_cast<std::uint64_t>(p_ - view_); }

 private:
  // A line feed was just passed.
  void start_line() {
    ++line_;
    line_start_ = position();
  }
  // Blanks are skipped by the index; line feeds stop it to be counted.
  Status skip_whitespace_run() {
    for (;;) {
      p_ = view_ + index_.next_token_byte(static_cast<std::size_t>(p_ - view_));
      if (p_ == end_) {
        VK_TRY(refill());
        if (p_ == end_) return Status();
        continue;
      }
      if (*p_ != '\n') return Status();
      ++p_;
      start_line();
    }
  }

  ArtifactStream& stream_;
  // The peeked bytes: view_ is their start, p_ the next unread one.
  const unsigned char* view_ = nullptr;
  const unsigned char* p_ = nullptr;
  const unsigned char* end_ = nullptr;
  std::uint64_t view_offset_ = 0;  // artifact offset of view_
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // artifact offset of the current line's first byte
  JsonStructuralIndex index_;     // of the peeked bytes
};

}  // namespace vellumkite
