#include "vellumkite/component.hpp"

namespace vellumkite {

std::string_view logical_type_name(LogicalType type) {
  switch (type) {
    case LogicalType::Float64: return "float64";
    case LogicalType::Int64: return "int64";
    case LogicalType::String: return "string";
    case LogicalType::Bool: return "bool";
  }
  return "float64";
}

std::string_view component_kind_name(ComponentKind kind) {
  switch (kind) {
    case ComponentKind::Vector: return "vector";
    case ComponentKind::DenseMatrix: return "dense_matrix";
    case ComponentKind::SparseMatrix: return "sparse_matrix";
  }
  return "vector";
}

ComponentValues make_component_values(LogicalType type) {
  switch (type) {
    case LogicalType::Float64: return Float64Values{};
    case LogicalType::Int64: return Int64Values{};
    case LogicalType::String: return StringValues{};
    case LogicalType::Bool: return BoolValues{};
  }
  return Float64Values{};
}

LogicalType logical_type_of(const ComponentValues& values) {
  return static_cast<LogicalType>(values.index());
}

std::size_t value_count(const ComponentValues& values) {
  return std::visit([](const auto& sequence) { return sequence.size(); }, values);
}

void append_placeholder(ComponentValues& values) {
  std::visit(
      [](auto& sequence) {
        using Sequence = std::decay_t<decltype(sequence)>;
        if constexpr (std::is_same_v<Sequence, StringValues>) {
          sequence.push_back(std::string_view());
        } else {
          sequence.push_back(typename Sequence::value_type{});
        }
      },
      values);
}

LogicalComponent LogicalComponent::vector(std::string name, LogicalType type) {
  LogicalComponent component;
  component.name = std::move(name);
  component.kind = ComponentKind::Vector;
  component.values = make_component_values(type);
  return component;
}

}  // namespace vellumkite
