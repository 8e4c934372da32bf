#include "decimal_to_binary64.hpp"

#include <array>
#include <cstring>

namespace vellumkite {

namespace {

constexpr int kMinExponent = -342;  // below this even 19 digits underflow
constexpr int kMaxExponent = 308;   // above this any nonzero mantissa overflows

// 5^q scaled by 2^shift into [2^127, 2^128) and truncated: high and low words.
struct ScaledPowerOfFive {
  std::uint64_t high;
  std::uint64_t low;
  int shift;
};

// Little-endian base-2^32 natural numbers of fixed width, just enough for
// 5^342 and the remainders of dividing by it; fixed so that building the
// table allocates nothing.
using BigNumber = std::array<std::uint32_t, 28>;

int bit_length(const BigNumber& n) {
  for (int limb = static_cast<int>(n.size()) - 1; limb >= 0; --limb) {
    if (n[limb] != 0) return limb * 32 + 32 - __builtin_clz(n[limb]);
  }
  return 0;
}

bool bit_at(const BigNumber& n, int bit) { return (n[bit / 32] >> (bit % 32)) & 1; }

void multiply_by_five(BigNumber& n) {
  std::uint64_t carry = 0;
  for (std::uint32_t& limb : n) {
    std::uint64_t v = std::uint64_t{limb} * 5 + carry;
    limb = static_cast<std::uint32_t>(v);
    carry = v >> 32;
  }
}

void shift_left_one(BigNumber& n) {
  std::uint32_t carry = 0;
  for (std::uint32_t& limb : n) {
    std::uint32_t next = limb >> 31;
    limb = (limb << 1) | carry;
    carry = next;
  }
}

bool at_least(const BigNumber& a, const BigNumber& b) {
  for (std::size_t i = a.size(); i-- > 0;) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  return true;
}

void subtract(BigNumber& a, const BigNumber& b) {
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::int64_t v = std::int64_t{a[i]} - b[i] - borrow;
    borrow = v < 0;
    a[i] = static_cast<std::uint32_t>(v + (borrow << 32));
  }
}

ScaledPowerOfFive from_bits(const bool* bits) {  // bits[0] most significant
  ScaledPowerOfFive p{0, 0, 0};
  for (int i = 0; i < 64; ++i) p.high = (p.high << 1) | bits[i];
  for (int i = 64; i < 128; ++i) p.low = (p.low << 1) | bits[i];
  return p;
}

// Built once, exactly, from big integers: 651 entries are easier to trust
// computed than transcribed.
using PowerTable = std::array<ScaledPowerOfFive, kMaxExponent - kMinExponent + 1>;

PowerTable build_table() {
  PowerTable table{};
  bool bits[128];
  BigNumber power{1};
  for (int q = 0; q <= kMaxExponent; ++q) {
    // floor(5^q * 2^shift) with shift = 128 - bit_length(5^q).
    const int length = bit_length(power);
    for (int i = 0; i < 128; ++i) bits[i] = length - 1 - i >= 0 && bit_at(power, length - 1 - i);
    table[q - kMinExponent] = from_bits(bits);
    table[q - kMinExponent].shift = 128 - length;
    multiply_by_five(power);
  }
  power = BigNumber{1};
  for (int k = 1; k <= -kMinExponent; ++k) {
    multiply_by_five(power);
    // floor(2^shift / 5^k) with shift = 127 + bit_length(5^k), by long
    // division of a one followed by zeros.
    const int length = bit_length(power);
    BigNumber remainder{};
    remainder[(length - 1) / 32] = std::uint32_t{1} << ((length - 1) % 32);
    for (int i = 0; i < 128; ++i) {
      shift_left_one(remainder);
      bits[i] = at_least(remainder, power);
      if (bits[i]) subtract(remainder, power);
    }
    table[-k - kMinExponent] = from_bits(bits);
    table[-k - kMinExponent].shift = 127 + length;
  }
  return table;
}

const PowerTable& powers_of_five() {
  static const PowerTable table = build_table();
  return table;
}

}  // namespace

bool decimal_to_binary64(std::uint64_t w, std::int64_t q, bool negative, double& value) {
  if (w == 0 || q < kMinExponent || q > kMaxExponent) return false;
  const ScaledPowerOfFive& power = powers_of_five()[q - kMinExponent];
  const int leading_zeros = __builtin_clzll(w);
  const unsigned __int128 normalized = static_cast<unsigned __int128>(w << leading_zeros);
  // The 192-bit product x2:x1:x0 of the normalized mantissa and the table
  // entry. The table truncates, so the exact product lies in [x, x + 2^64).
  const unsigned __int128 upper = normalized * power.high;
  const unsigned __int128 lower = normalized * power.low;
  const std::uint64_t x0 = static_cast<std::uint64_t>(lower);
  const unsigned __int128 middle =
      static_cast<unsigned __int128>(static_cast<std::uint64_t>(upper)) + (lower >> 64);
  const std::uint64_t x1 = static_cast<std::uint64_t>(middle);
  const std::uint64_t x2 =
      static_cast<std::uint64_t>(upper >> 64) + static_cast<std::uint64_t>(middle >> 64);
  // x is in [2^190, 2^192): keep 53 bits and the rounding bit from x2.
  const int top = static_cast<int>(x2 >> 63);
  const int dropped = 9 + top;
  const std::uint64_t below_mask = (std::uint64_t{1} << dropped) - 1;
  const std::uint64_t below = x2 & below_mask;
  // The unknown part (below 2^64) could carry into the rounding bit.
  if (below == below_mask && x1 == ~std::uint64_t{0}) return false;
  std::uint64_t mantissa = x2 >> dropped;  // 54 bits, the last one rounds
  const bool round_bit = mantissa & 1;
  mantissa >>= 1;
  // The rounding bit is set for about half of all inputs, at random, so it
  // is added without a branch; only a zero tail, which is rare, branches.
  const bool exact_tail = (below | x1 | x0) == 0;
  // A zero tail is a true tie only when the entry is exact (5^0 to 5^55 fit
  // in 128 bits); otherwise leave the rare case to the general path.
  if ((round_bit & exact_tail) && !(q >= 0 && q <= 55)) return false;
  mantissa += std::uint64_t{round_bit} & (std::uint64_t{!exact_tail} | (mantissa & 1));
  std::int64_t exponent = 138 + top + q - leading_zeros - power.shift;
  if (mantissa == (std::uint64_t{1} << 53)) {
    mantissa >>= 1;
    ++exponent;
  }
  const std::int64_t biased = exponent + 52 + 1023;
  if (biased <= 0 || biased >= 2047) return false;
  const std::uint64_t bits = (std::uint64_t{negative} << 63) |
                             (static_cast<std::uint64_t>(biased) << 52) |
                             (mantissa & ((std::uint64_t{1} << 52) - 1));
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace vellumkite
