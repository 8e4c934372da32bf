#include "registration/routine_table.hpp"

#include "registration/routines.hpp"

namespace vellumkite::r {

namespace {

// Through void(*)(void), the generic function pointer type that may be cast
// to and from any other without a warning.
template <typename Fn>
DL_FUNC as_dl_func(Fn* function) {
  return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)(void)>(function));
}

RoutineDescriptor plain(const char* r_name, const char* symbol,
                        std::vector<RoutineArgument> arguments, const char* return_type,
                        DL_FUNC function) {
  return {r_name, symbol, std::move(arguments), return_type, "", false, function};
}

// Build tooling only: documented, and without a generated R wrapper.
RoutineDescriptor tooling(RoutineDescriptor routine, const char* documentation) {
  routine.hidden = true;
  routine.documentation = documentation;
  return routine;
}

}  // namespace

// One row: the R name, its registered symbol wrap__<name> and the function.
#define VK_ROUTINE(name, arguments, return_type) \
  plain(#name, "wrap__" #name, arguments, return_type, as_dl_func(wrap__##name))

std::vector<RoutineDescriptor> build_routine_table() {
  using Arguments = std::vector<RoutineArgument>;
  const Arguments none;
  const Arguments options_string = {{"options", "string"}};
  const Arguments decode_arguments = {{"decoder", "string"},
                                      {"paths", "strings"},
                                      {"compressions", "strings"},
                                      {"options", "list"},
                                      {"hash", "flag"}};
  std::vector<RoutineDescriptor> table = {
      VK_ROUTINE(vk_decode, decode_arguments, "envelope"),
      VK_ROUTINE(vk_npy_input_roles, options_string, "envelope"),
      VK_ROUTINE(vk_validate_hdf5_v1, options_string, "envelope"),
      VK_ROUTINE(vk_validate_xlsx_v1, options_string, "envelope"),
      VK_ROUTINE(vk_validate_geo_table_v1, options_string, "envelope"),
      VK_ROUTINE(vk_validate_parquet_v1, options_string, "envelope"),
      VK_ROUTINE(vk_validate_sparse_arff_v1, options_string, "envelope"),
      VK_ROUTINE(vk_validate_rds_v1, options_string, "envelope"),
      VK_ROUTINE(vk_validate_rdata_v1, options_string, "envelope"),
      VK_ROUTINE(vk_supports_zip_members, none, "flag"),
      VK_ROUTINE(vk_supports_tar_members, none, "flag"),
      VK_ROUTINE(vk_supports_xz_artifacts, none, "flag"),
      VK_ROUTINE(vk_supports_sparse_label_join, none, "flag"),
      VK_ROUTINE(vk_supports_dense_text_splits, none, "flag"),
      VK_ROUTINE(vk_supports_libsvm_v2, none, "flag"),
      VK_ROUTINE(vk_supports_libsvm_v3, none, "flag"),
      VK_ROUTINE(vk_supports_delimited_v4, none, "flag"),
      VK_ROUTINE(vk_supports_libsvm_multilabel, none, "flag"),
      VK_ROUTINE(vk_supports_svmlight_ranking, none, "flag"),
      VK_ROUTINE(vk_canonical, (Arguments{{"components", "list"}, {"hash", "flag"}}), "envelope"),
      VK_ROUTINE(vk_http_gzip, (Arguments{{"bytes", "raw"}}), "envelope"),
      VK_ROUTINE(vk_parse_binary64, (Arguments{{"value", "string"}}), "envelope"),
      VK_ROUTINE(vk_store_file_status, (Arguments{{"path", "string"}}), "string"),
      tooling(VK_ROUTINE(get_vellumkite_metadata, none, "list"), "Metadata access function."),
      tooling(
          VK_ROUTINE(make_vellumkite_wrappers,
                     (Arguments{{"use_symbols", "flag"}, {"package_name", "string"}}), "string"),
          "Wrapper generator."),
  };
  return table;
}

}  // namespace vellumkite::r
