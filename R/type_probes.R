# Which columns accept a type, asked of the library in few small decodes.
# The texts of the columns, one per line in double quotes (so that each
# reads back as itself, whatever it holds), are decoded as one column of the
# type. The library stops at the first text it refuses and names its row,
# which names the column; the next decode skips the lines up to that
# column's end and goes on. A file holds whole columns and few lines, so
# each decode skips little, and the work grows with the sample's size and
# the number of refusals, not with their product.

probe_file_lines <- 1024L

# The present texts of each column, ready to be written in double quotes
# (see write_probe()), made once for all the types asked.
probe_lines <- function(columns) {
  lapply(columns, function(values) {
    present <- values[!is.na(values)]
    quoted <- grepl("\"", present, fixed = TRUE)
    present[quoted] <- gsub("\"", "\"\"", present[quoted], fixed = TRUE)
    present
  })
}

# For each column of `lines` (from probe_lines()), whether `type` accepts
# every text; NA where a decode failed otherwise than by refusing a text,
# which the caller settles.
columns_accepting <- function(lines, type, scope) {
  accepted <- rep(TRUE, length(lines))
  counts <- lengths(lines)
  options <- list(columns = list(list(name = "v", type = type)), delimiter = ",",
                  missing_values = NULL, header = FALSE, skip_lines = 0)
  for (group in probe_groups(counts)) {
    ends <- cumsum(counts[group])
    path <- temporary_path(scope, "vellumkite-probe-")
    write_probe(unlist(lines[group], use.names = FALSE), path)
    skip <- 0
    while (skip < ends[length(ends)]) {
      options$skip_lines <- skip
      envelope <- library_decode("delimited-text-v3", path, "none", options)
      if (is.null(envelope$category)) break
      row <- probe_refused_row(envelope$message)
      if (is.null(row)) {
        accepted[group[ends > skip]] <- NA
        break
      }
      column <- findInterval(skip + row - 1, ends) + 1L
      accepted[group[column]] <- FALSE
      skip <- ends[column]
    }
    unlink(path)
  }
  accepted
}

# The columns in runs of at most `probe_file_lines` texts, in order; a longer
# column is a run of its own. Columns without a text are left out.
probe_groups <- function(counts) {
  present <- which(counts > 0)
  group <- integer(length(present))
  id <- 1L
  lines <- 0
  for (i in seq_along(present)) {
    n <- counts[present[i]]
    if (lines > 0 && lines + n > probe_file_lines) {
      id <- id + 1L
      lines <- 0
    }
    group[i] <- id
    lines <- lines + n
  }
  unname(split(present, group))
}

# Each text between double quotes on a line of its own; the quotes are
# written around the texts rather than pasted to them, which would copy each.
write_probe <- function(lines, path) {
  out <- file(path, "wb")
  on.exit(close(out))
  n <- length(lines)
  writeBin(charToRaw("\""), out)
  if (n > 1) writeLines(lines[-n], out, sep = "\"\n\"", useBytes = TRUE)
  writeLines(lines[n], out, sep = "\"\n", useBytes = TRUE)
}

# The row of a probe's refused text ("invalid int64 value 'x' at row 3,
# column 'v'"), read from the message's end since the text may hold
# anything; NULL for any other failure.
probe_refused_row <- function(message) {
  place <- split_place(message, "v")
  if (identical(place$kind, "row_column")) place$row
}
