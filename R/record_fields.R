# The fields of one record, split by the library. The record is decoded as
# a data row of string columns after the lines before it, so its record
# number and line checks are those of the file. The number of fields is at
# most one more than the delimiter bytes of the record, and is that when no
# quoted field holds a delimiter; smaller counts are tried only while the
# library says the count is wrong.

# `bytes` holds `skip` lines and then the record. Returns list(fields = ...)
# or list(failure = envelope), the library's failure.
record_fields <- function(bytes, delimiter, skip = 0) {
  feeds <- grepRaw(line_feed, bytes, fixed = TRUE, all = TRUE)
  start <- if (skip > 0) feeds[skip] + 1L else 1L
  found <- grepRaw(charToRaw(delimiter), bytes, offset = start, fixed = TRUE, all = TRUE)
  path <- tempfile("vellumkite-piece-")
  on.exit(unlink(path))
  writeBin(bytes, path)
  file_record_fields(path, delimiter, skip, length(found))
}

# The same for a file of `skip` lines and the record, whose record holds
# `delimiters` delimiter bytes.
file_record_fields <- function(path, delimiter, skip, delimiters) {
  count <- delimiters + 1
  columns <- lapply(seq_len(count), function(i) list(name = paste0("f", i), type = "string"))
  envelope <- NULL
  for (k in rev(seq_len(count))) {
    options <- list(columns = columns[seq_len(k)], delimiter = delimiter,
                    missing_values = NULL, header = FALSE, skip_lines = skip)
    envelope <- library_decode("delimited-text-v3", path, "none", options)
    if (is.null(envelope$category)) {
      values <- vapply(envelope$value$components, function(component) {
        if (length(component$values) >= 1) component$values[[1]] else NA_character_
      }, "")
      return(list(fields = values))
    }
    if (!is_library_message(envelope$message, "wrong_field_count")) break
  }
  list(failure = envelope)
}
