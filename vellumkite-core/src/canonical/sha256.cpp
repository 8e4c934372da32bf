// Incremental SHA-256 (FIPS 180-4): message buffering, padding, engine choice
// and the portable compression rounds. The x86 rounds live in sha256_x86.cpp.
#include "canonical/sha256.hpp"

#include <algorithm>
#include <cstring>

#include "canonical/sha256_compress.hpp"

namespace vellumkite {
namespace detail {

const std::uint32_t kSha256RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

namespace {

// Needs n from 1 to 31, since n = 0 would shift by 32, which is undefined; the callers here use 2
// to 25.
inline std::uint32_t rotate_right(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline std::uint32_t load_big_endian32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before its shift, as a promoted int could overflow at << 24.
  // Bytes 01 02 03 04 give 0x01020304 on any host, at any alignment.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// One round: the new e lands in d and the new a in h; the caller renames.
inline void compress_round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d,
                           std::uint32_t e, std::uint32_t f, std::uint32_t g, std::uint32_t& h,
                           std::uint32_t word_plus_constant) {
  const std::uint32_t sigma1 = rotate_right(e, 6) ^ rotate_right(e, 11) ^ rotate_right(e, 25);
  // Takes the bit of f where e is 1 and of g where e is 0: with e = 1, g ^ (f ^ g) leaves f.
  const std::uint32_t choose = g ^ (e & (f ^ g));
  const std::uint32_t t1 = h + sigma1 + choose + word_plus_constant;
  const std::uint32_t sigma0 = rotate_right(a, 2) ^ rotate_right(a, 13) ^ rotate_right(a, 22);
  const std::uint32_t majority = (a & b) | (c & (a | b));
  d += t1;
  h = t1 + sigma0 + majority;
}

}  // namespace

// Updates the eight state words in place, so a run of blocks gives the same state as one call per
// block. `blocks` must hold 64 * block_count bytes; a count of 0 leaves the state as it was.
void sha256_compress_portable(std::uint32_t* state, const std::uint8_t* blocks,
                              std::size_t block_count) {
  for (std::size_t block = 0; block < block_count; ++block, blocks += Sha256::kBlockSize) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = load_big_endian32(blocks + 4 * t);
    for (int t = 16; t < 64; ++t) {
      const std::uint32_t s0 =
          rotate_right(w[t - 15], 7) ^ rotate_right(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const std::uint32_t s1 =
          rotate_right(w[t - 2], 17) ^ rotate_right(w[t - 2], 19) ^ (w[t - 2] >> 10);
      // Reaches back at most 16 words, so ascending t finds its inputs ready: w[16] is built from
      // w[0], w[1], w[9] and w[14]. The sums rely on unsigned wraparound.
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Eight rounds per pass with the roles rotated in the arguments, so the
    // working variables never have to be shifted along.
    for (int t = 0; t < 64; t += 8) {
      compress_round(a, b, c, d, e, f, g, h, w[t] + kSha256RoundConstants[t]);
      // The round before left the new a in h and the new e in d, so h is now passed first and d
      // fifth. After eight such shifts every name holds its own role again.
      compress_round(h, a, b, c, d, e, f, g, w[t + 1] + kSha256RoundConstants[t + 1]);
      compress_round(g, h, a, b, c, d, e, f, w[t + 2] + kSha256RoundConstants[t + 2]);
      compress_round(f, g, h, a, b, c, d, e, w[t + 3] + kSha256RoundConstants[t + 3]);
      compress_round(e, f, g, h, a, b, c, d, w[t + 4] + kSha256RoundConstants[t + 4]);
      compress_round(d, e, f, g, h, a, b, c, w[t + 5] + kSha256RoundConstants[t + 5]);
      compress_round(c, d, e, f, g, h, a, b, w[t + 6] + kSha256RoundConstants[t + 6]);
      compress_round(b, c, d, e, f, g, h, a, w[t + 7] + kSha256RoundConstants[t + 7]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace detail

Sha256Engine fastest_sha256_engine() {
  // A function-local static, so the CPU is queried once, on first use, and concurrent first calls
  // are synchronised.
  static const Sha256Engine engine =
      detail::cpu_has_sha_extensions() ? Sha256Engine::kShaExtensions : Sha256Engine::kPortable;
  return engine;
}

Sha256::Sha256(Sha256Engine engine) {
  // A request for the SHA extensions is honoured only if the CPU reports them; otherwise engine_
  // records the portable engine, and compress_ follows engine_ rather than the request.
  engine_ = engine == Sha256Engine::kShaExtensions && detail::cpu_has_sha_extensions()
                ? Sha256Engine::kShaExtensions
                : Sha256Engine::kPortable;
  compress_ = engine_ == Sha256Engine::kShaExtensions ? detail::sha256_compress_sha_extensions
                                                      : detail::sha256_compress_portable;
  reset();
}

void Sha256::reset() {
  static constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                                     0xa54ff53a, 0x510e527f, 0x9b05688c,
                                                     0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kInitialState, sizeof state_);
  pending_size_ = 0;
  message_size_ = 0;
}

// Tops up a partly filled block first, then compresses whole blocks, then keeps the tail. With 10
// bytes pending, 200 new ones split into 54 that complete the block, 128 compressed in place and
// 18 left pending. On return fewer than 64 bytes are pending.
void Sha256::update(const std::uint8_t* data, std::size_t size) {
  message_size_ += size;
  if (pending_size_ > 0) {
    const std::size_t taken = std::min(size, kBlockSize - pending_size_);
    std::memcpy(pending_ + pending_size_, data, taken);
    pending_size_ += taken;
    data += taken;
    size -= taken;
    // Without this return, the assignment at the end would set pending_size_ to 0 and drop the
    // bytes just gathered.
    if (pending_size_ < kBlockSize) return;
    compress_(state_, pending_, 1);
    pending_size_ = 0;
  }
  // Whole blocks go straight from the caller's memory, without a copy.
  const std::size_t block_count = size / kBlockSize;
  if (block_count > 0) compress_(state_, data, block_count);
  data += block_count * kBlockSize;
  size -= block_count * kBlockSize;
  if (size > 0) std::memcpy(pending_, data, size);
  pending_size_ = size;
}

Sha256::Digest Sha256::finish() {
  // Taken before the padding goes through update, which adds to message_size_ as well.
  const std::uint64_t message_bits = message_size_ * 8;
  // One 0x80 byte, zeros up to 56 mod 64, then the bit length big-endian.
  std::uint8_t padding[2 * kBlockSize] = {0x80};
  // With 3 bytes pending this is 53 + 8 = 61, filling one block; with 60 pending, the length no
  // longer fits and 60 + 8 = 68 fills two. The range is 9 to 72, so the 0x80 byte always has room
  // and the array is large enough.
  const std::size_t padding_size =
      (pending_size_ < 56 ? 56 - pending_size_ : 120 - pending_size_) + 8;
  for (int i = 0; i < 8; ++i) {
    padding[padding_size - 1 - i] = static_cast<std::uint8_t>(message_bits >> (8 * i));
  }
  // Ends exactly on a block boundary, so nothing stays pending and state_ is final.
  update(padding, padding_size);

  Digest digest;
  for (int i = 0; i < 8; ++i) {
    digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
    digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
    digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
    digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
  }
  // Must follow the copy into digest, as it overwrites state_; the object can then take a new
  // message.
  reset();
  return digest;
}

std::string hex_digest(const Sha256::Digest& digest) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string text(2 * digest.size(), '0');
  for (std::size_t i = 0; i < digest.size(); ++i) {
    // High half first, with leading zeros kept: 0x0f becomes "0f", so the text is always twice the
    // digest's length.
    text[2 * i] = kHexDigits[digest[i] >> 4];
    text[2 * i + 1] = kHexDigits[digest[i] & 0x0f];
  }
  return text;
}

std::string sha256_hex(std::string_view bytes, Sha256Engine engine) {
  Sha256 hash(engine);
  hash.update(bytes);
  return hex_digest(hash.finish());
}

}  // namespace vellumkite
