// Decodes LIBSVM feature files (a label, then index:value pairs, per line)
// into a sparse feature matrix and a label vector, alone or as a
// training/test pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/component.hpp"
#include "vellumkite/interrupt.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

struct LibsvmRecipe {
  /// The name of the label component: nonempty, and not "features".
  std::string target_name;
  /// Columns of the feature matrix, 1 to 2^53 - 1; the 0 it starts with is rejected.
  std::uint64_t feature_count = 0;
  /// kFloat64 or kInt64; the check rejects the other types.
  LogicalType label_type = LogicalType::kFloat64;
};

/// The components "features" (compressed sparse rows) and the target, or the
/// first failure. Polls at entry, every 1024 records and at the end. The
/// stream is released in every case.
Result<std::vector<LogicalComponent>> decode_libsvm(ArtifactStream stream,
                                                    const LibsvmRecipe& recipe,
                                                    const InterruptPoll& interrupt_poll);

/// Both artifacts with one recipe: the training components prefixed "train_",
/// then the test ones prefixed "test_". The test stream is not read when the
/// training one fails; both are released in every case.
Result<std::vector<LogicalComponent>> decode_libsvm_split(ArtifactStream train, ArtifactStream test,
                                                          const LibsvmRecipe& recipe,
                                                          const InterruptPoll& interrupt_poll);

}  // namespace vellumkite
