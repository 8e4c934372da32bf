// vk_canonical: the canonical bytes, or their digest, of components handed
// in from R.
#include "components/component_from_r.hpp"
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "frame/envelope.hpp"
#include "r_edge/interrupts.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routines.hpp"
#include "vellumkite/canonical_encoding.hpp"

using namespace vellumkite;
using namespace vellumkite::r;

namespace {

Result<RObject> canonical_value(SEXP list, bool hash) {
  VK_ASSIGN_OR_RETURN(std::vector<LogicalComponent> components, components_from_r(list));
  RObject value;
  if (hash) {
    VK_ASSIGN_OR_RETURN(std::string digest, canonical_digest(components, r_interrupt_poll()));
    value = make_character_scalar(digest);
  } else {
    VK_ASSIGN_OR_RETURN(std::vector<std::uint8_t> bytes,
                        encode_canonical(components, r_interrupt_poll()));
    value = make_raw(bytes.data(), bytes.size());
  }
  // An interrupt that came after the encoder's last poll still ends the call.
  if (take_pending_interrupt()) return Failure::interrupted();
  return value;
}

}  // namespace

extern "C" SEXP wrap__vk_canonical(SEXP components, SEXP hash) {
  return call_frame(
      "vk_canonical",
      [](SEXP components_argument, SEXP hash_argument) {
        SEXP list = as_list_argument(components_argument);
        bool digest = as_flag_argument(hash_argument);
        return make_envelope(canonical_value(list, digest));
      },
      components, hash);
}
