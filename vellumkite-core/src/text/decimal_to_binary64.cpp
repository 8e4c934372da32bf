#include "text/decimal_to_binary64.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace vellumkite::text {

namespace {

constexpr int kMinExponent = -342;  // below this even 19 digits underflow
constexpr int kMaxExponent = 308;   // above this any nonzero mantissa overflows

// 5^q scaled by 2^shift into [2^127, 2^128) and truncated: high and low words.
struct ScaledPowerOfFive {
  std::uint64_t high;
  std::uint64_t low;
  int shift;
};

// Little-endian base-2^32 natural numbers of fixed capacity, so that nothing
// allocates: enough for 801 decimal digits, or for 5^1125, shifted left by
// 57 bits, the most the exact conversion below builds. `size_` counts the
// limbs in use, so small numbers cost little.
class BigNumber {
 public:
  explicit BigNumber(std::uint32_t value = 0) : limbs_{}, size_(value != 0) { limbs_[0] = value; }

  bool is_zero() const { return size_ == 0; }

  int bit_length() const { return size_ == 0 ? 0 : size_ * 32 - __builtin_clz(limbs_[size_ - 1]); }

  bool bit_at(int bit) const { return (limbs_[bit / 32] >> (bit % 32)) & 1; }

  // *this = *this * factor + addend.
  void multiply_add(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (int i = 0; i < size_; ++i) {
      const std::uint64_t v = std::uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<std::uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void multiply_by_power_of_five(std::int64_t exponent) {
    constexpr std::uint32_t kFiveToThe13 = 1220703125;  // the largest that fits a limb
    for (; exponent >= 13; exponent -= 13) multiply_add(kFiveToThe13, 0);
    std::uint32_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    multiply_add(rest, 0);
  }

  void shift_left(int bits) {
    if (size_ == 0) return;
    const int limbs = bits / 32;
    const int within = bits % 32;
    limbs_[size_ + limbs] = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      const std::uint64_t v = std::uint64_t{limbs_[i]} << within;
      limbs_[i + limbs + 1] |= static_cast<std::uint32_t>(v >> 32);
      limbs_[i + limbs] = static_cast<std::uint32_t>(v);
    }
    for (int i = 0; i < limbs; ++i) limbs_[i] = 0;
    size_ += limbs + 1;
    trim();
  }

  bool at_least(const BigNumber& other) const {
    if (size_ != other.size_) return size_ > other.size_;
    for (int i = size_ - 1; i >= 0; --i) {
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] > other.limbs_[i];
    }
    return true;
  }

  // Requires *this >= other.
  void subtract(const BigNumber& other) {
    std::int64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const std::int64_t v =
          std::int64_t{limbs_[i]} - (i < other.size_ ? other.limbs_[i] : 0) - borrow;
      borrow = v < 0;
      limbs_[i] = static_cast<std::uint32_t>(v + (borrow << 32));
    }
    trim();
  }

 private:
  void trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::array<std::uint32_t, 96> limbs_;
  int size_;
};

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
  BigNumber power(1);
  for (int q = 0; q <= kMaxExponent; ++q) {
    // floor(5^q * 2^shift) with shift = 128 - bit_length(5^q).
    const int length = power.bit_length();
    for (int i = 0; i < 128; ++i) bits[i] = length - 1 - i >= 0 && power.bit_at(length - 1 - i);
    table[q - kMinExponent] = from_bits(bits);
    table[q - kMinExponent].shift = 128 - length;
    power.multiply_add(5, 0);
  }
  power = BigNumber(1);
  for (int k = 1; k <= -kMinExponent; ++k) {
    power.multiply_add(5, 0);
    // floor(2^shift / 5^k) with shift = 127 + bit_length(5^k), by long
    // division of a one followed by zeros.
    const int length = power.bit_length();
    BigNumber remainder(1);
    remainder.shift_left(length - 1);
    for (int i = 0; i < 128; ++i) {
      remainder.shift_left(1);
      bits[i] = remainder.at_least(power);
      if (bits[i]) remainder.subtract(power);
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

bool decimal_to_binary64_exact(const char* digits, const char* end, bool negative, double& value) {
  // A tie between two doubles has fewer than 770 significant digits, so the
  // first 800 and one nonzero digit standing for any nonzero rest fall on
  // the same side of every tie as the whole string does.
  constexpr int kKeptDigits = 800;
  constexpr std::uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                            100000, 1000000, 10000000, 100000000, 1000000000};
  BigNumber significand;
  std::int64_t kept = 0;
  std::int64_t dropped = 0;  // digits after the kept ones
  bool dropped_nonzero = false;
  std::int64_t fraction_count = 0;
  bool in_fraction = false;
  std::uint32_t chunk = 0;
  int chunk_length = 0;
  const char* p = digits;
  for (; p != end && *p != 'e' && *p != 'E'; ++p) {
    if (*p == '.') {
      in_fraction = true;
      continue;
    }
    fraction_count += in_fraction;
    const std::uint32_t digit = static_cast<std::uint32_t>(*p - '0');
    if (kept == 0 && digit == 0) continue;
    if (kept == kKeptDigits) {
      ++dropped;
      dropped_nonzero |= digit != 0;
      continue;
    }
    ++kept;
    chunk = chunk * 10 + digit;
    if (++chunk_length == 9) {
      significand.multiply_add(kPowersOfTen[9], chunk);
      chunk = 0;
      chunk_length = 0;
    }
  }
  significand.multiply_add(kPowersOfTen[chunk_length], chunk);
  // The exponent is read whole here, capped far beyond any digit count a
  // token could have, so that fraction digits can still pull it back.
  constexpr std::int64_t kExponentCap = std::int64_t{1} << 40;
  std::int64_t exponent = 0;
  if (p != end) {
    ++p;
    bool negative_exponent = false;
    if (*p == '+' || *p == '-') negative_exponent = *p++ == '-';
    for (; p != end; ++p) exponent = std::min(exponent * 10 + (*p - '0'), kExponentCap);
    if (negative_exponent) exponent = -exponent;
  }
  const double zero = negative ? -0.0 : 0.0;
  if (kept == 0) {
    value = zero;
    return true;
  }
  // The value is significand * 10^exponent, with `count` digits.
  exponent += dropped - fraction_count;
  std::int64_t count = kept;
  if (dropped_nonzero) {
    significand.multiply_add(10, 1);
    --exponent;
    ++count;
  }
  // Below 10^-324 lies under half the smallest subnormal; at 10^309 or more
  // past the largest double.
  if (count + exponent <= -324) {
    value = zero;
    return true;
  }
  if (count - 1 + exponent >= 309) return false;
  // 10^e = 5^e * 2^e: the power of five goes into the fraction and the
  // power of two into the binary exponent. Scaled by 2^shift, the quotient
  // lies in [2^54, 2^56): the 53 bits of a double, the rounding bit and more.
  BigNumber numerator = significand;
  BigNumber denominator(1);
  if (exponent >= 0) {
    numerator.multiply_by_power_of_five(exponent);
  } else {
    denominator.multiply_by_power_of_five(-exponent);
  }
  const int shift = 55 - (numerator.bit_length() - denominator.bit_length());
  if (shift >= 0) {
    numerator.shift_left(shift);
  } else {
    denominator.shift_left(-shift);
  }
  // Long division, one quotient bit per step, doubling the remainder rather
  // than halving the divisor.
  denominator.shift_left(55);
  std::uint64_t quotient = 0;
  for (int i = 0; i < 56; ++i) {
    quotient <<= 1;
    if (numerator.at_least(denominator)) {
      numerator.subtract(denominator);
      quotient |= 1;
    }
    numerator.shift_left(1);
  }
  bool sticky = !numerator.is_zero();
  // The quotient's lowest bit weighs 2^low. A double keeps 53 bits below
  // its leading one, but none below 2^-1074: subnormals keep fewer.
  const std::int64_t low = exponent - shift;
  const std::int64_t leading = 63 - __builtin_clzll(quotient) + low;
  std::int64_t unit = std::max<std::int64_t>(leading - 52, -1074);
  const std::int64_t drop = unit - low;  // at least 2
  std::uint64_t mantissa = drop < 64 ? quotient >> drop : 0;
  const bool round_bit = drop - 1 < 64 && ((quotient >> (drop - 1)) & 1);
  sticky |=
      drop - 1 < 64 ? (quotient & ((std::uint64_t{1} << (drop - 1)) - 1)) != 0 : quotient != 0;
  if (round_bit && (sticky || (mantissa & 1))) ++mantissa;
  if (mantissa == (std::uint64_t{1} << 53)) {
    mantissa >>= 1;
    ++unit;
  }
  if (unit + 1075 >= 2047) return false;
  // A normal mantissa carries its leading one into the exponent field; a
  // subnormal one has none, and rounding up into 2^52 makes the smallest
  // normal. Adding covers both.
  const std::uint64_t bits =
      (std::uint64_t{negative} << 63) + (static_cast<std::uint64_t>(unit + 1074) << 52) + mantissa;
  std::memcpy(&value, &bits, sizeof value);
  return true;
}

}  // namespace vellumkite::text
