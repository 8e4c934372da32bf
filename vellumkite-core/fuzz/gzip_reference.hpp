// zlib's own gzip reader as the second opinion on gzip members: it parses
// the same framing (method, reserved flags, header check, trailer) and
// inflates the same DEFLATE data, so on any input it must agree with the
// core's member decoder about where a member ends and what it holds.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "gzip/raw_inflater.hpp"

namespace vellumkite::fuzz {

struct ZlibMember {
  bool complete = false;  // the trailer was read and matched
  bool faulty = false;    // zlib refused the bytes, as opposed to running out of them
  std::size_t size = 0;   // bytes of the member, when complete
  std::string data;       // what it inflated before it stopped
  // zlib refused one of a block's Huffman code sets (the code-length code
  // included) as incomplete, which ISA-L takes.
  bool refused_code_set = false;
};

/// One gzip member from the start of `bytes`.
inline ZlibMember zlib_member(std::string_view bytes) {
  ZlibMember member;
  z_stream stream{};
  FUZZ_REQUIRE(inflateInit2(&stream, 16 + MAX_WBITS) == Z_OK, "zlib starts");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  char buffer[16384];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    const int status = inflate(&stream, Z_NO_FLUSH);
    member.data.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_STREAM_END) {
      member.complete = true;
      member.size = stream.total_in;
      break;
    }
    if (status == Z_OK) continue;
    // Out of input with room to spare is a truncation; anything else a fault.
    member.faulty = !(status == Z_BUF_ERROR && stream.avail_in == 0);
    member.refused_code_set =
        status == Z_DATA_ERROR && stream.msg != nullptr &&
        message_in(stream.msg, {"invalid code lengths set", "invalid literal/lengths set",
                                "invalid distances set"});
    break;
  }
  inflateEnd(&stream);
  return member;
}

/// ISA-L inflates a block whose code set is incomplete, where zlib refuses
/// it; the gzip trailer's CRC and length still catch damage that changes
/// the bytes. Only then may the two disagree about a member.
inline bool isal_takes_what_zlib_refused(bool refused_code_set) {
  return refused_code_set && std::string_view(raw_inflater_name()) == "isal";
}

inline bool known_gzip_message(std::string_view message) {
  return message_in(
      message, {"invalid gzip header", "gzip header field too long",
                "corrupt gzip stream does not have a matching checksum", "corrupt deflate stream",
                "incomplete deflate stream", "unexpected end of file", "insufficient memory"});
}

}  // namespace vellumkite::fuzz
