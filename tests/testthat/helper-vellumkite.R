# Calls a hidden routine by its registered symbol.
native <- function(symbol, ...) {
  .Call(getNativeSymbolInfo(symbol, "vellumkite"), ...)
}

expect_envelope_failure <- function(envelope, category, message) {
  expect_identical(names(envelope), c("value", "category", "message"))
  expect_null(envelope$value)
  expect_identical(envelope$category, category)
  expect_identical(envelope$message, message)
}

expect_envelope_value <- function(envelope) {
  expect_identical(names(envelope), c("value", "category", "message"))
  expect_null(envelope$category)
  expect_null(envelope$message)
  invisible(envelope$value)
}
