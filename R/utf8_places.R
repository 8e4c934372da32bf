# The column of a delimited record that is not UTF-8. The library names the
# record; the column is found by the library's own split of that line, with
# each byte that is not UTF-8 replaced by a marker first, so that the line
# splits as its fields would have and the marked field is the culprit.

utf8_marker <- "\x01"

# The remedy for invalid UTF-8 at `record` of `artifact`: the column, when
# the line is found and splits, and the encoding to give.
invalid_utf8_remedy <- function(artifact, layout, record) {
  column <- tryCatch(invalid_utf8_column(artifact, layout, record),
                     error = function(e) if (is_interrupt(e)) stop(e))
  if (is.null(column)) return(remedy_table$invalid_utf8)
  sprintf("column '%s' holds bytes that are not UTF-8: give the file's encoding, as in encoding = \"latin1\"",
          escape_text(column))
}

invalid_utf8_column <- function(artifact, layout, record) {
  delimiter <- layout$options$delimiter
  if (is.null(delimiter) || length(layout$columns) == 0) return(NULL)
  reader <- line_reader(artifact$path, artifact$compression)
  on.exit(reader$close())
  if (record > 1) {
    sink <- file(nullfile(), "wb")
    on.exit(close(sink), add = TRUE)
    reader$copy_lines(record - 1, sink)
  }
  run <- reader$take_run(excerpt_line_limit)
  if (is.null(run) || length(run) == 0) return(NULL)
  end <- match(line_feed, run, nomatch = length(run) + 1L) - 1L
  line <- run[seq_len(end)]
  if (length(line) > 0 && line[length(line)] == as.raw(0x0D)) line <- line[-length(line)]
  if (any(line == as.raw(0)) || any(line == charToRaw(utf8_marker))) return(NULL)
  marked <- iconv(rawToChar(line), "UTF-8", "UTF-8", sub = utf8_marker)
  if (is.na(marked)) return(NULL)
  fields <- record_fields(charToRaw(marked), delimiter)$fields
  j <- which(grepl(utf8_marker, fields, fixed = TRUE))[1]
  if (is.na(j) || j > length(layout$columns)) return(NULL)
  layout$columns[j]
}

# The longest line looked at: a longer one is not split for its column.
excerpt_line_limit <- 1048576L
