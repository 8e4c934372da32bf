# A file that a writer appends to or cuts while it is decoded must not pass
# for a whole one (fewer rows, a cut last value). A child process changes
# the file every few milliseconds until the decode is done, so that every
# decode long enough to span two changes sees one, however loaded the
# machine is.
test_that("a file grown or cut while it is decoded fails as changed", {
  skip_on_cran()
  rows <- 1e6
  writer_steps <- list(
    grown = "cat('1234567890\\n', file = path, append = TRUE)",
    cut = c("connection <- file(path, 'r+b')",
            "seek(connection, file.size(path) - 7, rw = 'write')",
            "truncate(connection)",
            "close(connection)")
  )
  recipe <- csv_recipe(list(column("x", "int64")))
  for (change in names(writer_steps)) {
    path <- tempfile(fileext = ".csv")
    writeLines(c("x", rep("1234567890", rows)), path)
    done <- tempfile()
    script <- tempfile(fileext = ".R")
    writeLines(c(
      sprintf("path <- %s; done <- %s", deparse(path), deparse(done)),
      "deadline <- Sys.time() + 60",
      "while (!file.exists(done) && Sys.time() < deadline) {",
      writer_steps[[change]],
      "  Sys.sleep(0.005)",
      "}"
    ), script)
    size <- file.size(path)
    system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
            stdout = FALSE, stderr = FALSE, wait = FALSE)
    # The writer is at work before the decode opens the file.
    deadline <- Sys.time() + 60
    while (file.size(path) == size && Sys.time() < deadline) Sys.sleep(0.005)
    envelope <- vk_decode("delimited-text", path, "none", recipe, FALSE)
    writeLines("done", done)
    expect_envelope_failure(envelope, "decode", "artifact changed while it was read")
  }
})
