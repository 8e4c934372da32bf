# The library's messages by id, read and written by the rows of
# library_messages (library_catalogue.R, generated from the library's own
# list): the R face keeps no text of the library's by hand.

# The text of message `id`, its {name} slots filled in order by `...`.
library_text <- function(id, ...) {
  text <- library_messages$text[match(id, library_messages$id)]
  for (value in c(...)) {
    text <- sub("\\{[a-z_]+\\}", gsub("\\", "\\\\", value, fixed = TRUE), text)
  }
  text
}

# Whether `message` is message `id` (a text without slots) exactly.
is_library_message <- function(message, id) {
  is.character(message) && length(message) == 1 && !is.na(message) &&
    message %in% library_messages$text[match(id, library_messages$id)]
}

# The regular expression of each message's text, slots caught, built once.
message_patterns <- local({
  patterns <- NULL
  function() {
    if (is.null(patterns)) {
      escaped <- gsub("([][.|()^{}+$*?\\\\])", "\\\\\\1", library_messages$text, perl = TRUE)
      patterns <<- paste0("^", gsub("\\\\\\{[a-z_]+\\\\\\}", "(.*)", escaped), "$")
    }
    patterns
  }
})

# What the library's `message` is: list(id, values, record, row, column,
# line), where `values` fill the text's slots and the rest is the place the
# message names (NULL where it names none); NULL for a message that is none
# of the library's. A row's column ends the message, so it is read against
# the declared `columns`, which may hold quotes and commas, when given.
parse_library_message <- function(message, columns = NULL) {
  place <- split_place(message, columns)
  stem <- place$stem
  patterns <- message_patterns()
  for (i in seq_along(patterns)) {
    if (!identical(library_messages$place[i], place$kind) && !identical(place$kind, "none")) next
    caught <- regmatches(stem, regexec(patterns[i], stem))[[1]]
    if (length(caught) == 0) next
    return(list(id = library_messages$id[i], values = caught[-1], record = place$record,
                row = place$row, column = place$column, line = place$line))
  }
  NULL
}

# A message's place suffix, of the kinds the library appends, and the text
# before it. Tried longest first: a place is at the very end.
split_place <- function(message, columns) {
  at_record <- regmatches(message, regexec("^(.*) at record ([0-9]+)$", message))[[1]]
  if (length(at_record) == 3) {
    return(list(kind = "record", stem = at_record[2], record = as.numeric(at_record[3])))
  }
  at_line <- regmatches(message, regexec("^(.*) at line ([0-9]+) column ([0-9]+)$", message))[[1]]
  if (length(at_line) == 4) {
    return(list(kind = "line_column", stem = at_line[2], line = as.numeric(at_line[3]),
                column = as.numeric(at_line[4])))
  }
  names <- columns %||% sub("^.*, column '(.*)'$", "\\1", message)
  for (name in names) {
    suffix <- paste0(", column '", name, "'")
    if (!endsWith(message, suffix)) next
    stem <- substr(message, 1L, nchar(message) - nchar(suffix))
    at_row <- regmatches(stem, regexec("^(.*) at row ([0-9]+)$", stem))[[1]]
    if (length(at_row) == 3) {
      return(list(kind = "row_column", stem = at_row[2], row = as.numeric(at_row[3]),
                  column = name))
    }
  }
  list(kind = "none", stem = message)
}

# The place of a cell as the library writes it, for the R face's own
# failures of a value: "at row 3, column 'x'".
cell_place <- function(row, column) {
  sprintf("at row %.0f, column '%s'", row, column)
}

# The place of a record, and of its data row where it is one, as the R face
# adds it to a message that names none: " at record 12, row 11".
record_place <- function(record, row = NULL) {
  place <- sprintf(" at record %.0f", record)
  if (!is.null(row)) place <- sprintf("%s, row %.0f", place, row)
  place
}
