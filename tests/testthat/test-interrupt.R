# SIGINT is what the interrupt key sends. A child R process decodes a large
# artifact over and over while the parent keeps signalling it; the first
# interrupt that lands inside the library must come back as an envelope.
test_that("an interrupt during a decode returns the interrupted envelope", {
  skip_on_os("windows")
  path <- tempfile(fileext = ".csv")
  writeLines(c("x", rep("12345", 2e6)), path)
  pid_file <- tempfile()
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(vellumkite)",
    sprintf("path <- %s", deparse(path)),
    "recipe <- list(columns = list(list(name = 'x', type = 'int64')), delimiter = ',',",
    "               missing_values = NULL)",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(pid_file)),
    "for (i in 1:500) {",
    "  r <- tryCatch(vk_decode('delimited-text', path, 'none', recipe, FALSE),",
    "                interrupt = function(e) NULL)",
    "  if (!is.null(r) && !is.null(r$category)) {",
    "    cat('envelope:', is.null(r$value), r$category, r$message, '\\n')",
    "    break",
    "  }",
    "}"
  ), script)
  out <- tempfile()
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = out, stderr = FALSE, env = env, wait = FALSE)
  deadline <- Sys.time() + 60
  while (!file.exists(pid_file) && Sys.time() < deadline) Sys.sleep(0.05)
  pid <- as.integer(readLines(pid_file))
  while (Sys.time() < deadline) {
    Sys.sleep(0.2)
    if (!tools::pskill(pid, tools::SIGINT)) break
  }
  expect_identical(readLines(out), "envelope: TRUE interrupted interrupted ")
})
