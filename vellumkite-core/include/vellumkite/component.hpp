// The logical component: the one data type that every decoder produces and
// every consumer (R conversion, canonical encoding) takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vellumkite/text_bytes.hpp"

namespace vellumkite {

/// Declaration order is significant: it is the order of the canonical codes.
enum class LogicalType : std::uint8_t { kFloat64 = 0, kInt64 = 1, kString = 2, kBool = 3 };
enum class ComponentKind : std::uint8_t { kVector = 0, kDenseMatrix = 1, kSparseMatrix = 2 };

std::string_view logical_type_name(LogicalType type);
std::string_view component_kind_name(ComponentKind kind);

using Float64Values = std::vector<double>;
using Int64Values = std::vector<std::int64_t>;
/// Sparse row offsets and column indices, and the offsets of string values.
using IndexValues = std::vector<std::uint64_t>;

/// String values live in one byte buffer with an offset table, so a decoder
/// appends a field with one short copy and the R conversion walks contiguous
/// memory; there is no heap string per value.
class StringValues {
 public:
  StringValues() : offsets_{0} {}

  std::size_t size() const { return offsets_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const {
    return std::string_view(bytes_.data() + offsets_[i], offsets_[i + 1] - offsets_[i]);
  }
  void push_back(std::string_view value) {
    bytes_.append(value.data(), value.size());
    offsets_.push_back(bytes_.size());
  }
  void reserve(std::size_t values, std::size_t bytes) {
    offsets_.reserve(values + 1);
    bytes_.reserve(bytes);
  }
  /// As reserve, into fresh storage that `prepare` readies before the
  /// values held are copied in.
  void reserve_fresh(std::size_t values, std::size_t bytes, StoragePreparer prepare);
  /// All value bytes back to back; value i spans [offsets()[i], offsets()[i+1]).
  std::string_view bytes() const { return bytes_.view(); }
  std::size_t byte_capacity() const { return bytes_.capacity(); }
  const IndexValues& offsets() const { return offsets_; }

  friend bool operator==(const StringValues& a, const StringValues& b) {
    return a.offsets_ == b.offsets_ && a.bytes() == b.bytes();
  }

 private:
  TextBytes bytes_;
  IndexValues offsets_;
};

/// Booleans and validity flags are bytes (0 or 1) rather than std::vector<bool>:
/// decoders append them in tight loops and R's logical vectors are filled from
/// them element by element without bit unpacking.
using BoolValues = std::vector<std::uint8_t>;
using ValidityFlags = std::vector<std::uint8_t>;

/// The alternative index equals the LogicalType code, so the logical type is
/// derived from the values and can never disagree with them.
using ComponentValues = std::variant<Float64Values, Int64Values, StringValues, BoolValues>;

ComponentValues make_component_values(LogicalType type);
LogicalType logical_type_of(const ComponentValues& values);
std::size_t value_count(const ComponentValues& values);
/// Appends the zero value of the type: the slot of a missing entry.
void append_placeholder(ComponentValues& values);

struct LogicalComponent {
  std::string name;
  ComponentKind kind = ComponentKind::kVector;
  /// Shape of dense and sparse matrices; unused for vectors.
  std::uint64_t rows = 0;
  std::uint64_t columns = 0;
  /// Compressed sparse rows: rows + 1 offsets, one column index per value.
  IndexValues row_offsets;
  IndexValues column_indices;
  ComponentValues values;
  /// One flag per value for vectors and dense matrices; empty for sparse ones.
  ValidityFlags valid;

  LogicalType logical_type() const { return logical_type_of(values); }

  static LogicalComponent vector(std::string name, LogicalType type);
};

}  // namespace vellumkite
