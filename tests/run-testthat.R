# Runs the package's testthat suite against the installed package and ends
# with one summary line; the exit status is non-zero when anything failed.
library(testthat)
library(vellumkite)

results <- as.data.frame(test_dir("tests/testthat", package = "vellumkite",
                                  load_package = "installed", reporter = "summary",
                                  stop_on_failure = FALSE))
failed <- sum(results$failed) + sum(results$error)
passed <- sum(results$nb) - sum(results$failed)
cat(sprintf("\ntestthat: %d passed, %d failed, %d skipped\n", passed, failed, sum(results$skipped)))
if (failed > 0) quit(status = 1)
