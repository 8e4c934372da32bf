/*
 * Builds the table that describes the native routines to R: for each one its R name, its C symbol,
 * its arguments with their types, its return type and its function pointer. Most rows go through a
 * helper that fills in the fields they share, while the last two spell out a text and a true flag.
 * Each function is cast to DL_FUNC, which drops its signature, so the compiler cannot compare a
 * row's argument list with the function; whoever changes one has to change the other.
 */
#include "routine_table.hpp"

#include "routines.hpp"

namespace vellumkite::r {

namespace {

// Through void(*)(void), the generic function pointer type that may be cast
// to and from any other without a warning.
template <typename Fn>
DL_FUNC as_dl_func(Fn* function) {
  // The result only carries the address. It has to be converted back to the function's real type
  // before a call, with as many arguments as the function takes.
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(function));
}

// Gives a row an empty text and a false flag, the two fields that the last two rows of the table
// set for themselves.
RoutineDescriptor plain(const char* r_name, const char* symbol,
                        std::vector<RoutineArgument> arguments, const char* return_type,
                        DL_FUNC function) {
  // The descriptor is filled by position, so this order must follow the order it expects.
  return {r_name, symbol, std::move(arguments), return_type, "", false, function};
}

}  // namespace

// Arguments are listed in the order the function takes them: vk_canonical gets a list, then a
// flag. An empty list stands for a routine without arguments.
std::vector<RoutineDescriptor> build_routine_table() {
  // Shared by the rows that take one options string. The helper takes its arguments by value, so
  // each row gets a copy and this list stays intact for the next.
  const std::vector<RoutineArgument> options_string = {{"options", "string"}};
  // Each row names its wrapper twice, once as text and once as the function. The two must agree,
  // or one routine's symbol would be listed with another's code.
  return {
      plain("vk_decode", "wrap__vk_decode",
            {{"decoder", "string"}, {"paths", "strings"}, {"compressions", "strings"},
             {"options", "list"}, {"hash", "flag"}},
            "envelope", as_dl_func(wrap__vk_decode)),
      plain("vk_npy_input_roles", "wrap__vk_npy_input_roles", options_string, "envelope",
            as_dl_func(wrap__vk_npy_input_roles)),
      plain("vk_validate_hdf5_v1", "wrap__vk_validate_hdf5_v1", options_string, "envelope",
            as_dl_func(wrap__vk_validate_hdf5_v1)),
      plain("vk_validate_xlsx_v1", "wrap__vk_validate_xlsx_v1", options_string, "envelope",
            as_dl_func(wrap__vk_validate_xlsx_v1)),
      plain("vk_validate_geo_table_v1", "wrap__vk_validate_geo_table_v1", options_string,
            "envelope", as_dl_func(wrap__vk_validate_geo_table_v1)),
      plain("vk_validate_parquet_v1", "wrap__vk_validate_parquet_v1", options_string,
            "envelope", as_dl_func(wrap__vk_validate_parquet_v1)),
      plain("vk_validate_sparse_arff_v1", "wrap__vk_validate_sparse_arff_v1", options_string,
            "envelope", as_dl_func(wrap__vk_validate_sparse_arff_v1)),
      plain("vk_validate_rds_v1", "wrap__vk_validate_rds_v1", options_string, "envelope",
            as_dl_func(wrap__vk_validate_rds_v1)),
      plain("vk_validate_rdata_v1", "wrap__vk_validate_rdata_v1", options_string, "envelope",
            as_dl_func(wrap__vk_validate_rdata_v1)),
      plain("vk_supports_zip_members", "wrap__vk_supports_zip_members", {}, "flag",
            as_dl_func(wrap__vk_supports_zip_members)),
      plain("vk_supports_tar_members", "wrap__vk_supports_tar_members", {}, "flag",
            as_dl_func(wrap__vk_supports_tar_members)),
      plain("vk_supports_xz_artifacts", "wrap__vk_supports_xz_artifacts", {}, "flag",
            as_dl_func(wrap__vk_supports_xz_artifacts)),
      plain("vk_supports_sparse_label_join", "wrap__vk_supports_sparse_label_join", {}, "flag",
            as_dl_func(wrap__vk_supports_sparse_label_join)),
      plain("vk_supports_dense_text_splits", "wrap__vk_supports_dense_text_splits", {}, "flag",
            as_dl_func(wrap__vk_supports_dense_text_splits)),
      plain("vk_supports_libsvm_v2", "wrap__vk_supports_libsvm_v2", {}, "flag",
            as_dl_func(wrap__vk_supports_libsvm_v2)),
      plain("vk_supports_libsvm_v3", "wrap__vk_supports_libsvm_v3", {}, "flag",
            as_dl_func(wrap__vk_supports_libsvm_v3)),
      plain("vk_supports_delimited_v4", "wrap__vk_supports_delimited_v4", {}, "flag",
            as_dl_func(wrap__vk_supports_delimited_v4)),
      plain("vk_supports_libsvm_multilabel", "wrap__vk_supports_libsvm_multilabel", {}, "flag",
            as_dl_func(wrap__vk_supports_libsvm_multilabel)),
      plain("vk_supports_svmlight_ranking", "wrap__vk_supports_svmlight_ranking", {}, "flag",
            as_dl_func(wrap__vk_supports_svmlight_ranking)),
      plain("vk_canonical", "wrap__vk_canonical", {{"components", "list"}, {"hash", "flag"}},
            "envelope", as_dl_func(wrap__vk_canonical)),
      plain("vk_http_gzip", "wrap__vk_http_gzip", {{"bytes", "raw"}}, "envelope",
            as_dl_func(wrap__vk_http_gzip)),
      plain("vk_parse_binary64", "wrap__vk_parse_binary64", {{"value", "string"}}, "envelope",
            as_dl_func(wrap__vk_parse_binary64)),
      plain("vk_store_file_status", "wrap__vk_store_file_status", {{"path", "string"}},
            "string", as_dl_func(wrap__vk_store_file_status)),
      {"get_vellumkite_metadata", "wrap__get_vellumkite_metadata", {}, "list",
       "Metadata access function.", true, as_dl_func(wrap__get_vellumkite_metadata)},
      {"make_vellumkite_wrappers", "wrap__make_vellumkite_wrappers",
       {{"use_symbols", "flag"}, {"package_name", "string"}}, "string", "Wrapper generator.",
       true, as_dl_func(wrap__make_vellumkite_wrappers)},
  };
}

}  // namespace vellumkite::r
