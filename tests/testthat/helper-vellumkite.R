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

write_artifact <- function(text, compression = "none") {
  path <- tempfile(fileext = ".csv")
  con <- switch(compression, none = file(path, "wb"), gzip = gzfile(path, "wb"),
                bzip2 = bzfile(path, "wb"))
  writeBin(if (is.raw(text)) text else charToRaw(text), con)
  close(con)
  path
}

column <- function(name, type) list(name = name, type = type)

csv_recipe <- function(columns = list(column("x", "int64"), column("y", "string")),
                       delimiter = ",", missing_values = NULL) {
  list(columns = columns, delimiter = delimiter, missing_values = missing_values)
}

# Decodes `text` with the recipe; returns the envelope.
decode_text <- function(text, options = csv_recipe(), decoder = "delimited-text",
                        compression = "none", hash = FALSE) {
  vk_decode(decoder, write_artifact(text, compression), compression, options, hash)
}

# A component list as the library builds it.
component_list <- function(name, logical_type, values, valid = rep(TRUE, length(values)),
                           kind = "vector", ...) {
  shape <- list(...)
  body <- c(list(name = name, kind = kind, logical_type = logical_type), shape,
            list(values = values))
  if (kind != "sparse_matrix") body$valid <- valid
  structure(body, class = "vellumkite_logical_component")
}

# A frame from vk_read_delim() without the attributes that record how it was
# read, for comparing with other readers' frames.
without_read_attributes <- function(frame) {
  attr(frame, "vellumkite_types") <- NULL
  attr(frame, "vellumkite_bool_values") <- NULL
  frame
}
