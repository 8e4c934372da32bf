#include "components/component_to_r.hpp"

#include <cstring>
#include <string_view>

#include "components/column_strings.hpp"
#include "components/conversion_messages.hpp"
#include "components/distinct_texts.hpp"
#include "components/lazy_texts.hpp"
#include "r_edge/interrupts.hpp"
#include "r_edge/r_builders.hpp"
#include "vellumkite/hash_mixer.hpp"

namespace vellumkite::r {

namespace {

#define VK_CONVERSION_MESSAGE_TEXT(id, category, place, text) constexpr const char* id = text;
namespace message {
VK_CONVERSION_MESSAGE_LIST(VK_CONVERSION_MESSAGE_TEXT)
}  // namespace message
#undef VK_CONVERSION_MESSAGE_TEXT

Failure embedded_nul() { return Failure::decode(message::embedded_nul); }

bool holds_nul(std::string_view text) {
  return std::memchr(text.data(), '\0', text.size()) != nullptr;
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

// A column whose values repeat this often on average has each distinct text
// made once, now: few R strings, and asking for an element costs no string.
constexpr std::size_t kRepeatsForCodes = 4;

// The R string of each distinct value `distinct` found, indexed by its number,
// made in the order of R's string table buckets so that R walks its table
// forward. The empty text (never in `distinct`) is R's blank string, the level
// after the others.
template <typename TextOf>
Result<RObject> distinct_levels(DistinctTexts& distinct, TextOf text) {
  const std::size_t count = distinct.size();
  bool blank = false;
  for (std::uint32_t d : distinct.of_rows()) blank |= d == DistinctTexts::kNone;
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
  VK_ASSIGN_OR_RETURN(RObject levels, distinct_levels(distinct, text));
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
  VK_ASSIGN_OR_RETURN(RObject levels,
                      distinct_levels(distinct, [&](std::size_t i) { return values[i]; }));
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

Result<RObject> int64_texts_of(const Int64Values& values) {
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

Result<RObject> strings_of(const StringValues& values) {
  const std::size_t rows = values.size();
  if (rows >= DistinctTexts::kNone) return lazy_strings(values);
  auto text = [&](std::size_t i) { return values[i]; };
  auto key = [&](std::size_t i) { return DistinctTexts::text_key(values[i]); };
  DistinctTexts distinct(rows, text, key, take_pending_interrupt,
                         DistinctTexts::RowsOfDistinct::kLeftOut, rows / kRepeatsForCodes);
  if (distinct.stopped()) return Failure::interrupted();
  if (!worth_coding(distinct, rows)) return lazy_strings(values);
  return few_strings(distinct, values);
}

Result<RObject> values_of(const ComponentValues& values) {
  switch (logical_type_of(values)) {
    case LogicalType::kFloat64: return doubles_of(std::get<std::vector<double>>(values));
    case LogicalType::kInt64: return int64_texts_of(std::get<Int64Values>(values));
    case LogicalType::kString: return strings_of(std::get<StringValues>(values));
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
          return Failure::decode(message::string_too_long);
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

RObject component_list(const LogicalComponent& component, const RObject& values,
                       ValidityVectors& validity) {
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

}  // namespace

Result<RObject> components_to_r(std::vector<LogicalComponent>&& components) {
  for (const LogicalComponent& component : components) VK_TRY(check_representable(component));
  std::vector<RObject> lists;
  lists.reserve(components.size());
  ValidityVectors validity;
  for (LogicalComponent& component : components) {
    VK_ASSIGN_OR_RETURN(RObject values, values_of(component.values));
    lists.push_back(component_list(component, values, validity));
    // R holds a copy of everything now: the decoded data and its R form are
    // never both held for more than one component.
    component = LogicalComponent();
  }
  return make_list(lists);
}

}  // namespace vellumkite::r
