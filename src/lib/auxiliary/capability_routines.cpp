// Capability probes and format validators: they tell the R side which
// optional features this build offers. None of them reads any data.
#include "frame/argument_conversions.hpp"
#include "frame/call_frame.hpp"
#include "frame/envelope.hpp"
#include "r_edge/r_builders.hpp"
#include "registration/routines.hpp"

namespace {

using namespace vellumkite;
using namespace vellumkite::r;

SEXP answer_unsupported(const char* routine_name, SEXP options, const char* message) {
  return call_frame(
      routine_name,
      [message](SEXP options_argument) {
        as_string_argument(options_argument);
        return make_envelope(Failure::unsupported(message));
      },
      options);
}

SEXP answer_false(const char* routine_name) {
  return call_frame(routine_name, [] { return make_logical_scalar(false); });
}

}  // namespace

#define VK_FORMAT_VALIDATOR(routine, message) \
  SEXP wrap__##routine(SEXP options) { return answer_unsupported(#routine, options, message); }
#define VK_CAPABILITY_PROBE(routine) \
  SEXP wrap__##routine() { return answer_false(#routine); }

extern "C" {
VK_FORMAT_VALIDATOR(vk_npy_input_roles, "NumPy requires an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_hdf5_v1, "HDF5 requires an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_xlsx_v1, "XLSX requires an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_geo_table_v1, "GEO tables require an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_parquet_v1, "Parquet requires an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_sparse_arff_v1, "sparse ARFF requires an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_rds_v1, "RDS requires an updated native library")
VK_FORMAT_VALIDATOR(vk_validate_rdata_v1, "RData requires an updated native library")

VK_CAPABILITY_PROBE(vk_supports_zip_members)
VK_CAPABILITY_PROBE(vk_supports_tar_members)
VK_CAPABILITY_PROBE(vk_supports_xz_artifacts)
VK_CAPABILITY_PROBE(vk_supports_sparse_label_join)
VK_CAPABILITY_PROBE(vk_supports_dense_text_splits)
VK_CAPABILITY_PROBE(vk_supports_libsvm_v2)
VK_CAPABILITY_PROBE(vk_supports_libsvm_v3)
VK_CAPABILITY_PROBE(vk_supports_delimited_v4)
VK_CAPABILITY_PROBE(vk_supports_libsvm_multilabel)
VK_CAPABILITY_PROBE(vk_supports_svmlight_ranking)
}
