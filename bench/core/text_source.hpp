// A byte source over text the benchmark holds, handed out in place, at most
// 1 MiB per read: roughly what a file read or an inflate call hands out.
// Copying 100 MB per iteration would be measured as decoding.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "vellumkite/artifact_stream.hpp"

class TextSource final : public vellumkite::ByteSource {
 public:
  explicit TextSource(const std::string& text) : text_(text) {}
  vellumkite::Result<std::size_t> read(std::uint8_t* out, std::size_t capacity) override {
    const std::size_t n = std::min({capacity, std::size_t{1} << 20, text_.size() - position_});
    std::memcpy(out, text_.data() + position_, n);
    position_ += n;
    return n;
  }

 private:
  const std::string& text_;
  std::size_t position_ = 0;
};
