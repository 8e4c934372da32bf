# Under gctorture R collects garbage at every allocation, so an object the
# library builds without protecting it is freed at once and shows up here.
#
# Each collection marks everything the session still holds, so under a long
# test run gctorture costs ten times what it costs in a fresh process: the
# calls run in a child R, which hands back what they returned.
under_gctorture <- function(body) {
  script <- tempfile(fileext = ".R")
  result_path <- tempfile(fileext = ".rds")
  on.exit(unlink(c(script, result_path)))
  writeLines(c("library(vellumkite)",
               sprintf("source(%s)", deparse(normalizePath(test_path("helper-vellumkite.R")))),
               # Compiling the loop under gctorture would take most of the run.
               "invisible(compiler::enableJIT(0))", "gctorture(TRUE)", body, "gctorture(FALSE)",
               sprintf("saveRDS(mget(ls()), %s)", deparse(result_path))),
             script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                    stdout = FALSE, stderr = FALSE, env = env)
  expect_identical(status, 0L)
  readRDS(result_path)
}

test_that("results survive a garbage collection at every allocation", {
  result <- under_gctorture(c(
    "for (i in 1:3) {",
    "  envelope <- vk_validate_parquet_v1('{}')",
    "  wrappers <- .Call(getNativeSymbolInfo('wrap__make_vellumkite_wrappers', 'vellumkite'),",
    "                    TRUE, 'vellumkite')",
    "  metadata <- .Call(getNativeSymbolInfo('wrap__get_vellumkite_metadata', 'vellumkite'))",
    "  probe <- vk_supports_zip_members()",
    "  refused <- tryCatch(vk_decode(1, 'a', 'none', NULL, TRUE), error = conditionMessage)",
    "  faulted <- tryCatch(vk_decode('x', factor(NA), 'none', NULL, TRUE),",
    "                      error = conditionMessage)",
    "}"))
  expect_identical(result$envelope$message, "Parquet requires an updated native library")
  expect_identical(result$envelope$category, "unsupported-decoder")
  expect_match(result$wrappers, "vk_decode <- function", fixed = TRUE)
  expect_length(result$metadata$functions, 25)
  expect_false(result$probe)
  expect_identical(result$refused, "Expected Strings got 1")
  expect_identical(result$faulted, "the factor integer has an invalid value in it")
})

test_that("decoded components and canonical forms survive gctorture", {
  result <- under_gctorture(c(
    "path <- write_artifact('x,y,z,w\\n9223372036854775807,caf\\u00e9,1.5,true\\n-1,,NA,false\\n')",
    "options <- csv_recipe(columns = list(column('x', 'int64'), column('y', 'string'),",
    "                                     column('z', 'float64'), column('w', 'bool')),",
    "                      missing_values = 'NA')",
    "sparse <- list(component_list('s', 'float64', c(1.5, NaN), kind = 'sparse_matrix',",
    "                              rows = 2, columns = 3, row_offsets = c(0, 1, 2),",
    "                              column_indices = c(2, 0)))",
    "for (i in 1:2) {",
    "  decoded <- vk_decode('delimited-text', path, 'none', options, TRUE)",
    "  again <- vk_canonical(decoded$value$components, TRUE)",
    "  bytes <- vk_canonical(sparse, FALSE)",
    "  refused <- vk_decode('delimited-text', path, 'none', list(), FALSE)",
    "}"))
  components <- result$decoded$value$components
  expect_identical(components[[1]]$values, c("9223372036854775807", "-1"))
  expect_identical(components[[2]]$values, c("caf\u00e9", ""))
  expect_identical(components[[3]]$valid, c(TRUE, FALSE))
  expect_identical(components[[4]]$values, c(TRUE, FALSE))
  expect_identical(result$again$value, result$decoded$value$canonical_digest)
  expect_type(result$bytes$value, "raw")
  expect_identical(result$refused$message, "missing field 'columns'")
})
