// vk_http_gzip: inflates a gzip-coded HTTP body strictly, one member only.
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "frame/envelope.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routines.hpp"
#include "vellumkite/http_gzip.hpp"

using namespace vellumkite;
using namespace vellumkite::r;

extern "C" SEXP wrap__vk_http_gzip(SEXP bytes) {
  return call_frame(
      "vk_http_gzip",
      [](SEXP bytes_argument) {
        SEXP body = as_raw_argument(bytes_argument);
        const std::uint8_t* data = RAW(body);
        const std::size_t size = static_cast<std::size_t>(XLENGTH(body));
        // The body is inflated straight into the vector R receives, sized
        // by the trailer; only a body that outgrows it is copied, once.
        const std::size_t hint = http_gzip_size_hint(data, size);
        RObject sized = allocate_vector(RAWSXP, hint);
        InflatedBody inflated(RAW(sized), hint);
        Status status = inflate_http_gzip_body(data, size, inflated);
        if (!status.ok()) return make_envelope(status.failure());
        if (inflated.size() == hint) return make_envelope(sized);
        RObject exact = allocate_vector(RAWSXP, inflated.size());
        inflated.copy_to(RAW(exact));
        return make_envelope(exact);
      },
      bytes);
}
