// Hand-built gzip members for the tests: every framing field can be chosen
// and every byte offset is known, so a test can point at the byte it breaks.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vellumkite::testing {

// Builds gzip members in memory, writing the framing itself around raw DEFLATE data from zlib. A
// writer lays down the header when constructed, compresses each added piece while carrying a
// running CRC-32 and length, and ends with those two values as a little-endian trailer. Finishing
// comes last and only once, since it ends the stream and moves the member out. A seeded generator
// supplies repeatable payload text.
struct GzipMemberFields {
  std::optional<std::string> extra;
  std::optional<std::string> name;
  std::optional<std::string> comment;
  bool header_check = false;
};

struct GzipMember {
  std::string bytes;
  std::size_t header_size = 0;
  std::size_t body_size = 0;  // the DEFLATE data between header and trailer
};

inline void append_le16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

inline void append_le32(std::string& out, std::uint32_t value) {
  append_le16(out, value & 0xFFFF);
  append_le16(out, value >> 16);
}

inline std::uint32_t crc_of(std::string_view bytes, std::uint32_t crc = 0) {
  return static_cast<std::uint32_t>(
      crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

inline std::string gzip_header(const GzipMemberFields& fields) {
  // An optional holding an empty string still sets its flag and is written: an empty name is a
  // lone zero byte. A name plus the header check gives 0x08 | 0x02 = 0x0A.
  std::uint8_t flags = (fields.header_check ? 0x02 : 0) | (fields.extra ? 0x04 : 0) |
                       (fields.name ? 0x08 : 0) | (fields.comment ? 0x10 : 0);
  std::string header = {'\x1F', '\x8B', '\x08', static_cast<char>(flags), '\x01', '\x02', '\x03',
                        '\x04', '\x00', '\x03'};
  if (fields.extra) {
    append_le16(header, static_cast<std::uint32_t>(fields.extra->size()));
    header += *fields.extra;
  }
  if (fields.name) header += *fields.name + '\0';
  if (fields.comment) header += *fields.comment + '\0';
  // The CRC is computed before the append, so it covers every header byte ahead of it, flags
  // included.
  if (fields.header_check) append_le16(header, crc_of(header) & 0xFFFF);
  return header;
}

// Streams a payload, given in pieces, into one member.
class GzipMemberWriter {
 public:
  explicit GzipMemberWriter(const GzipMemberFields& fields = {},
                            int level = Z_DEFAULT_COMPRESSION) {
    member_.bytes = gzip_header(fields);
    member_.header_size = member_.bytes.size();
    if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      std::abort();
    }
  }
  // zlib's deflate state points back at its z_stream, so a copied writer could not compress, and
  // both would free the same state.
  GzipMemberWriter(const GzipMemberWriter&) = delete;
  GzipMemberWriter& operator=(const GzipMemberWriter&) = delete;
  ~GzipMemberWriter() { deflateEnd(&stream_); }

  void add(std::string_view payload) {
    crc_ = crc_of(payload, crc_);
    // Wraps modulo 2^32, as the gzip length field does.
    size_ += static_cast<std::uint32_t>(payload.size());
    run(payload, Z_NO_FLUSH);
  }

  GzipMember finish() {
    run({}, Z_FINISH);
    // Measured before the trailer goes on, or its eight bytes would count as body.
    member_.body_size = member_.bytes.size() - member_.header_size;
    append_le32(member_.bytes, crc_);
    append_le32(member_.bytes, size_);
    return std::move(member_);
  }

 private:
  void run(std::string_view payload, int flush) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.data()));
    stream_.avail_in = static_cast<uInt>(payload.size());
    char piece[16384];
    // A filled piece may leave output pending: 20000 bytes come out as 16384, then 3616. An extra
    // round with nothing left yields Z_BUF_ERROR, which is harmless here.
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(piece);
      stream_.avail_out = sizeof piece;
      if (deflate(&stream_, flush) == Z_STREAM_ERROR) std::abort();
      member_.bytes.append(piece, sizeof piece - stream_.avail_out);
    } while (stream_.avail_out == 0);
  }

  z_stream stream_{};
  GzipMember member_;
  std::uint32_t crc_ = 0;
  std::uint32_t size_ = 0;
};

inline GzipMember gzip_member(std::string_view payload, const GzipMemberFields& fields = {}) {
  GzipMemberWriter writer(fields);
  writer.add(payload);
  return writer.finish();
}

// Text of words drawn from a small vocabulary: it compresses like real data
// rather than collapsing to nothing or not compressing at all.
inline std::string deterministic_text(std::size_t size, std::uint32_t seed = 1) {
  static constexpr std::string_view kWords[] = {"alpha", "beta", "gamma", "delta", "42", "3.25",
                                                "NA",    "edge", "node",  "\n",    ",",  "\t"};
  std::string text;
  // The last word and its space overshoot by at most 5 bytes.
  text.reserve(size + 8);
  std::uint32_t state = seed;
  while (text.size() < size) {
    state = state * 1664525u + 1013904223u;
    // The top byte is used because the low bits of such a generator repeat quickly. Seed 1 gives
    // state 1015568748, top byte 60, and 60 % 12 = 0 picks "alpha".
    text += kWords[(state >> 24) % std::size(kWords)];
    text += ' ';
  }
  text.resize(size);
  return text;
}

}  // namespace vellumkite::testing
