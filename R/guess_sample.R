# The sample a guess is made from: the artifact's first lines, cut once and
# decoded as often as the guess needs, and the layout of its records (which
# delimiter, whether a header names the columns, write.csv's row names).

# An artifact that cannot be opened fails as the library reports it, not in
# the words of R's connection that cuts the sample.
check_sample_source <- function(artifact, call) {
  if (isTRUE(artifact$temporary)) return(invisible())
  resolved <- suppressWarnings(normalizePath(artifact$path, mustWork = FALSE))
  if (vk_store_file_status(resolved) %in% c("file", "unsupported file type")) {
    return(invisible())
  }
  options <- list(columns = list(list(name = "x", type = "string")), delimiter = ",",
                  missing_values = NULL, header = FALSE, skip_lines = 0)
  envelope <- vk_decode("delimited-text-v3", artifact$path, artifact$compression, options,
                        FALSE)
  if (!is.null(envelope$category)) {
    raise_in_artifact(envelope$category, envelope$message, artifact, call)
  }
}

# The first `lines` lines of the artifact, decompressed, in a file of their
# own that every decode of the guess reads: list(bytes, path, line_ends).
cut_sample <- function(artifact, lines) {
  sample_of_bytes(head_lines(artifact$path, artifact$compression, lines))
}

sample_of_bytes <- function(bytes) {
  path <- tempfile("vellumkite-sample-")
  writeBin(bytes, path)
  list(bytes = bytes, path = path, line_ends = which(bytes == as.raw(0x0A)))
}

release_sample <- function(sample) unlink(sample$path)

sample_line_count <- function(sample) {
  count <- length(sample$line_ends)
  n <- length(sample$bytes)
  if (n > 0 && sample$bytes[n] != as.raw(0x0A)) count <- count + 1L
  count
}

# The first `lines` lines of a sample, as a sample of their own.
sample_prefix <- function(sample, lines) {
  if (lines >= sample_line_count(sample)) return(NULL)
  sample_of_bytes(sample$bytes[seq_len(sample$line_ends[lines])])
}

# Line `i` of the sample, with its line feed: one record, since a line feed
# always ends a record.
sample_line <- function(sample, i) {
  start <- if (i > 1) sample$line_ends[i - 1] + 1L else 1L
  end <- if (i <= length(sample$line_ends)) sample$line_ends[i] else length(sample$bytes)
  sample$bytes[seq.int(start, length.out = end - start + 1L)]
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
# artifact's failure with the same recipe: it is raised with its place in
# the artifact, as vk_read_delim() raises it.
raise_sample_failure <- function(envelope, options, artifact, call) {
  raise_with_place(envelope, list(decoder = "delimited-text-v3", artifacts = list(artifact),
                                  options = options), call)
}

# The envelope of the sample decoded with the library's `types`, one per name.
decode_sample <- function(sample, layout, types, missing_values) {
  vk_decode("delimited-text-v3", sample$path, "none",
            sample_options(layout, types, missing_values), FALSE)
}

# A header whose fields cannot name a recipe's columns, said in its terms.
header_names_detail <- function(layout) {
  if (!layout$header) return(NULL)
  empty <- which(layout$names == "")[1]
  repeated <- which(duplicated(layout$names))[1]
  if (!is.na(empty)) {
    sprintf("header field %d is empty; give header = FALSE to read it as data", empty)
  } else if (!is.na(repeated)) {
    sprintf("header field %d repeats '%s'; give header = FALSE to read it as data", repeated,
            escape_text(layout$names[repeated]))
  }
}

# The sample's layout with `delimiter`, from the library's split of its first
# record: list(layout) or list(failure = envelope).
split_layout <- function(sample, delimiter, header, skip_lines) {
  lines <- skip_lines + 1
  bytes <- if (lines < sample_line_count(sample)) {
    sample$bytes[seq_len(sample$line_ends[lines])]
  } else {
    sample$bytes
  }
  split <- record_fields(bytes, delimiter, skip = skip_lines)
  if (!is.null(split$failure)) return(list(failure = split$failure))
  list(layout = sample_layout(split$fields, delimiter, header, skip_lines))
}

# The sample decoded as text, which checks every record's quoting and field
# count: the reading with its `strings` (NA where missing) or its `failure`.
read_as_text <- function(sample, reading, missing_values) {
  layout <- reading$layout
  envelope <- decode_sample(sample, layout, rep("string", length(layout$names)),
                            missing_values)
  if (!is.null(envelope$category)) {
    reading$failure <- envelope
    reading$options <- sample_options(layout, rep("string", length(layout$names)),
                                      missing_values)
    return(reading)
  }
  reading$strings <- lapply(envelope$value$components, function(component) {
    values <- component$values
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

# Whether every sampled line from `first_line` holds the same number of `|`
# bytes, at least one: the sign of a pipe-separated file, which the library
# does not read. Only chooses the words of a failure.
looks_pipe_separated <- function(sample, first_line) {
  lines <- sample_line_count(sample)
  if (first_line > lines) return(FALSE)
  starts <- c(1L, sample$line_ends + 1L)[seq_len(lines)]
  pipes <- which(sample$bytes == charToRaw("|"))
  counts <- tabulate(findInterval(pipes, starts), nbins = lines)[first_line:lines]
  all(counts == counts[1]) && counts[1] > 0
}

# The sample read as text with the given delimiter, or with the one of the
# library's that splits the first record into the most fields and reads the
# whole sample consistently; a failure of the reading is raised. Only the
# candidates that split the record are decoded whole, widest first.
read_sample <- function(sample, delimiter, header, skip_lines, missing_values, artifact,
                        call) {
  readings <- lapply(delimiter %||% candidate_delimiters, split_layout, sample = sample,
                     header = header, skip_lines = skip_lines)
  width <- vapply(readings, function(reading) {
    if (is.null(reading$layout)) 0L else length(reading$layout$names)
  }, 0L)
  split <- which(width > 1)
  for (i in split[order(-width[split])]) {
    reading <- read_as_text(sample, readings[[i]], missing_values)
    if (is.null(reading$failure)) return(reading)
    readings[[i]] <- reading
  }
  if (length(split) > 0) {
    # Split into fields but broken further on: that fault is the one to show.
    failed <- readings[[split[which.max(width[split])]]]
  } else if (is.null(delimiter) && looks_pipe_separated(sample, skip_lines + 1)) {
    raise_in_artifact("decode", paste(
      "the sampled lines are separated by '|', which vellumkite does not read:",
      "it reads comma-, tab- and semicolon-separated files"), artifact, call)
  } else {
    # A file of one column reads alike with every delimiter: the first serves.
    single <- which(width == 1)[1]
    if (!is.na(single)) {
      reading <- read_as_text(sample, readings[[single]], missing_values)
      if (is.null(reading$failure)) return(reading)
      failed <- reading
    } else {
      failed <- readings[[1]]
    }
  }
  shown <- if (!is.null(failed$layout) &&
               identical(failed$failure$category, "unsupported-decoder")) {
    header_names_detail(failed$layout)
  }
  if (is.null(shown) && !is.null(failed$options)) {
    raise_sample_failure(failed$failure, failed$options, artifact, call)
  }
  raise_in_artifact(failed$failure$category, failed$failure$message, artifact, call,
                    shown = shown)
}
