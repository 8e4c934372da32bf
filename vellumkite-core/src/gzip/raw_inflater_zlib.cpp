// RawInflater over zlib: the build's choice where ISA-L is not found.
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "gzip/raw_inflater.hpp"

namespace vellumkite {

namespace {

// zlib counts in uInt; larger buffers are worked through in slices.
uInt zlib_size(std::size_t size) {
  return static_cast<uInt>(std::min<std::size_t>(size, UINT_MAX));
}

class ZlibInflater final : public RawInflater {
 public:
  ZlibInflater() = default;
  ZlibInflater(const ZlibInflater&) = delete;
  ZlibInflater& operator=(const ZlibInflater&) = delete;
  ~ZlibInflater() override {
    if (ready_) inflateEnd(&stream_);
  }

  // zlib's state points back at stream_, so the object never moves once
  // this has succeeded.
  bool start() {
    ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return ready_;
  }

  InflateStep inflate(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out,
                      std::size_t out_capacity) override {
    stream_.next_in = const_cast<Bytef*>(input);
    stream_.avail_in = zlib_size(input_size);
    stream_.next_out = out;
    stream_.avail_out = zlib_size(out_capacity);
    int status = ::inflate(&stream_, Z_NO_FLUSH);
    InflateStep step;
    step.consumed = static_cast<std::size_t>(stream_.next_in - input);
    step.produced = static_cast<std::size_t>(stream_.next_out - out);
    switch (status) {
      // zlib never reads past the byte that holds the last bit.
      case Z_STREAM_END: step.result = InflateResult::kEnd; break;
      case Z_OK:
      case Z_BUF_ERROR: step.result = InflateResult::kNeedsMore; break;
      case Z_MEM_ERROR: step.result = InflateResult::kOutOfMemory; break;
      default: step.result = InflateResult::kCorrupt; break;
    }
    return step;
  }

  void reset() override { inflateReset(&stream_); }

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<RawInflater> make_raw_inflater() {
  auto inflater = std::make_unique<ZlibInflater>();
  if (!inflater->start()) return nullptr;
  return inflater;
}

const char* raw_inflater_name() { return "zlib"; }

std::uint32_t gzip_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // zlib's crc32 answers 0 for a null buffer, which would restart the sum.
  if (size == 0) return crc;
  return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

}  // namespace vellumkite
