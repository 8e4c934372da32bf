# The package tests that cover every decoder, the component conversions and
# the call frame, run once under valgrind memcheck by `make test-valgrind`.
library(testthat)
library(vellumkite)
files <- c("test-decode-request.R", "test-libsvm.R", "test-hif.R", "test-graph-tables.R",
           "test-components.R", "test-http-gzip.R", "test-call-frame.R")
for (file in files) {
  test_file(file.path("testthat", file), package = "vellumkite", load_package = "installed",
            reporter = "summary")
}
source(file.path("..", "scripts", "gctorture_routines.R"), echo = FALSE)
