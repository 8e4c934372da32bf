// The well-formedness rules of a sparse matrix, checked before its record is
// written: type, compressed-row structure, then column order row by row.
#pragma once

#include "vellumkite/component.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite::detail {

/// Polls after the order check of every 1024th row (0, 1024, ...), since a
/// matrix with millions of rows may take a while.
Status check_sparse_matrix(const LogicalComponent& matrix, const InterruptPoll& interrupt_poll);

}  // namespace vellumkite::detail
