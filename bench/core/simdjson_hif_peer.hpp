// The peer of the HIF decode: simdjson's DOM parse of a HIF document and the
// extraction of the columns the bench recipe asks for (int64 IDs, float64
// weights, a string "name" on nodes and hyperedges, validity flags), without
// the checks our decoder makes. Built only where CMake finds simdjson.
#pragma once

#include <cstddef>
#include <string_view>

namespace vellumkite::bench {

// simdjson reads up to this many bytes past a document's end.
std::size_t simdjson_padding();

// The number of rows extracted, or 0 when the document does not parse or
// has not the bench document's shape. `document` must be followed by
// simdjson_padding() readable bytes, so that the parser need not copy it.
std::size_t simdjson_hif_rows(std::string_view document);

}  // namespace vellumkite::bench
