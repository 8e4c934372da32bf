#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "stream/decompressing_source.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite {

namespace {

constexpr std::size_t kBzip2InputSize = 8192;

// What libbz2 refuses is the artifact's content, not a failed read: kDecode.
Failure bzip2_failure(int code) {
  switch (code) {
    case BZ_DATA_ERROR_MAGIC: return message_failure(MessageId::bzip2_header_missing);
    case BZ_SEQUENCE_ERROR: return message_failure(MessageId::bzip2_sequence);
    case BZ_PARAM_ERROR: return message_failure(MessageId::bzip2_parameters);
    case BZ_MEM_ERROR: return message_failure(MessageId::bzip2_out_of_memory);
    default: return message_failure(MessageId::bzip2_invalid_data);
  }
}

struct DecompressEnd {
  void operator()(bz_stream* stream) const {
    BZ2_bzDecompressEnd(stream);
    delete stream;
  }
};
using Decompressor = std::unique_ptr<bz_stream, DecompressEnd>;

// libbz2 counts in unsigned int; larger buffers are worked through in slices.
unsigned int bzip2_size(std::size_t size) {
  return static_cast<unsigned int>(std::min<std::size_t>(size, UINT_MAX));
}

class Bzip2Source final : public DecodingSource {
 public:
  explicit Bzip2Source(FileDescriptor file) : input_(std::move(file), kBzip2InputSize) {}

 private:
  Status decode_into(std::uint8_t* out, std::size_t capacity, std::size_t& produced) override {
    while (produced < capacity) {
      Result<bool> more = input_.ensure();
      if (!more.ok()) return std::move(more).failure();
      if (!decompressor_) {
        // An empty file must still hold one stream; after a finished stream
        // the end of the file is a clean end.
        if (!*more && stream_seen_) return Status();
        Status started = start_stream();
        if (!started.ok()) return started;
      }
      bz_stream& stream = *decompressor_;
      stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.data()));
      stream.avail_in = bzip2_size(input_.size());
      stream.next_out = reinterpret_cast<char*>(out + produced);
      stream.avail_out = bzip2_size(capacity - produced);
      int code = BZ2_bzDecompress(&stream);
      std::size_t consumed =
          static_cast<std::size_t>(stream.next_in - reinterpret_cast<const char*>(input_.data()));
      std::size_t written =
          static_cast<std::size_t>(stream.next_out - reinterpret_cast<char*>(out + produced));
      input_.consume(consumed);
      produced += written;
      if (code == BZ_STREAM_END) {
        // Each stream gets a fresh decompressor: libbz2 cannot continue one.
        decompressor_.reset();
        continue;
      }
      if (code != BZ_OK) return bzip2_failure(code);
      // With input at hand libbz2 always moves; a still step means the file
      // ended inside the stream (its last block may well have been flushed).
      if (consumed == 0 && written == 0 && !*more) {
        return message_failure(MessageId::bzip2_unfinished);
      }
    }
    return Status();
  }

  Status start_stream() {
    auto stream = std::make_unique<bz_stream>();
    int code = BZ2_bzDecompressInit(stream.get(), 0, 0);
    if (code != BZ_OK) return bzip2_failure(code);
    decompressor_.reset(stream.release());
    stream_seen_ = true;
    return Status();
  }

  FileInput input_;
  Decompressor decompressor_;
  bool stream_seen_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> make_bzip2_source(FileDescriptor file) {
  return std::make_unique<Bzip2Source>(std::move(file));
}

}  // namespace vellumkite
