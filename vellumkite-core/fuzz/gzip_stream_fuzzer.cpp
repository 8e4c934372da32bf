// A gzip artifact opened by open_artifact from a file and read in pieces
// of varied size, against zlib reading the file member by member: the same
// files succeed with the same bytes, every byte delivered before a fault is
// the file's, and a failed stream stays failed.
//
// Input: byte 0 (bit 0: build the file; bit 1: then flip one byte of it),
// four bytes seed the read sizes, then either the file itself or, to build
// it, a byte of member count and per member a header byte (bit 0 name,
// bit 1 comment, bit 2 extra field, bit 3 header check, bits 4-5 level),
// two bytes of flip position and one of flip mask, and the payload, which
// the members share out.
#include <zlib.h>

#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "gzip_reference.hpp"

namespace vellumkite::fuzz {
namespace {

std::string build_member(std::string_view payload, std::uint8_t header) {
  z_stream stream{};
  static constexpr int kLevels[] = {Z_DEFAULT_COMPRESSION, 0, 1, 9};
  FUZZ_REQUIRE(deflateInit2(&stream, kLevels[(header >> 4) & 3], Z_DEFLATED, 16 + MAX_WBITS, 8,
                            Z_DEFAULT_STRATEGY) == Z_OK,
               "zlib starts");
  char name[] = "stations.csv";
  char comment[] = "a comment";
  unsigned char extra[] = {'V', 'K', 2, 0, 'x', 'y'};
  gz_header fields{};
  fields.os = 3;
  if (header & 1) fields.name = reinterpret_cast<Bytef*>(name);
  if (header & 2) fields.comment = reinterpret_cast<Bytef*>(comment);
  if (header & 4) {
    fields.extra = extra;
    fields.extra_len = sizeof extra;
  }
  fields.hcrc = (header & 8) != 0;
  FUZZ_REQUIRE(deflateSetHeader(&stream, &fields) == Z_OK, "zlib takes the header");
  std::string member(deflateBound(&stream, payload.size()) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
  stream.avail_in = static_cast<uInt>(payload.size());
  stream.next_out = reinterpret_cast<Bytef*>(member.data());
  stream.avail_out = static_cast<uInt>(member.size());
  FUZZ_REQUIRE(deflate(&stream, Z_FINISH) == Z_STREAM_END, "zlib compresses in one call");
  member.resize(stream.total_out);
  deflateEnd(&stream);
  return member;
}

// The file's members one after another, as zlib reads them; a file must
// hold at least one.
struct ZlibFile {
  bool ok = false;
  std::string data;
  bool refused_code_set = false;  // as ZlibMember's, for the member zlib stopped at
};

ZlibFile zlib_file(std::string_view bytes) {
  ZlibFile file;
  for (bool first = true;; first = false) {
    if (bytes.empty()) {
      file.ok = !first;
      return file;
    }
    const ZlibMember member = zlib_member(bytes);
    file.data += member.data;
    file.refused_code_set = member.refused_code_set;
    if (!member.complete) return file;
    bytes.remove_prefix(member.size);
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
    const unsigned members = 1 + input.below(3);
    std::uint8_t headers[3];
    for (unsigned i = 0; i < members; ++i) headers[i] = input.byte();
    const std::uint16_t flip_at = input.u16();
    const std::uint8_t flip_mask = input.byte();
    payload = std::string(input.rest());
    for (unsigned i = 0; i < members; ++i) {
      const std::size_t begin = payload.size() * i / members;
      const std::size_t end = payload.size() * (i + 1) / members;
      file += fuzz::build_member(std::string_view(payload).substr(begin, end - begin), headers[i]);
    }
    if ((mode & 2) && flip_mask != 0) {
      file[flip_at % file.size()] ^= static_cast<char>(flip_mask);
      flipped = true;
    }
  } else {
    file = std::string(input.rest());
  }

  const fuzz::MemoryArtifact artifact(file);
  Result<ArtifactStream> opened = open_artifact(artifact.path(), "gzip");
  FUZZ_REQUIRE(opened.ok(), "a gzip file opens; damage shows when it is read");
  const fuzz::StreamRead read = fuzz::read_whole(opened.value(), sizes);
  const fuzz::ZlibFile expected = fuzz::zlib_file(file);
  if ((mode & 1) && !flipped) {
    FUZZ_REQUIRE(!read.failure && read.data == payload, "a file zlib wrote reads back whole");
  }
  if (read.failure) {
    fuzz::check_failure(*read.failure, {FailureCategory::kDecode});
    FUZZ_REQUIRE(fuzz::known_gzip_message(read.failure->message), "a gzip fault has its text");
    FUZZ_REQUIRE(!expected.ok, "a file zlib reads whole is not refused");
    FUZZ_REQUIRE(fuzz::one_prefixes_the_other(read.data, expected.data),
                 "bytes delivered before a fault are the file's");
    return 0;
  }
  if (!expected.ok && fuzz::isal_takes_what_zlib_refused(expected.refused_code_set)) return 0;
  FUZZ_REQUIRE(expected.ok, "a file that reads whole is one zlib reads whole");
  FUZZ_REQUIRE(read.data == expected.data, "the stream holds what zlib inflates");
  return 0;
}
