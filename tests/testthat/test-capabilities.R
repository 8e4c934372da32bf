probes <- c("vk_supports_zip_members", "vk_supports_tar_members", "vk_supports_xz_artifacts",
            "vk_supports_sparse_label_join", "vk_supports_dense_text_splits",
            "vk_supports_libsvm_v2", "vk_supports_libsvm_v3", "vk_supports_delimited_v4",
            "vk_supports_libsvm_multilabel", "vk_supports_svmlight_ranking")

validators <- c(
  vk_npy_input_roles = "NumPy requires an updated native library",
  vk_validate_hdf5_v1 = "HDF5 requires an updated native library",
  vk_validate_xlsx_v1 = "XLSX requires an updated native library",
  vk_validate_geo_table_v1 = "GEO tables require an updated native library",
  vk_validate_parquet_v1 = "Parquet requires an updated native library",
  vk_validate_sparse_arff_v1 = "sparse ARFF requires an updated native library",
  vk_validate_rds_v1 = "RDS requires an updated native library",
  vk_validate_rdata_v1 = "RData requires an updated native library"
)

test_that("every capability probe answers FALSE on every call", {
  for (probe in probes) {
    for (i in 1:3) expect_identical(getExportedValue("vellumkite", probe)(), FALSE, label = probe)
  }
})

test_that("every validator answers with its unsupported-decoder envelope", {
  for (name in names(validators)) {
    validator <- getExportedValue("vellumkite", name)
    for (options in c("{}", "", "anything")) {
      expect_envelope_failure(validator(options), "unsupported-decoder", validators[[name]])
    }
    expect_error(validator(NA_character_), "Must not be NA.", fixed = TRUE)
    expect_error(validator(c("a", "b")), "Expected Scalar, got ", fixed = TRUE)
  }
})
