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
unplaced_record_ids <- c(
  "unterminated_quoted_field", "quote_in_unquoted_field", "closing_quote_suffix",
  "wrong_field_count", "byte_order_mark", "libsvm_blank_record", "invalid_feature_token",
  "invalid_feature_index", "feature_index_out_of_range", "duplicate_feature_index",
  "feature_indices_decrease", "stored_sparse_zero", "invalid_libsvm_label",
  "invalid_feature_value", "embedded_nul")

# The record and row a parsed message names, or NULL: "... at record N" (a
# line check, which covers head lines too) or "... at row R, column 'c'" (a
# cell).
named_place <- function(parsed, layout) {
  if (!is.null(parsed$record)) {
    record <- parsed$record
    row <- if (record > layout$head_count) record - layout$head_count
    return(list(record = record, row = row))
  }
  if (!is.null(parsed$row)) {
    return(list(record = layout$head_count + parsed$row, row = parsed$row))
  }
  NULL
}

# Raises the decode failure `envelope` of `artifact` with its place.
raise_line_failure <- function(envelope, artifact, layout, call) {
  category <- envelope$category
  message <- envelope$message
  parsed <- parse_library_message(message, layout$columns)
  if (identical(category, "decode") && !is.null(parsed)) {
    if (parsed$id %in% unplaced_record_ids) {
      found <- find_failing_record(artifact, layout, envelope)
      if (!is.null(found)) {
        shown <- record_excerpt(found$bytes)
        raise_in_artifact(category, message, artifact, call, record = found$record,
                          row = found$row, shown = if (nzchar(shown)) shown,
                          remedy = line_remedy(message, found, layout))
      }
    } else if (parsed$id == "header_mismatch" && layout$header) {
      raise_header_mismatch(envelope, artifact, layout, call)
    } else {
      named <- named_place(parsed, layout)
      if (!is.null(named)) {
        remedy <- if (parsed$id == "invalid_utf8" && !is.null(named$row)) {
          invalid_utf8_remedy(artifact, layout, named$record)
        } else {
          remedy_for(message)
        }
        raise_in_artifact(category, message, artifact, call, record = named$record,
                          row = named$row, place_in_message = TRUE,
                          shown = renamed_end_note(message, artifact), remedy = remedy)
      }
    }
  }
  raise_in_artifact(category, message, artifact, call, remedy = remedy_for(message))
}

# The remedy for the failing record `found` (see find_failing_record()): the
# field counts of a record with the wrong number, else the table's.
line_remedy <- function(message, found, layout) {
  whole <- is.null(found$long)
  if (is_library_message(message, "wrong_field_count") && whole &&
      !is.null(layout$options$delimiter)) {
    return(field_count_remedy(found$bytes, layout$options$delimiter, length(layout$columns)))
  }
  remedy_for(message, found$bytes)
}
