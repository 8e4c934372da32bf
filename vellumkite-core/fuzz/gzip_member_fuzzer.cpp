// The gzip member decoder fed in slices of varied size into outputs of
// varied room, member after member, against zlib's gzip reader: the same
// members end at the same byte with the same data, a fault is never passed
// over, nothing is read past a trailer, and a failed decoder stays failed.
//
// Input: four bytes seed the slice sizes, one settings byte (bit 0: the
// first step of each member gets no output room, so only the header is
// parsed), then the gzip data.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "gzip/gzip_member_decoder.hpp"
#include "gzip_reference.hpp"

namespace vellumkite::fuzz {
namespace {

// What the core's decoder made of one member.
struct CoreMember {
  bool finished = false;
  std::size_t consumed = 0;
  std::string data;
  std::optional<Failure> failure;  // from a step or from the end of input
};

CoreMember decode_member(GzipMemberDecoder& decoder, std::string_view bytes, SliceSizes& sizes,
                         bool header_first) {
  CoreMember member;
  std::vector<std::uint8_t> out(4096);
  const auto* const input = reinterpret_cast<const std::uint8_t*>(bytes.data());
  bool header_parsed = decoder.header_parsed();
  for (bool first = true;; first = false) {
    const std::size_t offered = std::min(sizes.next(1024), bytes.size() - member.consumed);
    const std::size_t room = first && header_first ? 0 : sizes.next(out.size());
    Result<GzipProgress> step = decoder.decode(input + member.consumed, offered, out.data(), room);
    if (!step.ok()) {
      member.failure = step.failure();
      Result<GzipProgress> again =
          decoder.decode(input + member.consumed, offered, out.data(), room);
      FUZZ_REQUIRE(!again.ok() && again.failure().message == step.failure().message,
                   "a failed decoder stays failed");
      break;
    }
    FUZZ_REQUIRE(step->consumed <= offered && step->produced <= room,
                 "a step stays within its input and output");
    FUZZ_REQUIRE(!header_parsed || decoder.header_parsed(), "a parsed header stays parsed");
    header_parsed = decoder.header_parsed();
    member.consumed += step->consumed;
    member.data.append(reinterpret_cast<const char*>(out.data()), step->produced);
    if (decoder.finished()) {
      member.finished = true;
      Result<GzipProgress> after = decoder.decode(
          input + member.consumed, bytes.size() - member.consumed, out.data(), out.size());
      FUZZ_REQUIRE(after.ok() && after->consumed == 0 && after->produced == 0,
                   "nothing is read past the trailer");
      FUZZ_REQUIRE(decoder.end_of_input().ok(), "a finished member may end the input");
      break;
    }
    if (member.consumed == bytes.size() && step->produced == 0) {
      Status end = decoder.end_of_input();
      FUZZ_REQUIRE(!end.ok(), "an unfinished member cannot end the input");
      member.failure = std::move(end).failure();
      break;
    }
    if (offered > 0 && room > 0) {
      FUZZ_REQUIRE(step->consumed > 0 || step->produced > 0,
                   "given input and room, a step makes progress");
    }
  }
  return member;
}

}  // namespace
}  // namespace vellumkite::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vellumkite;
  fuzz::FuzzInput input(data, size);
  std::uint32_t seed = 0;
  for (int i = 0; i < 4; ++i) seed = seed << 8 | input.byte();
  fuzz::SliceSizes sizes(seed);
  const bool header_first = input.flag();
  std::string_view bytes = input.rest();

  GzipMemberDecoder decoder;
  for (int member_number = 0; member_number < 3 && !bytes.empty(); ++member_number) {
    if (member_number > 0) decoder.reset();
    const fuzz::CoreMember core = fuzz::decode_member(decoder, bytes, sizes, header_first);
    const fuzz::ZlibMember zlib = fuzz::zlib_member(bytes);
    if (core.failure) {
      fuzz::check_failure(*core.failure, {FailureCategory::kDecode});
      FUZZ_REQUIRE(fuzz::known_gzip_message(core.failure->message), "a gzip fault has its text");
      // Only the length limit on the name and comment fields is ours alone.
      if (core.failure->message != "gzip header field too long") {
        FUZZ_REQUIRE(!zlib.complete, "a member zlib reads whole is not refused");
      }
      FUZZ_REQUIRE(fuzz::one_prefixes_the_other(core.data, zlib.data),
                   "bytes decoded before a fault are the member's bytes");
      return 0;
    }
    FUZZ_REQUIRE(core.finished, "a decode ends finished or failed");
    if (!zlib.complete && fuzz::isal_takes_what_zlib_refused(zlib.refused_code_set)) return 0;
    FUZZ_REQUIRE(zlib.complete, "a finished member is one zlib reads whole");
    FUZZ_REQUIRE(core.consumed == zlib.size, "the member ends where zlib's does");
    FUZZ_REQUIRE(core.data == zlib.data, "the member holds what zlib inflates");
    bytes.remove_prefix(core.consumed);
  }
  return 0;
}
