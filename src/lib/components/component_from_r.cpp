/*
 * Copies component lists held as R objects into C++ records, one named field at a time, and gives
 * up at the first field that cannot be read. The logical type is settled before the values,
 * because it picks the reader they go through. The kind then decides which dimension, index and
 * validity fields are looked up at all. Int64 and string columns are first offered to the
 * lazy-vector readers, and only when those decline are they read as ordinary R strings.
 */
#include "components/component_from_r.hpp"

#include "components/lazy_texts.hpp"
#include "frame/option_readers.hpp"

namespace vellumkite::r {

namespace {

Failure out_of_range() {
  return Failure::integrity("dimension or index is outside R's exact integer range");
}

// Serves boolean values as well as validity flags, so NA is refused in both.
Status read_logicals(SEXP value, std::vector<std::uint8_t>& out) {
  if (TYPEOF(value) != LGLSXP) return Failure::integrity("expected logical values");
  R_xlen_t n = Rf_xlength(value);
  const int* data = LOGICAL(value);
  out.resize(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    // R stores logicals as ints and NA_LOGICAL is a nonzero one: without this test a missing value
    // would be stored as true.
    if (data[i] == NA_LOGICAL) return Failure::integrity("validity cannot be missing");
    out[static_cast<std::size_t>(i)] = data[i] != 0;
  }
  return Status();
}

Status read_indices(SEXP list, std::string_view key, std::vector<std::uint64_t>& out) {
  VK_ASSIGN_OR_RETURN(SEXP field, get_field(list, key));
  VK_ASSIGN_OR_RETURN(std::vector<double> numbers, read_numbers(field));
  out.reserve(numbers.size());
  for (double x : numbers) {
    // The test must precede the cast: converting NaN, or a double beyond the range of uint64, to
    // an unsigned integer is undefined in C++.
    if (!is_exact_index(x)) return out_of_range();
    out.push_back(static_cast<std::uint64_t>(x));
  }
  return Status();
}

// The lenient decimal form R hands back: optional sign, digits, leading
// zeros allowed.
bool parse_int64_text(std::string_view text, std::int64_t& value) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  // Refuses the empty text and a sign with no digits after it.
  if (i == text.size()) return false;
  // Accumulate the magnitude as unsigned; the limit of a negative value is
  // one larger than that of a positive one.
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, so the magnitude never passes the limit. With
    // 922337203685477580 read so far and no minus sign, a final 7 gives (limit - 7) / 10 =
    // 922337203685477580 and is accepted, while an 8 gives 922337203685477579 and is refused.
    // After a minus sign the limit is one higher, so that 8 is accepted.
    if (magnitude > (limit - digit) / 10) return false;
    magnitude = magnitude * 10 + digit;
  }
  value =
      negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

Result<ComponentValues> read_values(SEXP value, LogicalType type) {
  switch (type) {
    case LogicalType::kFloat64: {
      VK_ASSIGN_OR_RETURN(std::vector<double> numbers, read_numbers(value));
      return ComponentValues(std::move(numbers));
    }
    case LogicalType::kInt64: {
      std::vector<std::int64_t> lazy_numbers;
      // A true result means the numbers came straight from the lazy vector, and no decimal text
      // has to be parsed.
      if (read_lazy_int64(value, lazy_numbers)) return ComponentValues(std::move(lazy_numbers));
      VK_ASSIGN_OR_RETURN(std::vector<std::string_view> texts, read_strings(value));
      std::vector<std::int64_t> numbers(texts.size());
      for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!parse_int64_text(texts[i], numbers[i])) {
          return Failure::integrity("int64 value is out of range");
        }
      }
      return ComponentValues(std::move(numbers));
    }
    case LogicalType::kString: {
      StringValues lazy_strings;
      if (read_lazy_strings(value, lazy_strings)) return ComponentValues(std::move(lazy_strings));
      VK_ASSIGN_OR_RETURN(std::vector<std::string_view> texts, read_strings(value));
      std::size_t bytes = 0;
      for (std::string_view text : texts) bytes += text.size();
      StringValues strings;
      strings.reserve(texts.size(), bytes);
      for (std::string_view text : texts) strings.push_back(text);
      return ComponentValues(std::move(strings));
    }
    case LogicalType::kBool: {
      BoolValues flags;
      VK_TRY(read_logicals(value, flags));
      return ComponentValues(std::move(flags));
    }
  }
  // Reached only when the type is none of the four above, since each case returns.
  return Failure::integrity("unsupported logical type");
}

// Compares with component_kind_name, which component_to_r also writes from, so both directions
// share one spelling.
Result<ComponentKind> read_kind(std::string_view text) {
  for (ComponentKind kind :
       {ComponentKind::kVector, ComponentKind::kDenseMatrix, ComponentKind::kSparseMatrix}) {
    if (text == component_kind_name(kind)) return kind;
  }
  return Failure::integrity("unsupported component kind");
}

}  // namespace

Result<LogicalComponent> component_from_r(SEXP element) {
  // NULL passes this test and is left to get_field; other values that are not generic lists stop
  // here.
  if (TYPEOF(element) != VECSXP && element != R_NilValue) {
    return Failure::integrity("expected a logical component");
  }
  LogicalComponent component;
  VK_ASSIGN_OR_RETURN(SEXP name, get_field(element, "name"));
  VK_ASSIGN_OR_RETURN(std::string name_text, read_string(name));
  component.name = std::move(name_text);

  VK_ASSIGN_OR_RETURN(SEXP type_field, get_field(element, "logical_type"));
  VK_ASSIGN_OR_RETURN(std::string type_text, read_string(type_field));
  // Looked up before the type's name is interpreted, so a failed lookup is reported ahead of a
  // failure from read_logical_type.
  VK_ASSIGN_OR_RETURN(SEXP values_field, get_field(element, "values"));
  VK_ASSIGN_OR_RETURN(LogicalType type, read_logical_type(type_text));
  VK_ASSIGN_OR_RETURN(ComponentValues values, read_values(values_field, type));
  component.values = std::move(values);

  VK_ASSIGN_OR_RETURN(SEXP kind_field, get_field(element, "kind"));
  VK_ASSIGN_OR_RETURN(std::string kind_text, read_string(kind_field));
  VK_ASSIGN_OR_RETURN(ComponentKind kind, read_kind(kind_text));
  component.kind = kind;

  if (component.kind != ComponentKind::kVector) {
    VK_ASSIGN_OR_RETURN(std::uint64_t rows, read_dimension(element, "rows"));
    VK_ASSIGN_OR_RETURN(std::uint64_t columns, read_dimension(element, "columns"));
    component.rows = rows;
    component.columns = columns;
  }
  // A sparse matrix has no "valid" field to read: its flags stay as constructed.
  if (component.kind == ComponentKind::kSparseMatrix) {
    VK_TRY(read_indices(element, "row_offsets", component.row_offsets));
    VK_TRY(read_indices(element, "column_indices", component.column_indices));
    return component;
  }
  VK_ASSIGN_OR_RETURN(SEXP valid, get_field(element, "valid"));
  VK_TRY(read_logicals(valid, component.valid));
  return component;
}

Result<std::vector<LogicalComponent>> components_from_r(SEXP list) {
  std::vector<LogicalComponent> components;
  // NULL counts as an empty list. Anything else must be a generic list, as VECTOR_ELT requires.
  R_xlen_t n = list == R_NilValue ? 0 : Rf_xlength(list);
  components.reserve(static_cast<std::size_t>(n));
  for (R_xlen_t i = 0; i < n; ++i) {
    VK_ASSIGN_OR_RETURN(LogicalComponent component, component_from_r(VECTOR_ELT(list, i)));
    components.push_back(std::move(component));
  }
  return components;
}

}  // namespace vellumkite::r
