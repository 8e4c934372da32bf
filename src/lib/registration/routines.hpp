// The .Call entry points, one per row of the routine table.
#pragma once

#include "r_edge/r_api.hpp"

extern "C" {
SEXP wrap__vk_decode(SEXP decoder, SEXP paths, SEXP compressions, SEXP options, SEXP hash);
SEXP wrap__vk_npy_input_roles(SEXP options);
SEXP wrap__vk_validate_hdf5_v1(SEXP options);
SEXP wrap__vk_validate_xlsx_v1(SEXP options);
SEXP wrap__vk_validate_geo_table_v1(SEXP options);
SEXP wrap__vk_validate_parquet_v1(SEXP options);
SEXP wrap__vk_validate_sparse_arff_v1(SEXP options);
SEXP wrap__vk_validate_rds_v1(SEXP options);
SEXP wrap__vk_validate_rdata_v1(SEXP options);
SEXP wrap__vk_supports_zip_members();
SEXP wrap__vk_supports_tar_members();
SEXP wrap__vk_supports_xz_artifacts();
SEXP wrap__vk_supports_sparse_label_join();
SEXP wrap__vk_supports_dense_text_splits();
SEXP wrap__vk_supports_libsvm_v2();
SEXP wrap__vk_supports_libsvm_v3();
SEXP wrap__vk_supports_delimited_v4();
SEXP wrap__vk_supports_libsvm_multilabel();
SEXP wrap__vk_supports_svmlight_ranking();
SEXP wrap__vk_canonical(SEXP components, SEXP hash);
SEXP wrap__vk_http_gzip(SEXP bytes);
SEXP wrap__vk_parse_binary64(SEXP value);
SEXP wrap__vk_store_file_status(SEXP path);
SEXP wrap__get_vellumkite_metadata();
SEXP wrap__make_vellumkite_wrappers(SEXP use_symbols, SEXP package_name);
}
