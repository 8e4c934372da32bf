// The distinct texts of one character column, found once in C++ so that R
// makes each of them once: a repeated value then costs no lookup in R's
// global string table, whose buckets and chains are cold cache lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "vellumkite/hash_mixer.hpp"
#include "vellumkite/hash_table_sizing.hpp"

namespace vellumkite::r {

class DistinctTexts {
 public:
  // `text(i)` gives the text of row i, for fewer than kNone rows; rows with
  // empty text are left out (R has one blank string) and keep kNone.
  // `key(i)` gives a Key of row i's value. A column whose first rows hardly
  // repeat is taken as all distinct, without a table: looking its values up
  // would cost more than R's own lookups it saves. `stop()` is asked every
  // kRowsPerStopCheck rows; once it says true the search ends there and
  // stopped() tells so (what was found is then of no use).
  //
  // `rows_of_distinct` says whether a column taken as all distinct still
  // lists its rows (first_row, and the bucket order): a caller that only
  // wants to know which kind of column it has skips that pass. Such a
  // caller may also give `most_distinct`: a column found to hold more
  // distinct values than that is taken as all distinct at once, so that
  // telling a column of few values from the others costs a table of at most
  // that many values.
  enum class RowsOfDistinct { kListed, kLeftOut };
  template <typename TextOf, typename KeyOf, typename Stop>
  DistinctTexts(std::size_t rows, TextOf text, KeyOf key, Stop stop,
                RowsOfDistinct rows_of_distinct = RowsOfDistinct::kListed,
                std::size_t most_distinct = SIZE_MAX);

  // Equal values have equal keys. An exact key is the value itself (a
  // number, or a short text's bytes), so a probe never reads the text.
  struct Key {
    std::uint64_t bits;
    bool exact;
  };
  static Key text_key(std::string_view value);
  static bool same_text(std::string_view a, std::string_view b);

  static constexpr std::uint32_t kNone = UINT32_MAX;
  static constexpr std::size_t kRowsPerStopCheck = 4096;

  bool stopped() const { return stopped_; }
  std::size_t size() const { return first_row_.size(); }
  // False when every row counts as its own value (then of_rows() is empty).
  bool deduplicated() const { return deduplicated_; }
  // The distinct value of each row, kNone for the empty text.
  const std::vector<std::uint32_t>& of_rows() const { return of_row_; }
  // A row that holds distinct value d.
  std::size_t first_row(std::uint32_t d) const { return first_row_[d]; }
  // The distinct values in the order of the bucket R's string table puts
  // them in: R then walks its bucket array forward instead of at random,
  // and its collector's sweep over that table meets the strings in the
  // order they were allocated.
  // Gives up the hashes it sorts on.
  std::vector<std::uint32_t> take_bucket_order();

 private:
  std::vector<std::uint32_t> of_row_;
  std::vector<std::uint32_t> first_row_;
  std::vector<std::uint32_t> r_hash_;  // R's hash of each distinct value
  bool deduplicated_ = true;
  bool stopped_ = false;

  template <typename Stop>
  bool stop_at(std::size_t row, Stop& stop) {
    if (row % kRowsPerStopCheck == 0 && stop()) stopped_ = true;
    return stopped_;
  }
  // Counts and, with `keep`, records the distinct values of the first
  // `rows`, giving up (returning more than `most`) once there are more
  // than `most`.
  template <typename TextOf, typename KeyOf, typename Stop>
  std::size_t count_distinct(std::size_t rows, TextOf text, KeyOf key, bool keep, Stop& stop,
                             std::size_t most = SIZE_MAX);
};

namespace detail {

// The hash R's string table files a text under.
std::uint32_t r_string_hash(const char* bytes, std::size_t length);

inline std::uint64_t load_word(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

inline std::uint32_t load_half_word(const char* bytes) {
  std::uint32_t half;
  std::memcpy(&half, bytes, 4);
  return half;
}

// Whether two texts of `length` bytes are equal. Most texts a column
// repeats are short: up to 16 bytes they are compared by two fixed-size
// reads each, which cover them (overlapping where shorter), without a call.
inline bool same_bytes(const char* a, const char* b, std::size_t length) {
  if (length >= 8 && length <= 16) {
    return ((load_word(a) ^ load_word(b)) |
            (load_word(a + length - 8) ^ load_word(b + length - 8))) == 0;
  }
  return std::memcmp(a, b, length) == 0;
}

}  // namespace detail

inline bool DistinctTexts::same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && detail::same_bytes(a.data(), b.data(), a.size());
}

// Inline, as it is taken for every row of a column. A short text is read in
// two fixed-size pieces that cover it, overlapping where it is shorter than
// both, so that the length decides no loop; byte i lands in bits 8i to 8i+7
// either way.
inline DistinctTexts::Key DistinctTexts::text_key(std::string_view value) {
  const char* bytes = value.data();
  const std::size_t length = value.size();
  if (length >= 8) return Key{hash_bytes(bytes, length), false};
  // Up to seven bytes and the length fit in the key itself.
  std::uint64_t bits = static_cast<std::uint64_t>(length) << 56;
  if (length >= 4) {
    bits |= detail::load_half_word(bytes) |
            std::uint64_t{detail::load_half_word(bytes + length - 4)} << (8 * (length - 4));
  } else if (length > 0) {
    const auto byte = [&](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    };
    bits |= byte(0) | byte(length / 2) | byte(length - 1);
  }
  return Key{bits, true};
}

template <typename TextOf, typename KeyOf, typename Stop>
DistinctTexts::DistinctTexts(std::size_t rows, TextOf text, KeyOf key, Stop stop,
                             RowsOfDistinct rows_of_distinct, std::size_t most_distinct) {
  constexpr std::size_t kProbeRows = 65536;
  bool all_distinct = false;
  if (rows > 4 * kProbeRows) {
    std::size_t probe_distinct = count_distinct(kProbeRows, text, key, false, stop);
    if (stopped_) return;
    all_distinct = probe_distinct > kProbeRows / 20 * 19;
  }
  if (all_distinct) {
    deduplicated_ = false;
    if (rows_of_distinct == RowsOfDistinct::kLeftOut) return;
    first_row_.reserve(rows);
    r_hash_.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
      if (stop_at(row, stop)) return;
      std::string_view value = text(row);
      if (value.empty()) continue;
      first_row_.push_back(static_cast<std::uint32_t>(row));
      r_hash_.push_back(detail::r_string_hash(value.data(), value.size()));
    }
    return;
  }
  const std::size_t most = rows_of_distinct == RowsOfDistinct::kLeftOut ? most_distinct : SIZE_MAX;
  if (count_distinct(rows, text, key, true, stop, most) > most) {
    deduplicated_ = false;
    of_row_ = std::vector<std::uint32_t>();
    first_row_ = std::vector<std::uint32_t>();
    r_hash_ = std::vector<std::uint32_t>();
  }
}

// The number of distinct nonempty texts among the first `rows`; `keep` also
// records them.
template <typename TextOf, typename KeyOf, typename Stop>
std::size_t DistinctTexts::count_distinct(std::size_t rows, TextOf text, KeyOf key, bool keep,
                                          Stop& stop, std::size_t most) {
  // Open addressing over distinct indices; each slot holds its value's key,
  // so that most probes settle without reading a text.
  struct Slot {
    std::uint64_t bits = 0;
    std::uint32_t value = kNone;
    std::uint32_t exact = 0;
  };
  // Sized by the values found, not the rows: a column of few values keeps
  // a small table, which stays in cache.
  std::vector<Slot> table(slot_count_for(rows < 1024 ? rows : 1024));
  std::vector<std::uint32_t> probe_rows;
  std::vector<std::uint32_t>& firsts = keep ? first_row_ : probe_rows;
  std::size_t mask = table.size() - 1;
  auto grow = [&] {
    std::vector<Slot> larger(table.size() * 2);
    std::size_t larger_mask = larger.size() - 1;
    for (const Slot& slot : table) {
      if (slot.value == kNone) continue;
      std::size_t at = static_cast<std::size_t>(mix_bits(slot.bits)) & larger_mask;
      while (larger[at].value != kNone) at = (at + 1) & larger_mask;
      larger[at] = slot;
    }
    table.swap(larger);
    mask = larger_mask;
  };
  if (keep) of_row_.assign(rows, kNone);
  // A large table is a cache miss per probe: each row's key is taken a few
  // rows ahead and its slot fetched then.
  // The key's hash is kept with it: the slot it gives may change as the
  // table grows, the hash does not.
  constexpr std::size_t kAhead = 8;
  struct Ahead {
    Key key;
    std::uint64_t hash;
  };
  Ahead ahead[kAhead];
  auto fetch = [&](std::size_t row) {
    const Key row_key = key(row);
    const std::uint64_t hash = mix_bits(row_key.bits);
    ahead[row % kAhead] = Ahead{row_key, hash};
    __builtin_prefetch(table.data() + (static_cast<std::size_t>(hash) & mask));
  };
  for (std::size_t row = 0; row < rows && row < kAhead; ++row) fetch(row);
  for (std::size_t row = 0; row < rows; ++row) {
    if (stop_at(row, stop)) break;
    const Key row_key = ahead[row % kAhead].key;
    std::size_t slot = static_cast<std::size_t>(ahead[row % kAhead].hash) & mask;
    if (row + kAhead < rows) fetch(row + kAhead);
    std::string_view value = text(row);
    if (value.empty()) continue;
    std::uint32_t exact = row_key.exact ? 1 : 0;
    std::uint32_t held;
    while (true) {
      const Slot& probe = table[slot];
      held = probe.value;
      if (held == kNone) {
        held = static_cast<std::uint32_t>(firsts.size());
        table[slot] = Slot{row_key.bits, held, exact};
        firsts.push_back(static_cast<std::uint32_t>(row));
        if (firsts.size() > most) return firsts.size();
        if (keep) r_hash_.push_back(detail::r_string_hash(value.data(), value.size()));
        if (!slots_hold(table.size(), firsts.size())) grow();
        break;
      }
      if (probe.bits == row_key.bits && probe.exact == exact &&
          (exact != 0 || same_text(text(firsts[held]), value))) {
        break;
      }
      slot = (slot + 1) & mask;
    }
    if (keep) of_row_[row] = held;
  }
  return firsts.size();
}

}  // namespace vellumkite::r
