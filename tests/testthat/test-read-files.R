# vk_read_delim() of several files: one frame, rows in the files' order,
# each file read as one is, and the first failing file named with its place.

files_of <- function(count, rows = 50) {
  dir <- tempfile("files-")
  dir.create(dir)
  vapply(seq_len(count), function(i) {
    path <- file.path(dir, sprintf("part-%02d.csv", i))
    writeLines(c("n,label,ok,kind", sprintf("%d,row %d,%s,%s", i * 1000 + seq_len(rows),
                                            seq_len(rows), c("TRUE", "FALSE"),
                                            c("b", "a", "c")[i %% 3 + 1])), path)
    path
  }, "")
}

types <- c(n = "integer", label = "string", ok = "logical", kind = "factor")

one_by_one <- function(paths) {
  frames <- lapply(paths, vk_read_delim, columns = types)
  bound <- do.call(rbind, lapply(frames, function(frame) {
    attributes(frame)[c("vellumkite_types", "vellumkite_bool_values")] <- NULL
    frame
  }))
  bound$kind <- factor(as.character(bound$kind), levels = c("a", "b", "c"))
  bound
}

test_that("several files read as one frame, in their order, each row naming its file", {
  paths <- files_of(4)
  frame <- vk_read_delim(paths, types, id = "file")
  expect_identical(frame$file, rep(paths, each = 50))
  expect_identical(without_read_attributes(frame[-1]), one_by_one(paths))
  expect_identical(attr(frame, "vellumkite_types"), c(n = "integer", label = "string",
                                                      ok = "bool", kind = "factor"))
  # The first file to fail fails the call, with its own place and name.
  writeLines(c("n,label,ok,kind", "1,x,TRUE"), paths[3])
  writeLines(c("n,label"), paths[4])
  failure <- expect_error(vk_read_delim(paths, types), class = "vellumkite_decode_error")
  expect_identical(failure$path, paths[3])
  expect_identical(c(failure$record, failure$row), c(2, 1))
  expect_error(vk_read_delim(paths[1], types, id = "file"), "several files")
})

test_that("a multisession plan reads the files as this process does", {
  skip_on_cran()
  skip_if_not_installed("future.apply")
  paths <- files_of(20)
  sequential <- vk_read_delim(paths, types, id = "file")
  old <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old), add = TRUE)
  expect_identical(vk_read_delim(paths, types, id = "file"), sequential)
})

test_that("workers load the package from where the session loaded it", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not_installed("future.apply")
  paths <- files_of(3)
  library_path <- dirname(getNamespaceInfo("vellumkite", "path"))
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(
    sprintf("library(vellumkite, lib.loc = %s)", deparse(library_path)),
    "future::plan(future::multisession, workers = 2)",
    sprintf("frame <- vk_read_delim(%s, %s)", paste(deparse(paths), collapse = ""),
            paste(deparse(types), collapse = "")),
    "cat(nrow(frame), sum(frame$n), fill = TRUE)"
  ), script)
  # The children get no library path that holds the package.
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE, env = c("R_LIBS=", "R_LIBS_USER=/nonexistent"))
  expect_identical(out, sprintf("150 %d", sum(rep(1:3 * 1000, each = 50) + 1:50)))
})
