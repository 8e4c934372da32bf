/*
 * Turns logical components into R lists of class vellumkite_logical_component. Strings are checked
 * first for what R cannot hold, then the values are converted by type and the list is put together
 * by kind. 64-bit integers travel as decimal text because R has no such type, while dimensions,
 * offsets and indices travel as doubles. R calls that may fail by a long jump are wrapped in
 * safe_r_call.
 */
#include "component_to_r.hpp"

#include <cstring>

#include "r_builders.hpp"

namespace vellumkite::r {

namespace {

Failure embedded_nul() { return Failure::decode("R cannot represent embedded NUL in strings"); }

// Rf_mkCharLenCE raises an R error on an embedded NUL, so component_to_r asks this first and
// returns a Failure instead.
bool holds_nul(std::string_view text) {
  return std::memchr(text.data(), '\0', text.size()) != nullptr;
}

// R does not initialize the elements of a new numeric vector, so the caller has to fill every one.
RObject allocate(SEXPTYPE type, std::size_t length) {
  return RObject(
      safe_r_call([&] { return Rf_allocVector(type, static_cast<R_xlen_t>(length)); }));
}

// Writes the decimal text of `value` ending at `end`; returns its start.
char* format_int64(std::int64_t value, char* end) {
  // Work on the magnitude as unsigned so that the smallest value needs no
  // special case.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value)
                                      : static_cast<std::uint64_t>(value);
  // Digits come out lowest first, hence the backward writing. For -120 the loop stores 0, 2 and 1,
  // then the sign goes in front, and the result is end - 4. The do loop gives zero its single
  // digit.
  char* p = end;
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--p = '-';
  return p;
}

RObject doubles_of(const std::vector<double>& values) {
  RObject vector = allocate(REALSXP, values.size());
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!values.empty()) std::memcpy(REAL(vector), values.data(), values.size() * sizeof(double));
  return vector;
}

// Doubles hold integers exactly up to 2^53, far past the range of R's own 32-bit integers.
RObject doubles_of(const std::vector<std::uint64_t>& values) {
  RObject vector = allocate(REALSXP, values.size());
  double* out = REAL(vector);
  for (std::size_t i = 0; i < values.size(); ++i) out[i] = static_cast<double>(values[i]);
  return vector;
}

// The loops below run whole inside one protected R call: they touch only
// plain data, so a jump out of R leaves nothing to destroy.
RObject int64_texts_of(const std::vector<std::int64_t>& values) {
  RObject vector = allocate(STRSXP, values.size());
  SEXP out = vector.get();
  safe_r_call([&] {
    // The longest text, -9223372036854775808, takes 20 characters. No terminator is written
    // because the length is passed along.
    char buffer[24];
    char* end = buffer + sizeof buffer;
    for (std::size_t i = 0; i < values.size(); ++i) {
      char* start = format_int64(values[i], end);
      SET_STRING_ELT(out, static_cast<R_xlen_t>(i),
                     Rf_mkCharLenCE(start, static_cast<int>(end - start), CE_UTF8));
    }
  });
  return vector;
}

// There is one more offset than there are values: "ab", "" and "c" have offsets 0, 2, 2, 3. The
// narrowing of length to int relies on the size check in component_to_r.
RObject strings_of(const StringValues& values) {
  RObject vector = allocate(STRSXP, values.size());
  SEXP out = vector.get();
  const char* bytes = values.bytes().data();
  const std::uint64_t* offsets = values.offsets().data();
  std::size_t count = values.size();
  safe_r_call([&] {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t begin = offsets[i];
      std::uint64_t length = offsets[i + 1] - begin;
      SEXP element = length == 0 ? R_BlankString
                                 : Rf_mkCharLenCE(bytes + begin, static_cast<int>(length),
                                                  CE_UTF8);
      SET_STRING_ELT(out, static_cast<R_xlen_t>(i), element);
    }
  });
  return vector;
}

RObject logicals_of(const std::vector<std::uint8_t>& flags) { return make_logicals(flags); }

// The type is derived from the values themselves, so each std::get asks for the alternative that
// is actually held.
RObject values_of(const ComponentValues& values) {
  switch (logical_type_of(values)) {
    case LogicalType::Float64: return doubles_of(std::get<std::vector<double>>(values));
    case LogicalType::Int64: return int64_texts_of(std::get<std::vector<std::int64_t>>(values));
    case LogicalType::String: return strings_of(std::get<StringValues>(values));
    case LogicalType::Bool: return logicals_of(std::get<BoolValues>(values));
  }
  return RObject();
}

}  // namespace

Result<RObject> component_to_r(const LogicalComponent& component) {
  if (holds_nul(component.name)) return embedded_nul();
  if (const StringValues* strings = std::get_if<StringValues>(&component.values)) {
    // One scan of the contiguous bytes covers every value, valid or not.
    if (holds_nul(strings->bytes())) return embedded_nul();
    // R strings hold at most 2^31 - 1 bytes; only a huge column can break it.
    if (strings->bytes().size() > static_cast<std::size_t>(INT32_MAX)) {
      // A large total does not mean a long string: three values of 1 GiB each pass, so every value
      // is measured.
      for (std::size_t i = 0; i < strings->size(); ++i) {
        if ((*strings)[i].size() > static_cast<std::size_t>(INT32_MAX)) {
          return Failure::decode("string value is too long for R");
        }
      }
    }
  }
  RObject values = values_of(component.values);
  // elements and names run in parallel; whatever a case below appends to one needs its partner at
  // the same position in the other.
  std::vector<RObject> elements = {make_character_scalar(component.name),
                                   make_character_scalar(component_kind_name(component.kind)),
                                   make_character_scalar(logical_type_name(component.logical_type()))};
  std::vector<std::string> names = {"name", "kind", "logical_type"};
  switch (component.kind) {
    case ComponentKind::Vector:
      elements.push_back(std::move(values));
      elements.push_back(logicals_of(component.valid));
      names.insert(names.end(), {"values", "valid"});
      break;
    case ComponentKind::DenseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(std::move(values));
      elements.push_back(logicals_of(component.valid));
      names.insert(names.end(), {"rows", "columns", "values", "valid"});
      break;
    // Unlike the other two kinds, the sparse form carries no valid element.
    case ComponentKind::SparseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(doubles_of(component.row_offsets));
      elements.push_back(doubles_of(component.column_indices));
      elements.push_back(std::move(values));
      names.insert(names.end(), {"rows", "columns", "row_offsets", "column_indices", "values"});
      break;
  }
  RObject list = make_named_list(elements, names);
  RObject class_name = make_character_scalar("vellumkite_logical_component");
  safe_r_call([&] { Rf_setAttrib(list, R_ClassSymbol, class_name); });
  return list;
}

// Keeps the input order and gives all or nothing: the first component that fails ends the
// conversion and its failure is returned. No components give an empty list.
Result<RObject> components_to_r(const std::vector<LogicalComponent>& components) {
  std::vector<RObject> lists;
  lists.reserve(components.size());
  for (const LogicalComponent& component : components) {
    Result<RObject> list = component_to_r(component);
    if (!list.ok()) return std::move(list).failure();
    lists.push_back(std::move(*list));
  }
  return make_list(lists);
}

}  // namespace vellumkite::r
