#include "components/component_to_r.hpp"

#include <cstring>
#include <memory>

#include "r_edge/charsxp_cache.hpp"
#include "r_edge/r_builders.hpp"

namespace vellumkite::r {

namespace {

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

// The fills below run whole inside one protected R call: they touch only
// plain data, so a jump out of R leaves nothing to destroy. The vector was
// allocated before, and is kept alive by its RObject.
void fill_int64_texts(SEXP out, const std::vector<std::int64_t>& values) {
  auto cache = std::make_unique<CharsxpCache>();
  safe_r_call([&] {
    char buffer[24];
    char* end = buffer + sizeof buffer;
    for (std::size_t i = 0; i < values.size(); ++i) {
      char* start = format_int64(values[i], end);
      SET_STRING_ELT(out, static_cast<R_xlen_t>(i),
                     cache->make(start, static_cast<std::size_t>(end - start)));
    }
  });
}

void fill_strings(SEXP out, const StringValues& values) {
  const char* bytes = values.bytes().data();
  const std::uint64_t* offsets = values.offsets().data();
  std::size_t count = values.size();
  auto cache = std::make_unique<CharsxpCache>();
  safe_r_call([&] {
    for (std::size_t i = 0; i < count; ++i) {
      std::uint64_t begin = offsets[i];
      SET_STRING_ELT(out, static_cast<R_xlen_t>(i),
                     cache->make(bytes + begin, offsets[i + 1] - begin));
    }
  });
}

// Makes the R strings of a character values vector allocated earlier.
void fill_texts(SEXP out, const ComponentValues& values) {
  if (const auto* numbers = std::get_if<std::vector<std::int64_t>>(&values)) {
    fill_int64_texts(out, *numbers);
  } else if (const auto* strings = std::get_if<StringValues>(&values)) {
    fill_strings(out, *strings);
  }
}

RObject values_of(const ComponentValues& values) {
  switch (logical_type_of(values)) {
    case LogicalType::Float64: return doubles_of(std::get<std::vector<double>>(values));
    case LogicalType::Int64:
    case LogicalType::String: return allocate_vector(STRSXP, value_count(values));
    case LogicalType::Bool: return make_logicals(std::get<BoolValues>(values));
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

// The list with every vector allocated; the R strings of character values
// are made later by fill_texts.
RObject component_skeleton(const LogicalComponent& component, RObject& values) {
  values = values_of(component.values);
  std::vector<RObject> elements = {
      make_character_scalar(component.name),
      make_character_scalar(component_kind_name(component.kind)),
      make_character_scalar(logical_type_name(component.logical_type()))};
  std::vector<std::string> names = {"name", "kind", "logical_type"};
  switch (component.kind) {
    case ComponentKind::Vector:
      elements.push_back(values);
      elements.push_back(make_logicals(component.valid));
      names.insert(names.end(), {"values", "valid"});
      break;
    case ComponentKind::DenseMatrix:
      elements.push_back(make_double_scalar(static_cast<double>(component.rows)));
      elements.push_back(make_double_scalar(static_cast<double>(component.columns)));
      elements.push_back(values);
      elements.push_back(make_logicals(component.valid));
      names.insert(names.end(), {"rows", "columns", "values", "valid"});
      break;
    case ComponentKind::SparseMatrix:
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
  // Every vector is allocated before the first R string is made: a large
  // allocation once millions of strings exist would force R into a full
  // collection that marks all of them.
  std::vector<RObject> lists;
  std::vector<RObject> values(components.size());
  lists.reserve(components.size());
  for (std::size_t i = 0; i < components.size(); ++i) {
    lists.push_back(component_skeleton(components[i], values[i]));
  }
  RObject result = make_list(lists);
  lists.clear();
  // Each component's own memory goes as soon as R holds its values, so the
  // decoded data and its R form are not both held in full.
  for (std::size_t i = 0; i < components.size(); ++i) {
    fill_texts(values[i], components[i].values);
    components[i] = LogicalComponent();
  }
  return result;
}

}  // namespace vellumkite::r
