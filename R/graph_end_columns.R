# An edge table whose endpoint columns have other names than the library's
# "source" and "target", as igraph's "from" and "to". The library matches
# the header against those two names exactly, so such a table is read from
# a copy whose header line has the names swapped for the library's; the
# frames get the user's names back, and failures name the original file.

# The user's endpoint names as c(source = , target = ), or NULL when they
# are the library's own and the table is read as it is.
graph_ends <- function(source, target) {
  for (end in list(source, target)) {
    if (!is.character(end) || length(end) != 1 || is.na(end) || !nzchar(end)) {
      stop("source and target must each be a single nonempty string", call. = FALSE)
    }
  }
  if (identical(source, target)) {
    stop(sprintf("source and target both name the column '%s'", source), call. = FALSE)
  }
  ends <- c(source = source, target = target)
  if (identical(unname(ends), names(ends))) NULL else ends
}

# Refuses, before any input is read, ends that `edge_columns` do not declare
# exactly once, and a declared column that would take the name one of them
# is read under.
check_graph_ends <- function(ends, edge_columns) {
  declared <- vapply(recipe_columns(edge_columns), function(column) {
    if (is.list(column)) as.character(column$name)[1] else NA_character_
  }, "")
  quoted <- paste0("'", declared, "'", collapse = ", ")
  for (end in names(ends)) {
    count <- sum(declared == ends[[end]], na.rm = TRUE)
    if (count != 1) {
      stop(sprintf("%s = '%s' names %s of edge_columns, which declare %s", end, ends[[end]],
                   if (count == 0) "no column" else "a repeated column", quoted), call. = FALSE)
    }
  }
  taken <- setdiff(intersect(names(ends), declared), ends)
  if (length(taken) > 0) {
    stop(sprintf(paste("edge_columns declare a column '%s' besides source = '%s' and",
                       "target = '%s', which are read under the names 'source' and 'target'"),
                 taken[1], ends[["source"]], ends[["target"]]), call. = FALSE)
  }
}

# `names` with each end's user name and library name swapped. Swapping both
# ways keeps the header check as strict as on the original: the copy's
# header matches the swapped declared names exactly when the file's header
# matches the user's. Swapping again gives the user's names back.
swap_end_names <- function(names, ends) {
  swapped <- names
  for (end in names(ends)) {
    swapped[names == ends[[end]]] <- end
    swapped[names == end] <- ends[[end]]
  }
  swapped
}

# The edge recipe's columns under the library's names.
library_end_columns <- function(edge_columns, ends) {
  lapply(recipe_columns(edge_columns), function(column) {
    column$name <- swap_end_names(column$name, ends)
    column
  })
}

# The artifact read in place of the edge table `artifact`: a decompressed
# copy, in `scope`, of its header line with the ends swapped and then of its
# other bytes as they are, streamed. Failures in it name the original. A
# path that is no file is left for the library to report.
renamed_edge_table <- function(artifact, ends, delimiter, scope, call = NULL) {
  if (identical(artifact_kind(artifact), "other")) return(artifact)
  rereadable <- reopenable(artifact)
  path <- temporary_path(scope, "vellumkite-edges-")
  local({
    reader <- line_reader(artifact$path, artifact$compression)
    on.exit(reader$close())
    out <- file(path, "wb")
    on.exit(close(out), add = TRUE)
    writeBin(swapped_header(reader$take_lines(1), ends, delimiter), out)
    reader$copy_rest(out)
  })
  if (artifact$compression != "none" && rereadable) {
    check_compressed_stream(artifact, sprintf("the edge table (%s)", artifact$label), call)
  }
  list(path = path, label = artifact$label, compression = "none",
       temporary = artifact$temporary, written = TRUE,
       reported_path = if (!isTRUE(artifact$temporary)) artifact$path, ends = ends)
}

# The header line with the ends swapped, its fields split by the library.
# Each field is written quoted, which reads as the same name whatever it
# holds; the line keeps its line ending. A line the library cannot split is
# kept as it is, for the decode to report in place.
swapped_header <- function(line, ends, delimiter) {
  delimiter_given <- is.character(delimiter) && length(delimiter) == 1 && !is.na(delimiter) &&
    nzchar(delimiter)
  # A delimiter the library does not take is refused by the decode.
  if (length(line) == 0 || !delimiter_given) return(line)
  split <- record_fields(line, delimiter)
  if (is.null(split$fields)) return(line)
  swapped <- swap_end_names(split$fields, ends)
  if (identical(swapped, split$fields)) return(line)
  n <- length(line)
  ending <- raw()
  if (line[n] == line_feed) {
    ending <- if (n > 1 && line[n - 1] == as.raw(0x0D)) line[(n - 1):n] else line_feed
  }
  fields <- paste0("\"", gsub("\"", "\"\"", enc2utf8(swapped), fixed = TRUE), "\"")
  c(charToRaw(paste(fields, collapse = delimiter)), ending)
}

# A note for a library message that names a column by the library's name
# for one of the ends, or NULL.
renamed_end_note <- function(message, artifact) {
  ends <- artifact$ends
  end <- parse_library_message(message, names(ends))$column
  if (is.character(end) && end %in% names(ends)) {
    sprintf("column '%s' is the table's '%s'", end, escape_text(ends[[end]]))
  }
}
