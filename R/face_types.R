# What the R face reads on top of the library's types: bools spelled as R's
# writers spell them, ISO 8601 dates and times, and write.csv's column of
# row names. The library reads these as text, with every check of its own;
# here the texts become R values, strictly, failing in the library's form.

library_bool_values <- c("true", "false")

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

value_failure <- function(kind, values, bad, name) {
  row <- which(bad)[1]
  stop(vk_failure("decode", sprintf("invalid %s value '%s' at row %d, column '%s'", kind,
                                    values[row], row, name), row = row))
}

spelled_bool_column <- function(values, bool_values, name) {
  out <- rep(NA, length(values))
  out[values == bool_values[1]] <- TRUE
  out[values == bool_values[2]] <- FALSE
  bad <- is.na(out) & !is.na(values)
  if (any(bad)) value_failure("bool", values, bad, name)
  out
}

date_pattern <- "^[0-9]{4}-[0-9]{2}-[0-9]{2}$"
datetime_pattern <- paste0("^([0-9]{4}-[0-9]{2}-[0-9]{2})T([0-9]{2}:[0-9]{2}:[0-9]{2})",
                           "(Z|[+-][0-9]{2}:[0-9]{2})$")

# A text column as dates: every present value in the form 2024-01-31 and a
# day of the calendar (2024-02-30 is none: it does not format back).
date_column <- function(values, name) {
  present <- !is.na(values)
  dates <- as.Date(rep(NA_character_, length(values)))
  shaped <- present & grepl(date_pattern, values)
  dates[shaped] <- as.Date(values[shaped], format = "%Y-%m-%d")
  bad <- present & (!shaped | is.na(dates) | format(dates, "%Y-%m-%d") != values)
  if (any(bad)) value_failure("date", values, bad, name)
  dates
}

# A text column as times in UTC: 2024-01-31T10:20:30 followed by Z or an
# offset such as +02:00, which is subtracted.
datetime_column <- function(values, name) {
  present <- !is.na(values)
  shaped <- present & grepl(datetime_pattern, values)
  seconds <- rep(NA_real_, length(values))
  if (any(shaped)) {
    text <- values[shaped]
    local <- paste(sub(datetime_pattern, "\\1", text), sub(datetime_pattern, "\\2", text))
    parsed <- as.POSIXct(local, format = "%Y-%m-%d %H:%M:%S", tz = "UTC")
    exact <- !is.na(parsed) & format(parsed, "%Y-%m-%d %H:%M:%S", tz = "UTC") == local
    zone <- sub(datetime_pattern, "\\3", text)
    offset <- rep(0, length(zone))
    signed <- zone != "Z"
    hours <- as.numeric(substr(zone[signed], 2, 3))
    minutes <- as.numeric(substr(zone[signed], 5, 6))
    exact[signed] <- exact[signed] & hours <= 23 & minutes <= 59
    offset[signed] <- ifelse(substr(zone[signed], 1, 1) == "-", -1, 1) *
      (hours * 3600 + minutes * 60)
    converted <- as.numeric(parsed) - offset
    converted[!exact] <- NA
    seconds[shaped] <- converted
  }
  bad <- present & is.na(seconds)
  if (any(bad)) value_failure("datetime", values, bad, name)
  structure(seconds, class = c("POSIXct", "POSIXt"), tzone = "UTC")
}

# The frame's columns of the R face's own types converted from their text.
convert_face_types <- function(frame, types, bool_values, components) {
  for (j in seq_along(types)) {
    type <- types[[j]]
    name <- names(types)[j]
    if (type == "date") frame[[j]] <- date_column(frame[[j]], name)
    if (type == "datetime") frame[[j]] <- datetime_column(frame[[j]], name)
    if (type == "bool" && !is.null(bool_values)) {
      frame[[j]] <- spelled_bool_column(frame[[j]], bool_values, name)
    }
  }
  frame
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
# names. Read after the recipe itself has passed the library's check, so
# that a bad recipe is reported first, as the library would.
check_row_names_header <- function(artifact, options, skip_lines, call) {
  check <- options
  check$header <- FALSE
  check$skip_lines <- 0
  envelope <- decode_bytes("delimited-text-v3", raw(), check)
  if (!is.null(envelope$category)) {
    raise_in_artifact(envelope$category, envelope$message, artifact, call)
  }
  head <- head_lines(artifact$path, artifact$compression, skip_lines + 1)
  lines <- sum(head == as.raw(0x0A))
  if (length(head) > 0 && head[length(head)] != as.raw(0x0A)) lines <- lines + 1
  if (lines < skip_lines) {
    raise_in_artifact("decode", "delimited artifact ended in the preamble", artifact, call)
  }
  if (lines < skip_lines + 1) {
    raise_in_artifact("decode", "delimited artifact is empty", artifact, call)
  }
  record <- skip_lines + 1
  split <- record_fields(head, options$delimiter, skip = skip_lines)
  if (!is.null(split$failure)) {
    # A fault of a preamble line or of the header: the header's record,
    # unless the message names the line.
    message <- split$failure$message
    named <- named_place(message, list(head_count = record, columns = character()))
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
  if (!identical(split$fields, declared)) {
    raise_in_artifact("decode", "artifact header does not match declared columns", artifact,
                      call, record = record,
                      shown = header_mismatch_detail(split$fields, declared))
  }
}
