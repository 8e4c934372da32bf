// vk_decode: checks the inputs, picks the decoder's request entry by name and
// artifact count, runs it, digests the components when asked, and converts
// them to R. Every failure travels back inside the envelope.
#include <optional>
#include <string_view>

#include "components/component_to_r.hpp"
#include "components/frame_columns.hpp"
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "frame/envelope.hpp"
#include "r_edge/interrupts.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routines.hpp"
#include "requests/decoder_entries.hpp"
#include "vellumkite/canonical_encoding.hpp"

namespace vellumkite::r {

namespace {

struct DispatchRow {
  std::string_view decoder;
  std::size_t min_paths;
  std::size_t max_paths;  // paths beyond those the entry uses are ignored
  DecodedComponents (*run)(const DecodeInputs&);
};

constexpr std::size_t kAnyCount = static_cast<std::size_t>(-1);

constexpr DispatchRow kDispatchTable[] = {
    {"delimited-text", 1, kAnyCount, run_delimited_text_entry},
    {"delimited-text-v3", 1, kAnyCount, run_delimited_text_v3_entry},
    {"libsvm", 1, kAnyCount, run_libsvm_entry},
    {"libsvm-split", 2, 2, run_libsvm_split_entry},
    {"hif", 1, 1, run_hif_entry},
    {"graph-tables", 2, 2, run_graph_tables_entry},
};

Result<RObject> run_request(const std::string& decoder, const std::vector<std::string>& paths,
                            const std::vector<std::string>& compressions, SEXP options, bool hash) {
  if (paths.empty() || paths.size() != compressions.size()) {
    return Failure::integrity("invalid artifact inputs");
  }
  const DispatchRow* row = nullptr;
  for (const DispatchRow& candidate : kDispatchTable) {
    if (candidate.decoder == decoder && paths.size() >= candidate.min_paths &&
        paths.size() <= candidate.max_paths) {
      row = &candidate;
    }
  }
  if (row == nullptr) return Failure::unsupported("unsupported decoder or inputs");

  // The R face asks for the columns of its data frame in place of the
  // components (frame_columns.hpp) by an attribute of the recipe, which
  // leaves the recipe's keys the format's own.
  SEXP frame_request =
      safe_r_call([&] { return Rf_getAttrib(options, Rf_install("vellumkite_frame")); });
  std::optional<FrameRequest> frame;
  if (frame_request != R_NilValue) frame = read_frame_request(frame_request);

  VK_ASSIGN_OR_RETURN(std::vector<LogicalComponent> components,
                      row->run(DecodeInputs{paths, compressions, options}));
  // The digest is taken before anything is converted to R.
  RObject digest;
  if (hash) {
    VK_ASSIGN_OR_RETURN(std::string hex, canonical_digest(components, r_interrupt_poll()));
    digest = make_character_scalar(hex);
  }
  RObject converted;
  if (frame) {
    VK_ASSIGN_OR_RETURN(converted, frame_columns_to_r(std::move(components), *frame));
  } else {
    VK_ASSIGN_OR_RETURN(converted, components_to_r(std::move(components)));
  }
  // The conversion stops at an interrupt it finds; one that came after its
  // last look still discards the result.
  if (take_pending_interrupt()) return Failure::interrupted();
  return make_named_list({std::move(converted), std::move(digest)},
                         {frame ? "frame" : "components", "canonical_digest"});
}

}  // namespace
}  // namespace vellumkite::r

using namespace vellumkite;
using namespace vellumkite::r;

extern "C" SEXP wrap__vk_decode(SEXP decoder, SEXP paths, SEXP compressions, SEXP options,
                                SEXP hash) {
  return call_frame(
      "vk_decode",
      [](SEXP decoder_argument, SEXP paths_argument, SEXP compressions_argument,
         SEXP options_argument, SEXP hash_argument) {
        std::string decoder_name = as_string_argument(decoder_argument);
        std::vector<std::string> path_list = as_strings_argument(paths_argument);
        std::vector<std::string> compression_list = as_strings_argument(compressions_argument);
        SEXP option_list = as_list_argument(options_argument);
        bool digest = as_flag_argument(hash_argument);
        return make_envelope(
            run_request(decoder_name, path_list, compression_list, option_list, digest));
      },
      decoder, paths, compressions, options, hash);
}
