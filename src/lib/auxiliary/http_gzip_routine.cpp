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
        Result<std::vector<std::uint8_t>> inflated =
            inflate_http_gzip_body(RAW(body), static_cast<std::size_t>(XLENGTH(body)));
        if (!inflated.ok()) return make_envelope(inflated.failure());
        return make_envelope(make_raw(inflated->data(), inflated->size()));
      },
      bytes);
}
