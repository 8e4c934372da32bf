/*
 * Refuses a sparse matrix unless its offsets, column indices and values fit together, so the
 * encoder can write the arrays without further checks. A linear structure pass comes first because
 * the row-order pass indexes the columns through the offsets with no bounds checks of its own. The
 * first broken rule decides which failure is returned.
 */
#include "canonical/sparse_matrix_check.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "canonical/canonical_cells.hpp"
#include "vellumkite/message_catalogue.hpp"

namespace vellumkite::detail {
namespace {

constexpr std::uint64_t kRowsPerPoll = 1024;

Failure invalid_sparse_matrix() { return message_failure(MessageId::canonical_sparse); }

// Everything the row-order check relies on: after this, every offset is a
// valid, nondecreasing position in column_indices.
Status check_structure(const LogicalComponent& matrix, const Float64Values& values) {
  const IndexValues& offsets = matrix.row_offsets;
  const std::size_t stored = values.size();
  if (!matrix.valid.empty()) return invalid_sparse_matrix();
  // At the maximum, rows + 1 would wrap to 0 and match an empty offsets array, leaving front() and
  // back() below undefined.
  if (matrix.rows == std::numeric_limits<std::uint64_t>::max() ||
      matrix.rows + 1 != offsets.size()) {
    return invalid_sparse_matrix();
  }
  if (matrix.column_indices.size() != stored) return invalid_sparse_matrix();
  if (offsets.front() != 0 || offsets.back() != stored) return invalid_sparse_matrix();
  for (std::size_t row = 1; row < offsets.size(); ++row) {
    if (offsets[row] < offsets[row - 1] || offsets[row] > stored) return invalid_sparse_matrix();
  }
  for (std::uint64_t column : matrix.column_indices) {
    if (column >= matrix.columns) return invalid_sparse_matrix();
  }
  // A stored zero would give one matrix two encodings; NaN is a real value.
  for (double value : values) {
    // Masking off the sign makes -0.0 and negative infinity fail too.
    const std::uint64_t magnitude = binary64_bits(value) & kBinary64MagnitudeMask;
    if (magnitude == 0 || magnitude == kBinary64InfinityBits) return invalid_sparse_matrix();
  }
  return Status();
}

}  // namespace

Status check_sparse_matrix(const LogicalComponent& matrix, const InterruptPoll& interrupt_poll) {
  const auto* values = std::get_if<Float64Values>(&matrix.values);
  if (values == nullptr) return message_failure(MessageId::canonical_sparse_values);
  VK_TRY(check_structure(matrix, *values));

  const IndexValues& offsets = matrix.row_offsets;
  const IndexValues& columns = matrix.column_indices;
  for (std::uint64_t row = 0; row < matrix.rows; ++row) {
    // Starting one past the row's first entry keeps comparisons within the row: offsets 0, 2, 2, 5
    // compare entries 1, then none, then 3 and 4, each with its predecessor. Equal columns fail,
    // so duplicates are refused.
    for (std::uint64_t entry = offsets[row] + 1; entry < offsets[row + 1]; ++entry) {
      if (columns[entry] <= columns[entry - 1]) {
        return message_failure(MessageId::canonical_sparse_order);
      }
    }
    // Polling after the comparisons lets a disorder in this row win over a pending interrupt.
    if (row % kRowsPerPoll == 0) VK_TRY(poll(interrupt_poll));
  }
  return Status();
}

}  // namespace vellumkite::detail
