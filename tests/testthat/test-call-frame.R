decode_with <- function(decoder = "delimited-text", paths = character(),
                        compressions = character(), options = list(), hash = FALSE) {
  vk_decode(decoder, paths, compressions, options, hash)
}

test_that("argument shapes are refused with the fixed messages", {
  cases <- list(
    list(quote(decode_with(decoder = 1)), "Expected Strings got "),
    list(quote(decode_with(decoder = NA_character_)), "Must not be NA."),
    list(quote(decode_with(decoder = NA)), "Must not be NA."),
    list(quote(decode_with(decoder = character())), "Expected non zero length"),
    list(quote(decode_with(decoder = c("a", "b"))), "Expected Scalar, got "),
    list(quote(decode_with(decoder = list("a"))), "Expected Strings got "),
    list(quote(decode_with(paths = 1)), "Expected Strings got "),
    list(quote(decode_with(paths = c("a", NA))), "Must not be NA."),
    list(quote(decode_with(compressions = list())), "Expected Strings got "),
    list(quote(decode_with(options = "a")), "Expected List got "),
    list(quote(decode_with(hash = NA)), "Must not be NA."),
    list(quote(decode_with(hash = 1L)), "Expected Logicals got "),
    list(quote(decode_with(hash = logical())), "Expected non zero length"),
    list(quote(decode_with(hash = c(TRUE, FALSE))), "Expected Scalar, got "),
    list(quote(decode_with(hash = NA_integer_)), "Must not be NA."),
    list(quote(vk_http_gzip("abc")), "Expected Raw got "),
    list(quote(vk_npy_input_roles(NA_character_)), "Must not be NA."),
    list(quote(vk_npy_input_roles(c("a", "b"))), "Expected Scalar, got ")
  )
  for (case in cases) {
    message <- tryCatch({ eval(case[[1]]); NA_character_ },
                        error = function(e) conditionMessage(e))
    expect_true(startsWith(message, case[[2]]), label = deparse(case[[1]]))
    if (!endsWith(case[[2]], " ")) expect_identical(message, case[[2]])
  }
})

test_that("the offending value follows the message", {
  expect_error(decode_with(hash = 1L), "Expected Logicals got 1L", fixed = TRUE)
  expect_error(decode_with(options = "a"), 'Expected List got "a"', fixed = TRUE)
  expect_error(decode_with(decoder = 2.5), "Expected Strings got 2.5", fixed = TRUE)
})

test_that("arguments are converted in table order", {
  expect_error(vk_decode(1, 1, 1, 1, 1), "Expected Strings got 1", fixed = TRUE)
  expect_error(vk_decode("x", c("a", NA), 1, 1, 1), "Must not be NA.", fixed = TRUE)
  expect_error(vk_decode("x", "a", 1, 1, 1), "Expected Strings got 1", fixed = TRUE)
  expect_error(vk_decode("x", "a", "none", 1, 1), "Expected List got 1", fixed = TRUE)
  expect_error(vk_decode("x", "a", "none", NULL, 1), "Expected Logicals got 1", fixed = TRUE)
})

test_that("a symbol is read as its name and a factor as its labels", {
  expect_identical(vk_npy_input_roles(as.name("roles"))$category, "unsupported-decoder")
  expect_error(decode_with(paths = factor(c("b", "a", NA))),
               "the factor integer has an invalid value in it", fixed = TRUE)
})

test_that("a percent sign in a message reaches R unchanged", {
  expect_error(vk_http_gzip("%s%d%n"), 'Expected Raw got "%s%d%n"', fixed = TRUE)
})

test_that("the fault report goes to standard error only when switched on", {
  rscript <- file.path(R.home("bin"), "Rscript")
  script <- tempfile(fileext = ".R")
  writeLines(c(
    "library(vellumkite)",
    "msg <- tryCatch(vk_decode('x', factor(NA), character(), NULL, FALSE),",
    "  error = function(e) conditionMessage(e))",
    "cat('message:', msg, '\\n')"
  ), script)
  run <- function(switch_value) {
    env <- c(paste0("R_LIBS=", paste(.libPaths(), collapse = ":")),
             paste0("VELLUMKITE_FAULT_REPORT=", shQuote(switch_value)))
    err <- tempfile()
    out <- system2(rscript, c("--vanilla", shQuote(script)), stdout = TRUE, stderr = err, env = env)
    list(out = out, err = readLines(err))
  }
  # "1" or "true" in any letter case switches the report on; nothing else does.
  for (switch_value in c("1", "true", "TRUE", "True", "0", "yes", "", " 1")) {
    loud <- switch_value %in% c("1", "true", "TRUE", "True")
    run_result <- run(switch_value)
    expect_match(run_result$out, "message: the factor integer has an invalid value in it",
                 fixed = TRUE)
    reported <- grepl(paste0("^vellumkite internal fault: the factor integer has an invalid ",
                             "value in it \\(at .+argument_conversions\\.cpp:[0-9]+\\)$"),
                      run_result$err)
    expect_identical(any(reported), loud, label = paste0("switch '", switch_value, "'"))
  }
})

test_that("NULL counts as an empty list and a failure comes back as an envelope", {
  expect_envelope_failure(decode_with(options = NULL), "decoded-integrity",
                          "invalid artifact inputs")
})

test_that("factor paths and compressions are read as their labels", {
  path <- write_artifact("x,y\n1,a\n")
  value <- expect_envelope_value(
    vk_decode("delimited-text", factor(path), factor("none"), csv_recipe(), FALSE))
  expect_identical(value$components[[2]]$values, "a")
})
