// Reads an artifact as one strict JSON document (RFC 8259) into its value
// tree. The parser keeps its own stack of open containers, so no input can
// exhaust the C++ stack however deep it nests.
#pragma once

#include <cstddef>

#include "json/json_tree_builder.hpp"
#include "json/json_value.hpp"
#include "vellumkite/artifact_stream.hpp"
#include "vellumkite/result.hpp"

namespace vellumkite {

/// Arrays and objects nest at most this deep, the document's own value
/// counting as the first level.
inline constexpr std::size_t kJsonDepthLimit = 127;

/// The document's value, read through the stream's buffer up to its end. A
/// syntax fault fails (category kDecode) as its description + " at line " + L
/// + " column " + C, where C counts the bytes of line L read so far, the
/// faulty byte included; a failure of the stream itself comes back as the
/// stream gave it. The stream is released in every case.
Result<JsonDocument> read_json_document(ArtifactStream stream);

}  // namespace vellumkite
