// RawInflater over ISA-L's igzip, in raw DEFLATE mode: the build's choice
// where ISA-L's header and library are found. ISA-L sees only the DEFLATE
// data; the gzip framing stays with the member decoder.
//
// One difference from zlib remains: ISA-L accepts a dynamic block whose
// literal/length code is incomplete, which zlib refuses as corrupt. Damage
// that yields such a code is then caught by the trailer's CRC or length.
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>

#include "gzip/raw_inflater.hpp"

namespace vellumkite {

namespace {

// ISA-L counts in 32 bits; larger buffers are worked through in slices.
std::uint32_t isal_size(std::size_t size) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(size, UINT32_MAX));
}

class IsalInflater final : public RawInflater {
 public:
  IsalInflater() { isal_inflate_init(&state_); }

  InflateStep inflate(const std::uint8_t* input, std::size_t input_size, std::uint8_t* out,
                      std::size_t out_capacity) override {
    state_.next_in = const_cast<std::uint8_t*>(input);
    state_.avail_in = isal_size(input_size);
    state_.next_out = out;
    state_.avail_out = isal_size(out_capacity);
    int status = isal_inflate(&state_);
    InflateStep step;
    step.consumed = static_cast<std::size_t>(state_.next_in - input);
    step.produced = static_cast<std::size_t>(state_.next_out - out);
    // Raw mode reports damage as ISAL_INVALID_BLOCK, _SYMBOL or _LOOKBACK;
    // the wrapper and dictionary codes cannot arise without a wrapper, and
    // would mean the data is not what we take it for all the same.
    if (status < 0 || status == ISAL_NEED_DICT) {
      step.result = InflateResult::kCorrupt;
    } else if (state_.block_state == ISAL_BLOCK_FINISH) {
      step.result = InflateResult::kEnd;
      hand_back_read_ahead(step);
    } else {
      step.result = InflateResult::kNeedsMore;
    }
    return step;
  }

  void reset() override { isal_inflate_reset(&state_); }

 private:
  // ISA-L loads input up to eight bytes ahead of what it decodes, so when
  // the data ends its bit buffer may still hold whole bytes that follow it,
  // taken by this call or an earlier one. They sit above the unused bits of
  // the data's last byte, first byte lowest.
  void hand_back_read_ahead(InflateStep& step) const {
    int bits = std::min(state_.read_in_length, 64);
    if (bits < 8) return;
    int padding = bits % 8;
    int whole = bits / 8;
    for (int i = 0; i < whole; ++i) {
      step.past_end[i] = static_cast<std::uint8_t>(state_.read_in >> (padding + 8 * i));
    }
    step.past_end_size = static_cast<std::uint8_t>(whole);
  }

  inflate_state state_{};
};

}  // namespace

std::unique_ptr<RawInflater> make_raw_inflater() { return std::make_unique<IsalInflater>(); }

const char* raw_inflater_name() { return "isal"; }

std::uint32_t gzip_crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  // The same reflected CRC-32 as zlib's crc32, with the same start and end
  // inversions; the tests compare the two.
  if (size == 0) return crc;
  return crc32_gzip_refl(crc, data, size);
}

}  // namespace vellumkite
