#include "components/column_strings.hpp"

#include <string_view>
#include <vector>

#include "components/distinct_texts.hpp"

namespace vellumkite::r {

namespace {

// Reading the pending flag is no R call and costs next to nothing at this
// rate; a few thousand R strings take well under a millisecond to make.
constexpr std::size_t kValuesPerInterruptCheck = 4096;

// Makes each distinct text of a column once and stores it in every row that
// holds it. The R calls run whole inside protected calls and touch only
// plain data, so a jump out of R leaves nothing to destroy; every string
// made is stored in `out` (kept alive by its RObject) before the next one is.
//
// In bucket order the rows are far apart, so what making row r's string
// reads is fetched ahead, in two stages: `fetch_far(r)` may only prefetch
// addresses it can compute without reading the column (a load there would
// wait for memory), and `fetch_near(r)`, called later for the same row, may
// read what fetch_far fetched.
//
// An interrupt ends the filling where it is found (the caller drops `out`):
// the loops look at the pending flag every few thousand values.
template <typename TextOf, typename KeyOf, typename FetchFar, typename FetchNear>
Status fill_distinct(SEXP out, std::size_t rows, TextOf text, KeyOf key, FetchFar fetch_far,
                     FetchNear fetch_near, StopCheck stop) {
  bool interrupted = false;
  auto interrupted_at = [&](std::size_t i) {
    if (i % kValuesPerInterruptCheck == 0 && stop()) interrupted = true;
    return interrupted;
  };
  if (rows >= DistinctTexts::kNone) {
    // Beyond 32-bit value numbers: row by row.
    safe_r_call([&] {
      for (std::size_t row = 0; row < rows; ++row) {
        if (interrupted_at(row)) return;
        std::string_view value = text(row);
        if (value.empty()) continue;
        SET_STRING_ELT(out, static_cast<R_xlen_t>(row),
                       Rf_mkCharLenCE(value.data(), static_cast<int>(value.size()), CE_UTF8));
      }
    });
    return interrupted ? Status(Failure::interrupted()) : Status();
  }
  DistinctTexts distinct(rows, text, key, stop);
  if (distinct.stopped()) return Failure::interrupted();
  std::vector<std::uint32_t> order = distinct.take_bucket_order();
  if (stop()) return Failure::interrupted();
  std::vector<std::uint32_t> order_rows(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) order_rows[k] = distinct.first_row(order[k]);
  // Kept only when rows repeat values, for the second pass.
  std::vector<SEXP> made(distinct.deduplicated() ? distinct.size() : 0);
  constexpr std::size_t kAhead = 16;
  safe_r_call([&] {
    const SEXP* slots = STRING_PTR_RO(out);
    for (std::size_t k = 0; k < order_rows.size(); ++k) {
      if (interrupted_at(k)) return;
      // The text that R will hash, and the slot that SET_STRING_ELT reads.
      if (k + 2 * kAhead < order_rows.size()) fetch_far(order_rows[k + 2 * kAhead]);
      if (k + kAhead < order_rows.size()) {
        std::size_t ahead = order_rows[k + kAhead];
        fetch_near(ahead);
        __builtin_prefetch(slots + ahead, 1);
      }
      std::size_t row = order_rows[k];
      std::string_view value = text(row);
      SEXP string = Rf_mkCharLenCE(value.data(), static_cast<int>(value.size()), CE_UTF8);
      SET_STRING_ELT(out, static_cast<R_xlen_t>(row), string);
      if (!made.empty()) made[order[k]] = string;
    }
  });
  if (interrupted) return Failure::interrupted();
  if (!distinct.deduplicated()) return Status();
  order = std::vector<std::uint32_t>();
  order_rows = std::vector<std::uint32_t>();
  // No R allocation from here on; the vector starts out blank, and the
  // first row of each value has it already.
  const std::vector<std::uint32_t>& of_rows = distinct.of_rows();
  safe_r_call([&] {
    for (std::size_t row = 0; row < rows; ++row) {
      if (interrupted_at(row)) return;
      if (row + kAhead < rows && of_rows[row + kAhead] != DistinctTexts::kNone) {
        __builtin_prefetch(made[of_rows[row + kAhead]], 1);
      }
      std::uint32_t d = of_rows[row];
      if (d != DistinctTexts::kNone && distinct.first_row(d) != row) {
        SET_STRING_ELT(out, static_cast<R_xlen_t>(row), made[d]);
      }
    }
  });
  return interrupted ? Status(Failure::interrupted()) : Status();
}

}  // namespace

char* format_int64(std::int64_t value, char* end) {
  // Work on the magnitude as unsigned so that the smallest value needs no
  // special case.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

Status fill_int64_texts(SEXP out, Int64Column column, StopCheck stop) {
  const std::int64_t* values = column.values;
  // Equal numbers have equal keys, so the texts are never compared.
  Int64Texts text(values);
  return fill_distinct(
      out, column.size, text,
      [&](std::size_t i) {
        return DistinctTexts::Key{static_cast<std::uint64_t>(values[i]), true};
      },
      [&](std::size_t i) { __builtin_prefetch(values + i); }, [](std::size_t) {}, stop);
}

Status fill_strings(SEXP out, StringColumn column, StopCheck stop) {
  const char* bytes = column.bytes;
  const std::uint64_t* offsets = column.offsets;
  auto text = [&](std::size_t i) {
    return std::string_view(bytes + offsets[i], offsets[i + 1] - offsets[i]);
  };
  return fill_distinct(
      out, column.size, text, [&](std::size_t i) { return DistinctTexts::text_key(text(i)); },
      [&](std::size_t i) { __builtin_prefetch(offsets + i); },
      [&](std::size_t i) { __builtin_prefetch(bytes + offsets[i]); }, stop);
}

}  // namespace vellumkite::r
