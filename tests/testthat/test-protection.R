# Under gctorture R collects garbage at every allocation, so an object the
# library builds without protecting it is freed at once and shows up here.
test_that("results survive a garbage collection at every allocation", {
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  for (i in 1:3) {
    envelope <- vk_validate_parquet_v1("{}")
    wrappers <- .Call(getNativeSymbolInfo("wrap__make_vellumkite_wrappers", "vellumkite"),
                      TRUE, "vellumkite")
    metadata <- .Call(getNativeSymbolInfo("wrap__get_vellumkite_metadata", "vellumkite"))
    probe <- vk_supports_zip_members()
    refused <- tryCatch(vk_decode(1, "a", "none", NULL, TRUE), error = conditionMessage)
    faulted <- tryCatch(vk_decode("x", factor(NA), "none", NULL, TRUE), error = conditionMessage)
  }
  gctorture(FALSE)
  expect_identical(envelope$message, "Parquet requires an updated native library")
  expect_identical(envelope$category, "unsupported-decoder")
  expect_match(wrappers, "vk_decode <- function", fixed = TRUE)
  expect_length(metadata$functions, 25)
  expect_false(probe)
  expect_identical(refused, "Expected Strings got 1")
  expect_identical(faulted, "the factor integer has an invalid value in it")
})
