# Failures raised by the R functions: one condition class per category, the
# library's message with the artifact's name, the path, and tryCatch by class.

condition_classes <- function(category) {
  c(sprintf("vellumkite_%s_error", gsub("-", "_", category)), "vellumkite_error", "error",
    "condition")
}

test_that("each category of failure is raised with its class, message and path", {
  path <- write_artifact("x\nq\n")
  missing <- file.path(tempdir(), "no-such-file.csv")
  cases <- list(
    list(category = "decode", path = path, call = quote(vk_read_delim(path, c(x = "int64"))),
         envelope = quote(vk_decode("delimited-text", path, "none",
                                    csv_recipe(list(column("x", "int64"))), FALSE))),
    list(category = "cache", path = missing,
         call = quote(vk_read_delim(missing, c(x = "int64"))),
         envelope = quote(vk_decode("delimited-text", missing, "none", list(), FALSE))),
    list(category = "decoded-integrity", path = path,
         call = quote(vk_read_delim(path, c(x = "int64"), missing_values = 1)),
         envelope = quote(vk_decode("delimited-text", path, "none",
                                    csv_recipe(list(column("x", "int64")), missing_values = 1),
                                    FALSE))),
    list(category = "unsupported-decoder", path = path,
         call = quote(vk_read_delim(path, c(x = "int64"), delimiter = "|")),
         envelope = quote(vk_decode("delimited-text", path, "none",
                                    csv_recipe(list(column("x", "int64")), "|"), FALSE)))
  )
  for (case in cases) {
    envelope <- eval(case$envelope)
    expect_identical(envelope$category, case$category)
    failure <- tryCatch(eval(case$call), vellumkite_error = function(condition) condition)
    expect_identical(class(failure), condition_classes(case$category), info = case$category)
    expect_identical(failure$category, case$category)
    # The library's message, then the artifact it is about, then the remedy.
    expect_identical(failure$library_message, envelope$message)
    expect_identical(conditionMessage(failure), paste0(
      sprintf("%s, in file '%s'", envelope$message, case$path),
      if (!is.null(failure$remedy)) paste0(": ", failure$remedy)))
    expect_identical(failure$path, case$path)
    expect_identical(failure$call[[1]], as.name("vk_read_delim"))
    # tryCatch(..., vellumkite_<category>_error = handler) catches it.
    handled <- call("tryCatch", case$call)
    handled[[condition_classes(case$category)[1]]] <- function(condition) "own"
    handled <- eval(handled)
    expect_identical(handled, "own")
  }
})

test_that("vk_value passes a value through and raises any category as a condition", {
  expect_identical(vk_value(list(value = 1:3, category = NULL, message = NULL)), 1:3)
  for (category in c("interrupted", "decode", "cache")) {
    envelope <- list(value = NULL, category = category, message = "it failed: 'x'")
    failure <- expect_error(vk_value(envelope, path = c("a", "b")),
                            class = condition_classes(category)[1])
    expect_identical(class(failure), condition_classes(category))
    expect_identical(conditionMessage(failure), "it failed: 'x'")
    expect_identical(failure$path, c("a", "b"))
  }
  expect_error(vk_value(list(1)), "expected an envelope")
})
