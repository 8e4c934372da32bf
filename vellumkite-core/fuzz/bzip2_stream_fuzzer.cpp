// A bzip2 artifact opened by open_artifact from a file and read in pieces
// of varied size, against libbz2 run plainly over the whole file, stream
// after stream: the same files succeed with the same bytes, every byte
// delivered before a fault is the file's, and a failed stream stays failed.
//
// Input: byte 0 (bit 0: build the file; bit 1: then flip one byte of it),
// four bytes seed the read sizes, then either the file itself or, to build
// it, a byte of stream count (one or two), two bytes of flip position and
// one of flip mask, and the payload, which the streams share out.
#include <bzlib.h>

#include <string>
#include <vector>

#include "fuzz_support.hpp"

namespace vellumkite::fuzz {
namespace {

std::string build_stream(std::string_view payload) {
  // libbz2's own bound for the output: 1% more than the input, and 600 bytes.
  std::vector<char> out(payload.size() + payload.size() / 100 + 600);
  auto out_size = static_cast<unsigned int>(out.size());
  FUZZ_REQUIRE(
      BZ2_bzBuffToBuffCompress(out.data(), &out_size, const_cast<char*>(payload.data()),
                               static_cast<unsigned int>(payload.size()), 1, 0, 0) == BZ_OK,
      "libbz2 compresses");
  return std::string(out.data(), out_size);
}

struct PlainFile {
  bool ok = false;
  std::string data;
};

// Each stream decoded with a fresh decompressor given all the bytes left; a
// file holds one stream or more, and nothing after the last.
PlainFile plain_bzip2(std::string_view bytes) {
  PlainFile file;
  for (bool first = true;; first = false) {
    if (bytes.empty()) {
      file.ok = !first;
      return file;
    }
    bz_stream stream{};
    FUZZ_REQUIRE(BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK, "libbz2 starts");
    stream.next_in = const_cast<char*>(bytes.data());
    stream.avail_in = static_cast<unsigned int>(bytes.size());
    char buffer[16384];
    int code;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      code = BZ2_bzDecompress(&stream);
      file.data.append(buffer, sizeof buffer - stream.avail_out);
      // No output room left unused and no input left means it is stuck.
    } while (code == BZ_OK && (stream.avail_in > 0 || stream.avail_out == 0));
    const std::size_t used = bytes.size() - stream.avail_in;
    BZ2_bzDecompressEnd(&stream);
    if (code != BZ_STREAM_END) return file;
    bytes.remove_prefix(used);
  }
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  fuzz::FuzzInput input(data, size);
  const std::uint8_t mode = input.byte();
  std::uint32_t seed = 0;
  for (int i = 0; i < 4; ++i) seed = seed << 8 | input.byte();
  fuzz::SliceSizes sizes(seed);

  std::string file;
  std::string payload;
  bool flipped = false;
  if (mode & 1) {
    const unsigned streams = 1 + input.below(2);
    const std::uint16_t flip_at = input.u16();
    const std::uint8_t flip_mask = input.byte();
    payload = std::string(input.rest());
    for (unsigned i = 0; i < streams; ++i) {
      const std::size_t begin = payload.size() * i / streams;
      const std::size_t end = payload.size() * (i + 1) / streams;
      file += fuzz::build_stream(std::string_view(payload).substr(begin, end - begin));
    }
    if ((mode & 2) && flip_mask != 0) {
      file[flip_at % file.size()] ^= static_cast<char>(flip_mask);
      flipped = true;
    }
  } else {
    file = std::string(input.rest());
  }

  const fuzz::MemoryArtifact artifact(file);
  Result<ArtifactStream> opened = open_artifact(artifact.path(), "bzip2");
  FUZZ_REQUIRE(opened.ok(), "a bzip2 file opens; damage shows when it is read");
  const fuzz::StreamRead read = fuzz::read_whole(opened.value(), sizes);
  const fuzz::PlainFile expected = fuzz::plain_bzip2(file);
  if ((mode & 1) && !flipped) {
    FUZZ_REQUIRE(!read.failure && read.data == payload, "a file libbz2 wrote reads back whole");
  }
  if (read.failure) {
    fuzz::check_failure(*read.failure, {FailureCategory::kDecode});
    FUZZ_REQUIRE(
        fuzz::message_in(read.failure->message,
                         {"bzip2: bz2 header missing", "bzip2: sequence of operations invalid",
                          "bzip2: invalid parameters", "bzip2: out of memory",
                          "bzip2: invalid data", "decompression not finished but EOF reached"}),
        "a bzip2 fault has its text");
    FUZZ_REQUIRE(!expected.ok, "a file libbz2 reads whole is not refused");
    FUZZ_REQUIRE(fuzz::one_prefixes_the_other(read.data, expected.data),
                 "bytes delivered before a fault are the file's");
    return 0;
  }
  FUZZ_REQUIRE(expected.ok, "a file that reads whole is one libbz2 reads whole");
  FUZZ_REQUIRE(read.data == expected.data, "the stream holds what libbz2 decodes");
  return 0;
}
