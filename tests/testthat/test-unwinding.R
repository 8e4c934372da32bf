# Runs `lines` in a fresh R process with this package; returns what it printed.
run_child <- function(lines) {
  script <- tempfile(fileext = ".R")
  writeLines(c("library(vellumkite)", lines), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                           c("--vanilla", shQuote(script)),
                           stdout = TRUE, stderr = FALSE, env = env))
}

# R raises its own error from inside a protected allocation while the
# components are converted: the vector heap limit is hit after the first
# column's vectors exist. The error must reach R as an ordinary error after
# every C++ frame has been destroyed: the RObjects that held the vectors
# already made must have let go of them (the heap comes back to where it
# was), and the session must go on decoding.
test_that("an R error inside a protected call unwinds every C++ frame", {
  skip_on_os("windows")
  out <- run_child(c(
    "path <- tempfile(fileext = '.csv')",
    "writeLines(c('a,b', rep('1.5,2.5', 5e6)), path)",
    "recipe <- list(columns = list(list(name = 'a', type = 'float64'),",
    "                              list(name = 'b', type = 'float64')),",
    "               delimiter = ',', missing_values = NULL)",
    "invisible(gc()); before <- gc()[2, 'used']",
    "invisible(mem.maxVSize(100))",
    "message <- tryCatch({ vk_decode('delimited-text', path, 'none', recipe, FALSE); 'no error' },",
    "                    error = function(e) conditionMessage(e))",
    "invisible(mem.maxVSize(Inf))",
    "invisible(gc()); after <- gc()[2, 'used']",
    "cat('message:', message, '\\n')",
    "cat('held:', after - before < 1e6, '\\n')",
    "again <- vk_decode('delimited-text', path, 'none', recipe, FALSE)",
    "cat('again:', length(again$value$components[[2]]$values), '\\n')"
  ))
  expect_match(out[[1]], "^message: vector memory (exhausted|limit)")
  expect_identical(out[[2]], "held: TRUE ")
  expect_identical(out[[3]], "again: 5000000 ")
})
