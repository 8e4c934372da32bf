# The sample a guess is made from: the artifact's first lines, cut once and
# decoded as often as the guess needs, and the layout of its records (which
# delimiter, whether a header names the columns, write.csv's row names).

# An artifact that cannot be opened fails as the library reports it, not in
# the words of R's connection that cuts the sample. A FIFO or a device is
# refused before it is opened: the sample would take bytes that the read
# with the proposal then never sees, and opening a FIFO can wait without
# end.
check_sample_source <- function(artifact, call) {
  kind <- artifact_kind(artifact)
  if (kind %in% c("written", "file", "unsized")) return(invisible())
  if (kind == "stream") {
    raise_in_artifact("decode", "a FIFO or a device cannot be sampled and then read again",
                      artifact, call, shown = "copy it to a regular file first")
  }
  options <- list(columns = list(list(name = "x", type = "string")), delimiter = ",",
                  missing_values = NULL, header = FALSE, skip_lines = 0)
  envelope <- library_decode("delimited-text-v3", artifact$path, artifact$compression,
                             options)
  if (!is.null(envelope$category)) {
    raise_in_artifact(envelope$category, envelope$message, artifact, call)
  }
}

# The first `lines` lines of the artifact, decompressed, in a file of their
# own that every decode of the guess reads: list(path, ends), `ends` the
# offset of each line's last byte. The lines are streamed into the file,
# never held in R, so a long line costs its bytes once.
cut_sample <- function(artifact, lines, scope) {
  path <- temporary_path(scope, "vellumkite-sample-")
  reader <- line_reader(artifact$path, artifact$compression)
  on.exit(reader$close())
  out <- file(path, "wb")
  on.exit(close(out), add = TRUE)
  list(path = path, ends = reader$copy_lines(lines, out))
}

sample_line_count <- function(sample) length(sample$ends)

# The first `lines` lines of a sample, as a sample of their own; NULL when
# it has no more lines than that.
sample_prefix <- function(sample, lines, scope) {
  if (lines >= sample_line_count(sample)) return(NULL)
  path <- temporary_path(scope, "vellumkite-sample-")
  out <- file(path, "wb")
  on.exit(close(out))
  copy_file_bytes(sample$path, out, 0, sample$ends[lines])
  list(path = path, ends = sample$ends[seq_len(lines)])
}

# The first bytes of line `i` of the sample (all of it, when `limit` is
# NULL), with its line feed when they reach it.
sample_line <- function(sample, i, limit = NULL) {
  start <- if (i > 1) sample$ends[i - 1] else 0
  size <- sample$ends[i] - start
  if (!is.null(limit)) size <- min(size, limit)
  connection <- file(sample$path, "rb")
  on.exit(close(connection))
  seek(connection, start)
  readBin(connection, "raw", size)
}

# How many times each byte of `bytes` occurs in each line of the sample from
# line `first` to line `last`: a matrix, one row per line, one column per
# byte.
sample_byte_counts <- function(sample, bytes, first = 1L, last = sample_line_count(sample)) {
  lines <- min(last, sample_line_count(sample))
  counts <- matrix(0, nrow = max(0, lines - first + 1), ncol = length(bytes))
  if (lines < first) return(counts)
  starts <- c(0, sample$ends)[first:lines]
  connection <- file(sample$path, "rb")
  on.exit(close(connection))
  seek(connection, starts[1])
  offset <- starts[1]
  repeat {
    # No further than the last line counted: readBin() makes its vector as
    # long as it asks for.
    piece <- readBin(connection, "raw", min(reader_piece_bytes, sample$ends[lines] - offset))
    if (length(piece) == 0) break
    for (b in seq_along(bytes)) {
      found <- offset + grepRaw(bytes[b], piece, fixed = TRUE, all = TRUE) - 1
      found <- found[found < sample$ends[lines]]
      if (length(found) == 0) next
      line <- findInterval(found, starts)
      counts[, b] <- counts[, b] + tabulate(line, nbins = nrow(counts))
    }
    offset <- offset + length(piece)
    if (offset >= sample$ends[lines]) break
  }
  counts
}

# How the records of the sample are read: the recipe's `names` in field
# order (write.csv's column of row names first, under its own name), and the
# decode's `header` and `skip_lines`. Data row r is line `first_row + r - 1`.
sample_layout <- function(fields, delimiter, header, skip_lines) {
  row_names <- header && length(fields) > 1 && identical(fields[[1]], "")
  if (!header) {
    names <- paste0("V", seq_along(fields))
  } else if (row_names) {
    names <- c(row_names_column, fields[-1])
  } else {
    names <- fields
  }
  list(delimiter = delimiter, names = names, row_names = row_names,
       header = header && !row_names, skip_lines = skip_lines + row_names,
       first_row = skip_lines + header + 1)
}

sample_options <- function(layout, types, missing_values) {
  columns <- unname(Map(function(name, type) list(name = name, type = type), layout$names,
                        unname(types)))
  list(columns = columns, delimiter = layout$delimiter, missing_values = missing_values,
       header = layout$header, skip_lines = layout$skip_lines)
}

# A failure of the sample, which is the artifact's first lines, is the
# artifact's failure with the same recipe: it is raised with its place, as
# vk_read_delim() raises it. The place is searched for in the sample, which
# has the artifact's line numbers and is a file the guess wrote, and the
# failure names the artifact.
raise_sample_failure <- function(envelope, options, sample, artifact, call) {
  raise_with_place(envelope, list(decoder = "delimited-text-v3",
                                  artifacts = list(sample_view(sample, artifact)),
                                  options = options), call)
}

# The sample as the artifact it was cut from: read from the sample's file,
# reported as the artifact.
sample_view <- function(sample, artifact) {
  list(path = sample$path, compression = "none", label = artifact$label,
       temporary = artifact$temporary, written = TRUE, reported_path = artifact$path)
}

# The envelope of the sample decoded with the library's `types`, one per name.
decode_sample <- function(sample, layout, types, missing_values) {
  library_decode("delimited-text-v3", sample$path, "none",
                 sample_options(layout, types, missing_values))
}

# A header whose fields cannot name a recipe's columns, said in its terms,
# or NULL.
header_names_fault <- function(layout) {
  if (!layout$header) return(NULL)
  empty <- which(layout$names == "")[1]
  repeated <- which(duplicated(layout$names))[1]
  if (!is.na(empty)) {
    sprintf("header field %d is empty", empty)
  } else if (!is.na(repeated)) {
    sprintf("header field %d repeats '%s'", repeated, escape_text(layout$names[repeated]))
  }
}

# The sample's layout with `delimiter`, from the library's split of its
# first record: list(layout) or list(failure = envelope). `record` is the
# sample's first `skip_lines` + 1 lines in a file of their own, and
# `delimiters` how many of each candidate its last line holds.
split_layout <- function(record, delimiters, delimiter, header, skip_lines) {
  split <- file_record_fields(record, delimiter, skip_lines, delimiters[[delimiter]])
  if (!is.null(split$failure)) return(list(failure = split$failure))
  list(layout = sample_layout(split$fields, delimiter, header, skip_lines))
}

# The sample decoded as text, which checks every record's quoting and field
# count: the reading with its `strings` (NA where missing) or its `failure`.
read_as_text <- function(sample, reading, missing_values) {
  layout <- reading$layout
  fault <- header_names_fault(layout)
  if (!is.null(fault)) {
    reading$failure <- list(category = "decode", message = fault)
    reading$header_fault <- TRUE
    return(reading)
  }
  if (layout$header && sample_line_count(sample) < layout$first_row) {
    # Only the header, which the library has split already: no data to read.
    reading$strings <- lapply(layout$names, function(name) character())
    return(reading)
  }
  envelope <- decode_sample(sample, layout, rep("string", length(layout$names)),
                            missing_values)
  if (!is.null(envelope$category)) {
    reading$failure <- envelope
    reading$options <- sample_options(layout, rep("string", length(layout$names)),
                                      missing_values)
    return(reading)
  }
  # The guess looks at every text more than once: each is made once here.
  reading$strings <- lapply(envelope$value$components, function(component) {
    values <- ordinary_strings(component$values)
    values[!component$valid] <- NA
    values
  })
  reading
}

# The delimiters the library reads, in the order a tie between them is
# settled.
candidate_delimiters <- c(",", "\t", ";")

# Whether the library takes `delimiter` in a recipe; asked with a recipe that
# reads nothing.
library_reads_delimiter <- function(delimiter) {
  options <- list(columns = list(list(name = "x", type = "string")), delimiter = delimiter,
                  missing_values = NULL, header = FALSE, skip_lines = 0)
  is.null(decode_bytes("delimited-text-v3", raw(), options)$category)
}

# The byte that every sampled line from `first_line` holds as many times,
# at least once, among `|` and the space: the sign of a file separated by
# it, which the library does not read; NULL when there is none. Only chooses
# the words of a failure.
unread_separator <- function(sample, first_line) {
  for (separator in c("|", " ")) {
    byte <- charToRaw(separator)
    if (!isTRUE(sample_byte_counts(sample, byte, first_line, first_line)[1, 1] > 0)) next
    counts <- sample_byte_counts(sample, byte, first_line)[, 1]
    if (length(counts) > 1 && all(counts == counts[1])) return(separator)
  }
  NULL
}

# A failure of the record the layout is split from, which is the header or
# the first data record: raised at that record, unless the message names
# its line (a byte-order mark is a fault of line 1).
raise_first_record_failure <- function(envelope, sample, header, skip_lines, artifact,
                                       call) {
  message <- envelope$message
  head_count <- skip_lines + header
  named <- named_place(parse_library_message(message), list(head_count = head_count))
  record <- if (!is.null(named)) {
    named$record
  } else if (is_library_message(message, "byte_order_mark")) {
    1
  } else {
    skip_lines + 1
  }
  row <- if (record > head_count) record - head_count
  line <- if (record <= sample_line_count(sample)) {
    sample_line(sample, record, limit = 2L * excerpt_bytes)
  }
  shown <- if (is.null(named) && !is.null(line)) record_excerpt(line)
  raise_in_artifact(envelope$category, message, artifact, call, record = record, row = row,
                    shown = if (length(shown) == 1 && nzchar(shown)) shown,
                    place_in_message = !is.null(named), remedy = remedy_for(message, line))
}

# The library's split of line `line` of the sample, decoded as the record
# after the lines before it: file_record_fields()'s list(fields) or
# list(failure), with `record`, the file of those lines.
sample_record_fields <- function(sample, line, delimiter, scope) {
  record <- (sample_prefix(sample, line, scope) %||% sample)$path
  delimiters <- sample_byte_counts(sample, charToRaw(delimiter), line, line)[1, 1]
  c(file_record_fields(record, delimiter, line - 1, delimiters), list(record = record))
}

# The remedy for a first line of fewer fields than the rest when the next
# line names the columns (see names_the_columns()): skip the first; or NULL.
preamble_remedy <- function(sample, failed, skip_lines, scope) {
  layout <- failed$layout
  if (is.null(layout) || !layout$header ||
      !is_library_message(failed$failure$message, "wrong_field_count")) {
    return(NULL)
  }
  line <- skip_lines + 2
  if (sample_line_count(sample) < line) return(NULL)
  fields <- sample_record_fields(sample, line, layout$delimiter, scope)$fields
  if (length(fields) <= length(layout$names) ||
      !names_the_columns(sample, line, fields, layout$delimiter, scope)) {
    return(NULL)
  }
  sprintf("the next line looks like the header: give skip_lines = %d", skip_lines + 1)
}

# What mends a header that cannot name the columns: when the next line
# would name them (more than one field, every one present and different,
# not all numbers), the first line is a preamble line to skip; otherwise
# the first line is data.
header_fault_remedy <- function(sample, delimiter, skip_lines, scope) {
  as_data <- "give header = FALSE to read it as data"
  next_line <- skip_lines + 2
  if (sample_line_count(sample) < next_line) return(as_data)
  split <- sample_record_fields(sample, next_line, delimiter, scope)
  fields <- split$fields
  if (length(fields) < 2 || !all(nzchar(fields)) || anyDuplicated(fields)) return(as_data)
  # A line of numbers is data, not a header: the library says which it is.
  numbers <- list(columns = lapply(seq_along(fields), function(i) {
    list(name = paste0("f", i), type = "float64")
  }), delimiter = delimiter, missing_values = NULL, header = FALSE, skip_lines = next_line - 1)
  if (is.null(library_decode("delimited-text-v3", split$record, "none", numbers)$category)) {
    return(as_data)
  }
  sprintf("the next line looks like the header: give skip_lines = %d", skip_lines + 1)
}

# Whether line `line` of the sample, split into `fields`, names the columns
# of the lines after it rather than being one of them: its fields are
# present and different, and in some column the next line holds a number
# where it holds none. A title line over such a header is a preamble line,
# not write.table()'s header of one field fewer.
names_the_columns <- function(sample, line, fields, delimiter, scope) {
  if (length(fields) < 2 || !all(nzchar(fields)) || anyDuplicated(fields)) return(FALSE)
  if (sample_line_count(sample) < line + 1) return(FALSE)
  following <- sample_record_fields(sample, line + 1, delimiter, scope)$fields
  if (length(following) != length(fields)) return(FALSE)
  numbers <- columns_accepting(probe_lines(as.list(c(fields, following))), "float64", scope)
  n <- length(fields)
  any(numbers[n + seq_len(n)] & !numbers[seq_len(n)], na.rm = TRUE)
}

# write.table()'s layout of row names: a header of one field fewer than the
# data, whose first field is the row's name. Tried when the data's field
# count is wrong: the reading with that layout when the first data record
# has one field more than the header, else NULL.
write_table_reading <- function(sample, layout, failure, delimiter_of, missing_values, scope) {
  if (!layout$header || !is_library_message(failure$message, "wrong_field_count")) return(NULL)
  data_line <- layout$skip_lines + 2
  if (sample_line_count(sample) < data_line) return(NULL)
  split <- sample_record_fields(sample, data_line, delimiter_of, scope)
  if (is.null(split$fields) || length(split$fields) != length(layout$names) + 1) return(NULL)
  if (names_the_columns(sample, data_line, split$fields, delimiter_of, scope)) return(NULL)
  table <- sample_layout(c("", layout$names), delimiter_of, TRUE, layout$skip_lines)
  reading <- read_as_text(sample, list(layout = table), missing_values)
  if (is.null(reading$failure)) reading
}

# The sample read as text with the given delimiter, or with the one of the
# library's that splits the first record into the most fields and reads the
# whole sample consistently; a failure of the reading is raised. Only the
# candidates found in the record are split by the library, and only those
# that split it are decoded whole, widest first.
read_sample <- function(sample, delimiter, header, skip_lines, missing_values, artifact,
                        call, scope) {
  candidates <- delimiter %||% candidate_delimiters
  record <- if (skip_lines + 1 < sample_line_count(sample)) {
    sample_prefix(sample, skip_lines + 1, scope)$path
  } else {
    sample$path
  }
  counts <- sample_byte_counts(sample, charToRaw(paste(candidates, collapse = "")),
                               skip_lines + 1, skip_lines + 1)[1, ]
  delimiters <- stats::setNames(as.list(counts), candidates)
  # A record without any candidate is one field with each: split once.
  split_by <- if (all(counts == 0)) candidates[1] else candidates[counts > 0]
  readings <- lapply(candidates, function(candidate) {
    if (candidate %in% split_by) {
      split_layout(record, delimiters, candidate, header, skip_lines)
    } else {
      list(unsplit = TRUE)
    }
  })
  failed_split <- Filter(function(reading) !is.null(reading$failure), readings)
  if (length(failed_split) == length(split_by)) {
    # The record itself is at fault, with every delimiter tried.
    raise_first_record_failure(failed_split[[1]]$failure, sample, header, skip_lines,
                               artifact, call)
  }
  width <- vapply(readings, function(reading) {
    if (is.null(reading$layout)) 0L else length(reading$layout$names)
  }, 0L)
  split <- which(width > 1)
  for (i in split[order(-width[split])]) {
    reading <- read_as_text(sample, readings[[i]], missing_values)
    if (is.null(reading$failure)) return(reading)
    table <- write_table_reading(sample, readings[[i]]$layout, reading$failure, delimiter_of =
                                   candidates[[i]], missing_values, scope)
    if (!is.null(table)) return(table)
    readings[[i]] <- reading
  }
  if (length(split) > 0) {
    # Split into fields but broken further on: that fault is the one to show.
    failed <- readings[[split[which.max(width[split])]]]
  } else if (is.null(delimiter) &&
             !is.null(separator <- unread_separator(sample, skip_lines + 1))) {
    raise_in_artifact("decode", sprintf(paste(
      "the sampled lines are separated by '%s', which vellumkite does not read:",
      "it reads comma-, tab- and semicolon-separated files"), separator), artifact, call,
      shown = "write the file with sep = \",\" (or \"\\t\"), or convert it first")
  } else {
    # A file of one column reads alike with every delimiter: the first serves.
    single <- which(width == 1)[1]
    reading <- read_as_text(sample, readings[[single]], missing_values)
    if (is.null(reading$failure)) return(reading)
    for (candidate in candidates) {
      table <- write_table_reading(sample, readings[[single]]$layout, reading$failure,
                                   delimiter_of = candidate, missing_values, scope)
      if (!is.null(table)) return(table)
    }
    failed <- reading
  }
  preamble <- preamble_remedy(sample, failed, skip_lines, scope)
  if (!is.null(preamble)) {
    raise_in_artifact("decode", failed$failure$message, artifact, call,
                      record = skip_lines + 2, row = 1, shown = preamble)
  }
  if (isTRUE(failed$header_fault)) {
    raise_in_artifact("decode", failed$failure$message, artifact, call,
                      record = skip_lines + 1,
                      shown = header_fault_remedy(sample, failed$layout$delimiter, skip_lines,
                                                  scope))
  }
  raise_sample_failure(failed$failure, failed$options, sample, artifact, call)
}
