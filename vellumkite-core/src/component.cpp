/*
 * Ties each logical type to its name and to the sequence that stores its values, and lets callers
 * count or extend such a sequence without knowing which one it is. A new vector component gets its
 * storage from its type, and the type can later be read back from the storage alone.
 */
#include "vellumkite/component.hpp"

#include "column_storage.hpp"

namespace vellumkite {

std::string_view logical_type_name(LogicalType type) {
  switch (type) {
    case LogicalType::kFloat64: return "float64";
    case LogicalType::kInt64: return "int64";
    case LogicalType::kString: return "string";
    case LogicalType::kBool: return "bool";
  }
  return "float64";
}

std::string_view component_kind_name(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::kVector: return "vector";
    case ComponentKind::kDenseMatrix: return "dense_matrix";
    case ComponentKind::kSparseMatrix: return "sparse_matrix";
  }
  return "vector";
}

ComponentValues make_component_values(LogicalType type) {
  switch (type) {
    case LogicalType::kFloat64: return Float64Values{};
    case LogicalType::kInt64: return Int64Values{};
    case LogicalType::kString: return StringValues{};
    case LogicalType::kBool: return BoolValues{};
  }
  return Float64Values{};
}

LogicalType logical_type_of(const ComponentValues& values) {
  // The variant's alternatives must stand in the same order as the LogicalType enumerators;
  // reordering either one alone makes this cast report the wrong type.
  return static_cast<LogicalType>(values.index());
}

std::size_t value_count(const ComponentValues& values) {
  return std::visit([](const auto& sequence) { return sequence.size(); }, values);
}

void append_placeholder(ComponentValues& values) {
  std::visit(
      [](auto& sequence) {
        using Sequence = std::decay_t<decltype(sequence)>;
        // A string column takes its element as a view, so it gets an empty one; other sequences
        // get a value-initialised element, such as 0.
        if constexpr (std::is_same_v<Sequence, StringValues>) {
          sequence.push_back(std::string_view());
        } else {
          sequence.push_back(typename Sequence::value_type{});
        }
      },
      values);
}

void StringValues::reserve_fresh(std::size_t values, std::size_t bytes, StoragePreparer prepare) {
  // One more offset than strings is kept: 3 strings need room for 4 offsets.
  if (values + 1 > offsets_.capacity()) move_to_fresh_storage(offsets_, values + 1, prepare);
  bytes_.reserve_fresh(bytes, prepare);
}

LogicalComponent LogicalComponent::vector(std::string name, LogicalType type) {
  LogicalComponent component;
  component.name = std::move(name);
  component.kind = ComponentKind::kVector;
  component.values = make_component_values(type);
  return component;
}

}  // namespace vellumkite
