#include "components/text_vectors.hpp"

#include <string_view>

#include "components/column_strings.hpp"
#include "components/distinct_texts.hpp"
#include "components/lazy_texts.hpp"
#include "r_edge/interrupts.hpp"
#include "r_edge/r_builders.hpp"

namespace vellumkite::r {

namespace {

// A column whose values repeat this often on average has each distinct text
// made once, now: few R strings, and asking for an element costs no string.
constexpr std::size_t kRepeatsForCodes = 4;

// Whether some row holds the empty text, which `distinct` leaves out.
bool holds_blank(const DistinctTexts& distinct) {
  for (std::uint32_t d : distinct.of_rows()) {
    if (d == DistinctTexts::kNone) return true;
  }
  return false;
}

// The R string of each distinct value `distinct` found, indexed by its number,
// made in the order of R's string table buckets so that R walks its table
// forward. With `blank`, the empty text (never in `distinct`) is R's blank
// string, the level after the others.
template <typename TextOf>
Result<RObject> distinct_levels(DistinctTexts& distinct, TextOf text, bool blank) {
  const std::size_t count = distinct.size();
  std::vector<std::uint32_t> order = distinct.take_bucket_order();
  RObject levels = allocate_vector(STRSXP, count + (blank ? 1 : 0));
  bool interrupted = false;
  safe_r_call([&] {
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (k % 4096 == 0 && take_pending_interrupt()) {
        interrupted = true;
        return;
      }
      const std::uint32_t d = order[k];
      std::string_view value = text(distinct.first_row(d));
      SET_STRING_ELT(levels, static_cast<R_xlen_t>(d),
                     Rf_mkCharLenCE(value.data(), static_cast<int>(value.size()), CE_UTF8));
    }
  });
  if (interrupted) return Failure::interrupted();
  return levels;
}

std::uint32_t level_of(const DistinctTexts& distinct, std::size_t row) {
  const std::uint32_t d = distinct.of_rows()[row];
  return d == DistinctTexts::kNone ? static_cast<std::uint32_t>(distinct.size()) : d;
}

// int64 values of few distinct numbers: lazy, a code per value, so that
// as.numeric() needs neither the texts nor a string per value.
Result<RObject> coded_int64_texts(DistinctTexts& distinct, const Int64Values& values) {
  Int64Texts text(values.data());
  VK_ASSIGN_OR_RETURN(RObject levels, distinct_levels(distinct, text, holds_blank(distinct)));
  RObject codes = allocate_vector(INTSXP, values.size());
  int* code = INTEGER(codes);
  for (std::size_t row = 0; row < values.size(); ++row) {
    code[row] = static_cast<int>(level_of(distinct, row));
  }
  RObject level_numbers = allocate_vector(RAWSXP, distinct.size() * sizeof(std::int64_t));
  auto* numbers = reinterpret_cast<std::int64_t*>(RAW(level_numbers));
  for (std::size_t d = 0; d < distinct.size(); ++d) {
    numbers[d] = values[distinct.first_row(static_cast<std::uint32_t>(d))];
  }
  return coded_texts(levels, codes, level_numbers);
}

// Strings of few distinct texts: an ordinary character vector, each text
// made once. Filling it costs a store per value, far less than the method
// call that R's hashing functions (unique, match, table) would pay for every
// element of a lazy vector, several times over.
Result<RObject> few_strings(DistinctTexts& distinct, const StringValues& values) {
  VK_ASSIGN_OR_RETURN(RObject levels, distinct_levels(
                                          distinct, [&](std::size_t i) { return values[i]; },
                                          holds_blank(distinct)));
  const std::size_t rows = values.size();
  RObject out = allocate_vector(STRSXP, rows);
  bool interrupted = false;
  safe_r_call([&] {
    const SEXP* made = STRING_PTR_RO(levels);
    for (std::size_t row = 0; row < rows; ++row) {
      if (row % 65536 == 0 && take_pending_interrupt()) {
        interrupted = true;
        return;
      }
      SET_STRING_ELT(out, static_cast<R_xlen_t>(row), made[level_of(distinct, row)]);
    }
  });
  if (interrupted) return Failure::interrupted();
  return out;
}

bool worth_coding(const DistinctTexts& distinct, std::size_t rows) {
  return distinct.deduplicated() && distinct.size() * kRepeatsForCodes <= rows;
}

auto string_text(const StringValues& values) {
  return [&values](std::size_t i) { return values[i]; };
}

auto string_key(const StringValues& values) {
  return [&values](std::size_t i) { return DistinctTexts::text_key(values[i]); };
}

}  // namespace

Result<RObject> int64_texts_vector(const Int64Values& values) {
  const std::size_t rows = values.size();
  if (rows >= DistinctTexts::kNone) return lazy_int64_texts(values.data(), rows);
  // Equal numbers have equal keys, so the texts are never compared.
  Int64Texts text(values.data());
  auto key = [&](std::size_t i) {
    return DistinctTexts::Key{static_cast<std::uint64_t>(values[i]), true};
  };
  DistinctTexts distinct(rows, text, key, take_pending_interrupt,
                         DistinctTexts::RowsOfDistinct::kLeftOut, rows / kRepeatsForCodes);
  if (distinct.stopped()) return Failure::interrupted();
  if (!worth_coding(distinct, rows)) return lazy_int64_texts(values.data(), rows);
  return coded_int64_texts(distinct, values);
}

Result<RObject> strings_vector(const StringValues& values) {
  const std::size_t rows = values.size();
  if (rows >= DistinctTexts::kNone) return lazy_strings(values);
  DistinctTexts distinct(rows, string_text(values), string_key(values), take_pending_interrupt,
                         DistinctTexts::RowsOfDistinct::kLeftOut, rows / kRepeatsForCodes);
  if (distinct.stopped()) return Failure::interrupted();
  if (!worth_coding(distinct, rows)) return lazy_strings(values);
  return few_strings(distinct, values);
}

Result<RObject> made_int64_texts_vector(const Int64Values& values) {
  RObject out = allocate_vector(STRSXP, values.size());
  VK_TRY(fill_int64_texts(out, Int64Column{values.data(), values.size()}, take_pending_interrupt));
  return out;
}

Result<RObject> made_strings_vector(const StringValues& values) {
  RObject out = allocate_vector(STRSXP, values.size());
  VK_TRY(fill_strings(out,
                      StringColumn{values.bytes().data(), values.offsets().data(), values.size()},
                      take_pending_interrupt));
  return out;
}

void mark_missing_texts(SEXP texts, const ValidityFlags& valid) {
  if (mark_lazy_missing(texts, valid)) return;
  safe_r_call([&] {
    for (std::size_t row = 0; row < valid.size(); ++row) {
      if (valid[row] == 0) SET_STRING_ELT(texts, static_cast<R_xlen_t>(row), NA_STRING);
    }
  });
}

Result<RObject> text_codes(const StringValues& values, const ValidityFlags& valid) {
  const std::size_t rows = values.size();
  if (rows >= DistinctTexts::kNone) return RObject();
  DistinctTexts distinct(rows, string_text(values), string_key(values), take_pending_interrupt,
                         DistinctTexts::RowsOfDistinct::kLeftOut);
  if (distinct.stopped()) return Failure::interrupted();
  if (!distinct.deduplicated()) return RObject();
  const std::vector<std::uint32_t>& of_rows = distinct.of_rows();
  // An empty text is a value where it is valid, and a placeholder elsewhere.
  bool blank = false;
  for (std::size_t row = 0; row < rows; ++row) {
    blank |= valid[row] != 0 && of_rows[row] == DistinctTexts::kNone;
  }
  VK_ASSIGN_OR_RETURN(RObject texts, distinct_levels(distinct, string_text(values), blank));
  RObject positions = allocate_vector(INTSXP, rows);
  int* position = INTEGER(positions);
  for (std::size_t row = 0; row < rows; ++row) {
    position[row] = valid[row] != 0 ? static_cast<int>(level_of(distinct, row)) + 1 : NA_INTEGER;
  }
  return make_named_list({texts, positions}, {"texts", "rows"});
}

}  // namespace vellumkite::r
