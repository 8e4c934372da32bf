#include "components/component_to_r.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "components/distinct_texts.hpp"
#include "r_edge/interrupts.hpp"
#include "r_edge/r_builders.hpp"
#include "vellumkite/hash_mixer.hpp"

namespace vellumkite::r {

namespace {

// Reading the pending flag is no R call and costs next to nothing at this
// rate; a few thousand R strings take well under a millisecond to make.
constexpr std::size_t kValuesPerInterruptCheck = 4096;

Failure embedded_nul() { return Failure::decode("R cannot represent embedded NUL in strings"); }

bool holds_nul(std::string_view text) {
  return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

// Writes the decimal text of `value` ending at `end`; returns its start.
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

RObject doubles_of(const std::vector<double>& values) {
  RObject vector = allocate_vector(REALSXP, values.size());
  if (!values.empty()) std::memcpy(REAL(vector), values.data(), values.size() * sizeof(double));
  return vector;
}

RObject doubles_of(const std::vector<std::uint64_t>& values) {
  RObject vector = allocate_vector(REALSXP, values.size());
  double* out = REAL(vector);
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = static_cast<double>(values[i]);
  return vector;
}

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
                     FetchNear fetch_near) {
  bool interrupted = false;
  auto interrupted_at = [&](std::size_t i) {
    if (i % kValuesPerInterruptCheck == 0 && take_pending_interrupt()) interrupted = true;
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
  DistinctTexts distinct(rows, text, key, [] { return take_pending_interrupt(); });
  if (distinct.stopped()) return Failure::interrupted();
  std::vector<std::uint32_t> order = distinct.take_bucket_order();
  if (take_pending_interrupt()) return Failure::interrupted();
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

Status fill_int64_texts(SEXP out, const std::vector<std::int64_t>& values) {
  // Each text is formatted when asked for, into one of two buffers in turn:
  // a view stays good until the second call after it, which is all the
  // callers hold (a value and the one it is compared with, or the row made
  // and the one fetched ahead). Equal numbers have equal keys, so the
  // texts are never compared.
  char buffers[2][24];
  std::size_t turn = 0;
  auto text = [&](std::size_t i) {
    char* end = buffers[turn] + sizeof buffers[turn];
    turn ^= 1;
    char* start = format_int64(values[i], end);
    return std::string_view(start, static_cast<std::size_t>(end - start));
  };
  return fill_distinct(
      out, values.size(), text,
      [&](std::size_t i) {
        return DistinctTexts::Key{static_cast<std::uint64_t>(values[i]), true};
      },
      [&](std::size_t i) { __builtin_prefetch(values.data() + i); }, [](std::size_t) {});
}

Status fill_strings(SEXP out, const StringValues& values) {
  const char* bytes = values.bytes().data();
  const std::uint64_t* offsets = values.offsets().data();
  auto text = [&](std::size_t i) {
    return std::string_view(bytes + offsets[i], offsets[i + 1] - offsets[i]);
  };
  return fill_distinct(
      out, values.size(), text, [&](std::size_t i) { return DistinctTexts::text_key(text(i)); },
      [&](std::size_t i) { __builtin_prefetch(offsets + i); },
      [&](std::size_t i) { __builtin_prefetch(bytes + offsets[i]); });
}

// Makes the R strings of a character values vector allocated earlier.
Status fill_texts(SEXP out, const ComponentValues& values) {
  if (const auto* numbers = std::get_if<std::vector<std::int64_t>>(&values)) {
    return fill_int64_texts(out, *numbers);
  }
  if (const auto* strings = std::get_if<StringValues>(&values)) return fill_strings(out, *strings);
  return Status();
}

RObject values_of(const ComponentValues& values) {
  switch (logical_type_of(values)) {
    case LogicalType::kFloat64: return doubles_of(std::get<std::vector<double>>(values));
    case LogicalType::kInt64:
    case LogicalType::kString: return allocate_vector(STRSXP, value_count(values));
    case LogicalType::kBool: return make_logicals(std::get<BoolValues>(values));
  }
  return RObject();
}

Status check_representable(const LogicalComponent& component) {
  if (holds_nul(component.name)) return embedded_nul();
  if (const StringValues* strings = std::get_if<StringValues>(&component.values)) {
    // One scan of the contiguous bytes covers every value, valid or not.
    if (holds_nul(strings->bytes())) return embedded_nul();
    // R strings hold at most 2^31 - 1 bytes; only a huge column can break it.
    if (strings->bytes().size() > static_cast<std::size_t>(INT32_MAX)) {
      for (std::size_t i = 0; i < strings->size(); ++i) {
        if ((*strings)[i].size() > static_cast<std::size_t>(INT32_MAX)) {
          return Failure::decode("string value is too long for R");
        }
      }
    }
  }
  return Status();
}

// Components with the same validity flags share one R vector: a decode in
// which every value is present then holds one vector of flags, not one per
// column. R counts the references, so a caller who changes one copies it
// first, as with any shared R value.
class ValidityVectors {
 public:
  RObject of(const ValidityFlags& flags) {
    const std::uint64_t hash = hash_of(flags);
    for (const Made& made : made_) {
      if (made.hash == hash && same_flags(made.vector, flags)) return made.vector;
    }
    made_.push_back(Made{hash, make_logicals(flags)});
    return made_.back().vector;
  }

 private:
  struct Made {
    std::uint64_t hash;
    RObject vector;
  };

  static std::uint64_t hash_of(const ValidityFlags& flags) {
    // An empty vector may have no storage at all.
    if (flags.empty()) return 0;
    return hash_bytes(reinterpret_cast<const char*>(flags.data()), flags.size());
  }

  static bool same_flags(SEXP vector, const ValidityFlags& flags) {
    if (static_cast<std::size_t>(XLENGTH(vector)) != flags.size()) return false;
    const int* held = LOGICAL_RO(vector);
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (held[i] != (flags[i] ? 1 : 0)) return false;
    }
    return true;
  }

  std::vector<Made> made_;
};

// The list with every vector allocated; the R strings of character values
// are made later by fill_texts.
RObject component_skeleton(const LogicalComponent& component, RObject& values,
                           ValidityVectors& validity) {
  values = values_of(component.values);
  std::vector<RObject> elements = {
      make_character_scalar(component.name),
      make_character_scalar(component_kind_name(component.kind)),
      make_character_scalar(logical_type_name(component.logical_type()))};
  std::vector<std::string> names = {"name", "kind", "logical_type"};
  switch (component.kind) {
    case ComponentKind::kVector:
      elements.push_back(values);
      elements.push_back(validity.of(component.valid));
      names.insert(names.end(), {"values", "valid"});
      break;
    case ComponentKind::kDenseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(values);
      elements.push_back(validity.of(component.valid));
      names.insert(names.end(), {"rows", "columns", "values", "valid"});
      break;
    case ComponentKind::kSparseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(doubles_of(component.row_offsets));
      elements.push_back(doubles_of(component.column_indices));
      elements.push_back(values);
      names.insert(names.end(), {"rows", "columns", "row_offsets", "column_indices", "values"});
      break;
  }
  RObject list = make_named_list(elements, names);
  RObject class_name = make_character_scalar("vellumkite_logical_component");
  safe_r_call([&] { Rf_setAttrib(list, R_ClassSymbol, class_name); });
  return list;
}

ColumnSample sample_of(const ComponentValues& values) {
  if (const auto* numbers = std::get_if<Int64Values>(&values)) {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    return sample_column(numbers->size(), [&](std::size_t i) {
      char* start = format_int64((*numbers)[i], end);
      return std::string_view(start, static_cast<std::size_t>(end - start));
    });
  }
  const auto& strings = std::get<StringValues>(values);
  return sample_column(strings.size(), [&](std::size_t i) { return strings[i]; });
}

// The order in which the character components are made.
// - Columns of few values come first: they add hardly any R strings and
//   free their decoded data, which the columns of many values would
//   otherwise hold on top of their own strings at the decode's peak.
// - Columns whose values crowd into few of R's buckets come last.
// - Otherwise the components' own order: any other change shifts when R
//   collects and, with it, how much each collection has to mark.
constexpr double kFewValues = 0.05;
constexpr double kCrowded = 0.79;

std::vector<std::size_t> fill_order(const std::vector<LogicalComponent>& components) {
  enum class Rank { kFew = 0, kSpread = 1, kCrowding = 2 };
  std::vector<std::pair<Rank, std::size_t>> ranked;
  for (std::size_t i = 0; i < components.size(); ++i) {
    LogicalType type = components[i].logical_type();
    if (type != LogicalType::kInt64 && type != LogicalType::kString) continue;
    const ColumnSample sample = sample_of(components[i].values);
    const Rank rank = sample.distinct_share <= kFewValues ? Rank::kFew
                      : sample.evenness < kCrowded        ? Rank::kCrowding
                                                          : Rank::kSpread;
    ranked.emplace_back(rank, i);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> order;
  for (const auto& entry : ranked) order.push_back(entry.second);
  return order;
}

}  // namespace

Result<RObject> components_to_r(std::vector<LogicalComponent>&& components) {
  for (const LogicalComponent& component : components) VK_TRY(check_representable(component));
  // Every vector is allocated before the first R string is made: a large
  // allocation once millions of strings exist would force R into a full
  // collection that marks all of them.
  std::vector<RObject> lists;
  std::vector<RObject> values(components.size());
  lists.reserve(components.size());
  ValidityVectors validity;
  for (std::size_t i = 0; i < components.size(); ++i) {
    lists.push_back(component_skeleton(components[i], values[i], validity));
    // Numbers and flags are in R now; only texts are still to come.
    LogicalType type = components[i].logical_type();
    if (type != LogicalType::kInt64 && type != LogicalType::kString) {
      components[i] = LogicalComponent();
    } else {
      components[i].valid = ValidityFlags();
    }
  }
  RObject result = make_list(lists);
  lists.clear();
  // So do those with texts, each once its strings are made: the decoded
  // data and its R form are never both held in full.
  for (std::size_t i : fill_order(components)) {
    VK_TRY(fill_texts(values[i], components[i].values));
    components[i] = LogicalComponent();
  }
  return result;
}

}  // namespace vellumkite::r
