/*
 * Turns one decode request into an R result envelope. The decoder name and the path count select a
 * row of a constant table, the row's entry function yields the components, and these are digested
 * on request and then converted to R lists. A failure in a step ends the request as a Result, and
 * decode_request wraps either outcome.
 */
#include "decode_request.hpp"

#include <string_view>

#include "component_to_r.hpp"
#include "envelope.hpp"
#include "interrupt_poll.hpp"
#include "r_builders.hpp"
#include "request_entries.hpp"
#include "vellumkite/canonical_encoding.hpp"

namespace vellumkite::r {

namespace {

struct DispatchRow {
  std::string_view decoder;
  std::size_t min_paths;
  std::size_t max_paths;  // paths beyond those the entry uses are ignored
  DecodedComponents (*run)(const DecodeInputs&);
};

// Converting -1 to the unsigned size_t wraps to its largest value, so this upper bound holds for
// every path count.
constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

constexpr DispatchRow kDispatchTable[] = {
    {"delimited-text", 1, kAnyCount, run_delimited_text_entry},
    {"delimited-text-v3", 1, kAnyCount, run_delimited_text_v3_entry},
};

Result<RObject> run_request(const std::string& decoder, const std::vector<std::string>& paths,
                            const std::vector<std::string>& compressions, SEXP options,
                            bool hash) {
  // Two paths with one compression fail here, before the table is searched.
  if (paths.empty() || paths.size() != compressions.size()) {
    return Failure::integrity("invalid artifact inputs");
  }
  const DispatchRow* row = nullptr;
  // The loop runs on after a match, so the last matching row wins; rows that share a name
  // therefore need path ranges that do not overlap.
  for (const DispatchRow& candidate : kDispatchTable) {
    if (candidate.decoder == decoder && paths.size() >= candidate.min_paths &&
        paths.size() <= candidate.max_paths) {
      row = &candidate;
    }
  }
  if (row == nullptr) return Failure::unsupported("unsupported decoder or inputs");

  VK_ASSIGN_OR_RETURN(std::vector<LogicalComponent> components,
                      row->run(DecodeInputs{paths, compressions, options}));
  // The digest is taken before anything is converted to R.
  RObject digest;
  if (hash) {
    VK_ASSIGN_OR_RETURN(std::string hex, canonical_digest(components, r_interrupt_poll()));
    digest = make_character_scalar(hex);
  }
  // The move gives up the components, so the digest has to be computed above. Without `hash` the
  // digest stays an empty RObject, and the list still carries both names.
  VK_ASSIGN_OR_RETURN(RObject lists, components_to_r(std::move(components)));
  return make_named_list({std::move(lists), std::move(digest)},
                         {"components", "canonical_digest"});
}

}  // namespace

RObject decode_request(const std::string& decoder, const std::vector<std::string>& paths,
                       const std::vector<std::string>& compressions, SEXP options, bool hash) {
  Result<RObject> value = run_request(decoder, paths, compressions, options, hash);
  if (!value.ok()) return make_envelope(value.failure());
  return make_envelope(value.value());
}

}  // namespace vellumkite::r
