// The 25 .Call routines in registration order: the one list from which
// routines.hpp declares the entry points, routine_table.cpp builds the table
// (registration, metadata, generated R wrappers) and capability_routines.cpp
// defines the probes and validators.
//
// A user passes three macros for the three kinds of row:
//   ROUTINE(name, arguments, return_type, hidden, documentation)
//   VALIDATOR(name, message)   one "options" string; the envelope of its failure
//   PROBE(name)                no arguments; FALSE
// `arguments` is a parenthesised list of VK_ARGUMENT(name, type), with type
// one of string, strings, list, flag or raw, which the user defines too.
#pragma once

// clang-format off
#define VK_ROUTINE_LIST(ROUTINE, VALIDATOR, PROBE)                                           \
  ROUTINE(vk_decode,                                                                         \
          (VK_ARGUMENT(decoder, string), VK_ARGUMENT(paths, strings),                        \
           VK_ARGUMENT(compressions, strings), VK_ARGUMENT(options, list),                   \
           VK_ARGUMENT(hash, flag)),                                                         \
          envelope, false, "")                                                               \
  VALIDATOR(vk_npy_input_roles, "NumPy requires an updated native library")                  \
  VALIDATOR(vk_validate_hdf5_v1, "HDF5 requires an updated native library")                  \
  VALIDATOR(vk_validate_xlsx_v1, "XLSX requires an updated native library")                  \
  VALIDATOR(vk_validate_geo_table_v1, "GEO tables require an updated native library")        \
  VALIDATOR(vk_validate_parquet_v1, "Parquet requires an updated native library")            \
  VALIDATOR(vk_validate_sparse_arff_v1, "sparse ARFF requires an updated native library")    \
  VALIDATOR(vk_validate_rds_v1, "RDS requires an updated native library")                    \
  VALIDATOR(vk_validate_rdata_v1, "RData requires an updated native library")                \
  PROBE(vk_supports_zip_members)                                                             \
  PROBE(vk_supports_tar_members)                                                             \
  PROBE(vk_supports_xz_artifacts)                                                            \
  PROBE(vk_supports_sparse_label_join)                                                       \
  PROBE(vk_supports_dense_text_splits)                                                       \
  PROBE(vk_supports_libsvm_v2)                                                               \
  PROBE(vk_supports_libsvm_v3)                                                               \
  PROBE(vk_supports_delimited_v4)                                                            \
  PROBE(vk_supports_libsvm_multilabel)                                                       \
  PROBE(vk_supports_svmlight_ranking)                                                        \
  ROUTINE(vk_canonical, (VK_ARGUMENT(components, list), VK_ARGUMENT(hash, flag)),            \
          envelope, false, "")                                                               \
  ROUTINE(vk_http_gzip, (VK_ARGUMENT(bytes, raw)), envelope, false, "")                      \
  ROUTINE(vk_parse_binary64, (VK_ARGUMENT(value, string)), envelope, false, "")              \
  ROUTINE(vk_store_file_status, (VK_ARGUMENT(path, string)), string, false, "")              \
  /* Build tooling only: documented, and without a generated R wrapper. */                   \
  ROUTINE(get_vellumkite_metadata, (), list, true, "Metadata access function.")              \
  ROUTINE(make_vellumkite_wrappers,                                                          \
          (VK_ARGUMENT(use_symbols, flag), VK_ARGUMENT(package_name, string)),               \
          string, true, "Wrapper generator.")
// clang-format on

// Removes the parentheses around an argument list.
#define VK_ROUTINE_ARGUMENTS(...) __VA_ARGS__

// A validator's and a probe's row as a routine row.
#define VK_VALIDATOR_AS_ROUTINE(ROUTINE, name) \
  ROUTINE(name, (VK_ARGUMENT(options, string)), envelope, false, "")
#define VK_PROBE_AS_ROUTINE(ROUTINE, name) ROUTINE(name, (), flag, false, "")
