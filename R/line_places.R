# The place of a failure in a delimited or LIBSVM artifact: the record (its
# line, counted from 1 with preamble and header) and, for a data line, the
# row. Some messages name it already ("... at record 7", "... at row 3,
# column 'x'"); for the rest the record is searched for by decoding pieces.

# What the place search needs to know of a line-based decode: the decoder
# and its options, how many head lines (preamble, header) precede the data,
# and the declared column names, which end the library's row messages.
line_layout <- function(decoder, options) {
  if (decoder == "libsvm") {
    return(list(decoder = decoder, options = options, skip_lines = 0, header = FALSE,
                head_count = 0, columns = character()))
  }
  v3 <- decoder == "delimited-text-v3"
  skip_lines <- if (v3) as.numeric(options$skip_lines) else 0
  header <- if (v3) isTRUE(options$header) else TRUE
  columns <- vapply(options$columns, function(column) as.character(column$name)[1], "")
  list(decoder = decoder, options = options, skip_lines = skip_lines, header = header,
       head_count = skip_lines + header, columns = columns)
}

# The messages that name no place although one record causes them.
unplaced_record_messages <- c(
  "unterminated quoted field", "quote inside unquoted field",
  "closing quote has a trailing suffix", "data record has the wrong number of fields",
  "R cannot represent embedded NUL in strings", "artifact has a UTF-8 byte-order mark",
  "LIBSVM records must be nonblank without leading whitespace", "invalid feature token",
  "invalid feature index", "feature index is out of range", "duplicate feature index",
  "feature indices must be strictly increasing", "stored sparse zero is invalid")
unplaced_record_prefixes <- c("invalid LIBSVM label: ", "invalid feature value: ")

names_no_place <- function(message) {
  message %in% unplaced_record_messages ||
    any(startsWith(message, unplaced_record_prefixes))
}

header_mismatch_message <- "artifact header does not match declared columns"

# The record and row a message names, or NULL: "... at record N" (a line
# check, which covers head lines too) or "... at row R, column 'c'" (a
# cell), read against the declared names so that a quote in a name or a
# token cannot be taken for the end of the message.
named_place <- function(message, layout) {
  at_record <- regmatches(message, regexec(" at record ([0-9]+)$", message))[[1]]
  if (length(at_record) == 2) {
    record <- as.numeric(at_record[2])
    row <- if (record > layout$head_count) record - layout$head_count
    return(list(record = record, row = row))
  }
  for (name in layout$columns) {
    suffix <- paste0(", column '", name, "'")
    if (!endsWith(message, suffix)) next
    stem <- substr(message, 1L, nchar(message) - nchar(suffix))
    at_row <- regmatches(stem, regexec(" at row ([0-9]+)$", stem))[[1]]
    if (length(at_row) == 2) {
      row <- as.numeric(at_row[2])
      return(list(record = layout$head_count + row, row = row))
    }
  }
  NULL
}

# Raises the decode failure `envelope` of `artifact` with its place.
raise_line_failure <- function(envelope, artifact, layout, call) {
  category <- envelope$category
  message <- envelope$message
  if (identical(category, "decode")) {
    if (names_no_place(message)) {
      found <- find_failing_record(artifact, layout, envelope)
      if (!is.null(found)) {
        shown <- record_excerpt(found$bytes)
        raise_in_artifact(category, message, artifact, call, record = found$record,
                          row = found$row, shown = if (nzchar(shown)) shown,
                          remedy = line_remedy(message, found, layout))
      }
    } else if (identical(message, header_mismatch_message) && layout$header) {
      raise_header_mismatch(envelope, artifact, layout, call)
    } else {
      named <- named_place(message, layout)
      if (!is.null(named)) {
        raise_in_artifact(category, message, artifact, call, record = named$record,
                          row = named$row, place_in_message = TRUE,
                          shown = renamed_end_note(message, artifact),
                          remedy = remedy_for(message))
      }
    }
  }
  raise_in_artifact(category, message, artifact, call, remedy = remedy_for(message))
}

# The remedy for the failing record `found` (see find_failing_record()): the
# field counts of a record with the wrong number, else the table's.
line_remedy <- function(message, found, layout) {
  whole <- is.null(found$long)
  if (identical(message, "data record has the wrong number of fields") && whole &&
      !is.null(layout$options$delimiter)) {
    return(field_count_remedy(found$bytes, layout$options$delimiter, length(layout$columns)))
  }
  remedy_for(message, found$bytes)
}
