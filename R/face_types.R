# What the R face reads on top of the library's types: bools spelled as R's
# writers spell them, ISO 8601 dates and times, and write.csv's column of
# row names. The library reads these as text, with every check of its own;
# here the texts become R values, strictly, failing in the library's form.

library_bool_values <- c("true", "false")

# The spellings of bools besides the library's that files are written in:
# R's writers, then Python's.
other_bool_values <- list(c("TRUE", "FALSE"), c("True", "False"))

# How many rows the spelling of bools is told from, when none is given.
spelling_rows <- 1000

# The spelling of bools in the first rows of the artifact: the first of the
# library's, R's and Python's that every present text of the `bool_columns`
# fits, the library's when none does (the decode then names the first text
# it refuses) or when the artifact cannot be read twice. The rows are
# decoded by the library, with those columns as text; where they fail (a
# fault the read will report), fewer first rows tell.
spelling_in_first_rows <- function(artifact, decoder, options, bool_columns, scope) {
  if (!artifact_kind(artifact) %in% c("written", "file")) {
    return(library_bool_values)
  }
  head_count <- if (decoder == "delimited-text") 1 else options$skip_lines + isTRUE(options$header)
  sample <- cut_sample(artifact, head_count + spelling_rows, scope)
  text_options <- options
  text_options$columns <- bools_as_text(options$columns, stats::setNames(
    rep("bool", length(bool_columns)), bool_columns))
  for (rows in c(spelling_rows, 100, 10, 1)) {
    shorter <- sample_prefix(sample, head_count + rows, scope) %||% sample
    envelope <- library_decode(decoder, shorter$path, "none", text_options)
    if (is.null(envelope$category)) break
  }
  if (!is.null(envelope$category)) return(library_bool_values)
  texts <- unique(unlist(lapply(envelope$value$components, function(component) {
    if (component$name %in% bool_columns) unique(component$values[component$valid])
  }), use.names = FALSE))
  for (spelling in c(list(library_bool_values), other_bool_values)) {
    if (all(texts %in% spelling)) return(spelling)
  }
  library_bool_values
}

# The recipe's columns with those `types` declares bool read as text.
bools_as_text <- function(columns, types) {
  bools <- names(types)[types == "bool"]
  lapply(columns, function(column) {
    if (column$name %in% bools) column$type <- "string"
    column
  })
}

check_bool_values <- function(bool_values) {
  if (!is.character(bool_values) || length(bool_values) != 2 || anyNA(bool_values) ||
      bool_values[1] == bool_values[2]) {
    stop("bool_values must be two different strings, for true and for false: c(\"TRUE\", \"FALSE\")",
         call. = FALSE)
  }
}

# The recipe's name for the column of row names. The library refuses an
# empty name, so the header, whose first field is empty, is checked here and
# the data read after it.
row_names_column <- ".row_names"

value_failure <- function(kind, text, row, name) {
  stop(vk_failure("decode", sprintf("invalid %s value '%s' %s", kind, text,
                                    cell_place(row, name)), row = row))
}

# A text column, or the library's list(texts, rows) of one (see
# delimited_frame()), converted once per distinct text: `convert(texts)`
# gives list(value, bad) for the distinct texts (NA among them when a value
# is missing), and both are spread to the rows by each row's text. A
# failure names the first row whose text is bad.
by_distinct_text <- function(values, kind, name, convert) {
  texts_and_rows <- if (is_text_codes(values)) values else distinct_texts(values)
  texts <- texts_and_rows$texts
  rows <- texts_and_rows$rows
  converted <- convert(texts)
  if (any(converted$bad)) {
    row <- which(converted$bad[rows])[1]
    value_failure(kind, texts[rows[row]], row, name)
  }
  converted$value[rows]
}

is_text_codes <- function(values) {
  is.list(values) && identical(names(values), c("texts", "rows"))
}

# The distinct texts of `values` (NA among them when one is missing), and
# the position of each value's text. unique() of a million values costs as
# much as their match(): the texts are taken from every 16th value first,
# and only the values whose text that missed are looked at again.
distinct_texts <- function(values) {
  sampled <- if (length(values) > 0L) seq.int(1L, length(values), by = 16L) else integer()
  texts <- unique(values[sampled])
  rows <- match(values, texts)
  missed <- which(is.na(rows))
  if (length(missed) > 0L) {
    more <- unique(values[missed])
    rows[missed] <- length(texts) + match(values[missed], more)
    texts <- c(texts, more)
  }
  list(texts = texts, rows = rows)
}

spelled_bool_column <- function(values, bool_values, name) {
  by_distinct_text(values, "bool", name, function(texts) {
    out <- rep(NA, length(texts))
    out[texts == bool_values[1]] <- TRUE
    out[texts == bool_values[2]] <- FALSE
    list(value = out, bad = is.na(out) & !is.na(texts))
  })
}

date_pattern <- "^[0-9]{4}-[0-9]{2}-[0-9]{2}$"
# A time as R's and data.table's writers write it: the date, a T or a
# space, the time of day with optional fractional seconds, then Z, an offset
# or nothing (a local time).
datetime_pattern <- paste0("^([0-9]{4}-[0-9]{2}-[0-9]{2})[T ]([0-9]{2}:[0-9]{2}:[0-9]{2})",
                           "([.][0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})?$")

# A text column as dates: every present value in the form 2024-01-31 and a
# day of the calendar (2024-02-30 is none: it does not format back).
date_column <- function(values, name) {
  days <- by_distinct_text(values, "date", name, function(texts) {
    present <- !is.na(texts)
    dates <- as.Date(rep(NA_character_, length(texts)))
    shaped <- present & grepl(date_pattern, texts)
    dates[shaped] <- as.Date(texts[shaped], format = "%Y-%m-%d")
    bad <- present & (!shaped | is.na(dates) | format(dates, "%Y-%m-%d") != texts)
    # Spread as plain numbers: a million rows of Date's `[` method cost more
    # than the conversion itself.
    list(value = unclass(dates), bad = bad)
  })
  structure(days, class = "Date")
}

# A text column as times: an offset or Z is subtracted, and a time without
# one is a local time in `tz`. The times keep `tz` as their time zone.
datetime_column <- function(values, name, tz = "UTC") {
  seconds <- by_distinct_text(values, "datetime", name, function(texts) {
    seconds <- datetime_seconds(texts, tz)
    list(value = seconds, bad = !is.na(texts) & is.na(seconds))
  })
  structure(seconds, class = c("POSIXct", "POSIXt"), tzone = tz)
}

# The seconds since 1970 of each text, NA for one that is not a time or
# names no time of the calendar (2024-02-30, 25:00:00, a local time that a
# clock change skips): the date and time must format back as written.
datetime_seconds <- function(values, tz = "UTC") {
  present <- !is.na(values)
  shaped <- present & grepl(datetime_pattern, values)
  seconds <- rep(NA_real_, length(values))
  if (any(shaped)) {
    text <- values[shaped]
    local <- paste(sub(datetime_pattern, "\\1", text), sub(datetime_pattern, "\\2", text))
    fraction <- sub(datetime_pattern, "\\3", text)
    zone <- sub(datetime_pattern, "\\4", text)
    zoned <- zone != ""
    parsed <- rep(NA_real_, length(text))
    parsed[zoned] <- as.numeric(as.POSIXct(local[zoned], format = "%Y-%m-%d %H:%M:%S",
                                           tz = "UTC"))
    parsed[!zoned] <- as.numeric(as.POSIXct(local[!zoned], format = "%Y-%m-%d %H:%M:%S",
                                            tz = tz))
    back <- rep(NA_character_, length(text))
    back[zoned] <- format(as.POSIXct(parsed[zoned], origin = "1970-01-01", tz = "UTC"),
                          "%Y-%m-%d %H:%M:%S", tz = "UTC")
    back[!zoned] <- format(as.POSIXct(parsed[!zoned], origin = "1970-01-01", tz = tz),
                           "%Y-%m-%d %H:%M:%S", tz = tz)
    exact <- !is.na(parsed) & back == local
    offset <- rep(0, length(zone))
    signed <- zoned & zone != "Z"
    hours <- as.numeric(substr(zone[signed], 2, 3))
    minutes <- as.numeric(substr(zone[signed], 5, 6))
    exact[signed] <- exact[signed] & hours <= 23 & minutes <= 59
    offset[signed] <- ifelse(substr(zone[signed], 1, 1) == "-", -1, 1) *
      (hours * 3600 + minutes * 60)
    part <- ifelse(fraction == "", 0, suppressWarnings(as.numeric(paste0("0", fraction))))
    converted <- parsed - offset + part
    converted[!exact] <- NA
    seconds[shaped] <- converted
  }
  seconds
}

# The frame's columns (a list) of the R face's own types converted from
# their text; an "integer" column that the library made integers already
# stays as it is.
convert_face_types <- function(columns, types, bool_values, components, tz = "UTC") {
  for (j in seq_along(types)) {
    type <- types[[j]]
    name <- names(types)[j]
    if (type == "integer" && is.character(columns[[j]])) {
      columns[[j]] <- integer_column(columns[[j]], components[[j]]$valid, name)
    }
    if (type == "factor") columns[[j]] <- factor_column(columns[[j]])
    if (type == "date") columns[[j]] <- date_column(columns[[j]], name)
    if (type == "datetime") columns[[j]] <- datetime_column(columns[[j]], name, tz)
    if (type == "bool" && !is.null(bool_values)) {
      columns[[j]] <- spelled_bool_column(columns[[j]], bool_values, name)
    }
  }
  columns
}

# An int64 column (its values as text) as R integers; a value outside R's
# integer range fails with its row and column and the types that hold it.
integer_column <- function(texts, valid, name) {
  values <- suppressWarnings(as.integer(texts))
  values[!valid] <- NA_integer_
  outside <- valid & is.na(values)
  if (any(outside)) {
    row <- which(outside)[1]
    stop(vk_failure("decode", sprintf(paste(
      "int64 value '%s' %s is outside R's integer range; declare the",
      "column \"int64\" (doubles, bit64's integer64 or text, as int64 = says)"),
      texts[[row]], cell_place(row, name)), row = row))
  }
  values
}

# A text column as a factor, its levels the distinct texts in C-locale order,
# so that the levels do not depend on the session's locale.
factor_column <- function(values) {
  if (is_text_codes(values)) {
    # What factor() makes: the codes, then the levels, then the class.
    levels <- sort(values$texts, method = "radix")
    return(structure(match(values$texts, levels)[values$rows], levels = levels,
                     class = "factor"))
  }
  levels <- unique(values[!is.na(values)])
  factor(values, levels = sort(levels, method = "radix"))
}

# write.csv's row names: every one present and different, as R requires.
with_row_names <- function(frame, component) {
  labels <- component$values
  missing <- !component$valid
  if (any(missing)) {
    row <- which(missing)[1]
    stop(vk_failure("decode", sprintf("missing row name at row %d", row), row = row))
  }
  repeated <- duplicated(labels)
  if (any(repeated)) {
    row <- which(repeated)[1]
    stop(vk_failure("decode", sprintf("duplicate row name '%s' at row %d", labels[row], row),
                    row = row))
  }
  # Row names 1 to n are R's automatic ones, as read.csv() gives them.
  if (!identical(labels, as.character(seq_along(labels)))) row.names(frame) <- labels
  frame
}

# The header of write.csv's layout: an empty first field, then the declared
# names; or write.table()'s, the declared names alone. Read after the recipe itself has passed the library's check, so
# that a bad recipe is reported first, as the library would.
check_row_names_header <- function(artifact, options, skip_lines, call) {
  check <- options
  check$header <- FALSE
  check$skip_lines <- 0
  envelope <- decode_bytes("delimited-text-v3", raw(), check)
  if (!is.null(envelope$category)) {
    raise_in_artifact(envelope$category, envelope$message, artifact, call)
  }
  if (identical(artifact_kind(artifact), "stream")) {
    # The header is read here and the data by the library: a FIFO or a
    # device would give the library what is left, or make it wait.
    raise_in_artifact("decode", paste(
      "row_names = TRUE reads the header before the data, which needs a regular file;",
      "this is none"), artifact, call)
  }
  head <- head_lines(artifact$path, artifact$compression, skip_lines + 1)
  lines <- sum(head == as.raw(0x0A))
  if (length(head) > 0 && head[length(head)] != as.raw(0x0A)) lines <- lines + 1
  if (lines < skip_lines) {
    raise_in_artifact("decode", library_text("ended_in_preamble"), artifact, call)
  }
  if (lines < skip_lines + 1) {
    raise_in_artifact("decode", library_text("delimited_empty"), artifact, call)
  }
  record <- skip_lines + 1
  split <- record_fields(head, options$delimiter, skip = skip_lines)
  if (!is.null(split$failure)) {
    # A fault of a preamble line or of the header: the header's record,
    # unless the message names the line.
    message <- split$failure$message
    named <- named_place(parse_library_message(message), list(head_count = record))
    if (!is.null(named)) {
      raise_in_artifact(split$failure$category, message, artifact, call,
                        record = named$record, place_in_message = TRUE)
    }
    bounds <- line_bounds(head)
    header <- head[bounds$starts[record]:bounds$ends[record]]
    raise_in_artifact(split$failure$category, message, artifact, call, record = record,
                      shown = record_excerpt(header))
  }
  declared <- c("", vapply(options$columns, function(column) column$name, ""))
  # write.table() writes the same layout without the empty first field.
  if (identical(split$fields, declared[-1])) return(invisible())
  if (!identical(split$fields, declared)) {
    raise_in_artifact("decode", library_text("header_mismatch"), artifact,
                      call, record = record,
                      shown = header_mismatch_detail(split$fields, declared))
  }
}
