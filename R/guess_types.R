# The strictest type of each column that accepts every sampled value, found
# by decoding: propose, decode, and step back the column the library's
# failure names. The library reports only the first failing field, so each
# failure is followed by a decode of that one record to see which type
# accepts the value, and the column steps there at once.

type_lattice <- c("bool", "int64", "float64", "string")

# The column and data row that a typing failure names ("invalid int64 value
# 'x' at row 3, column 'age'"), or NULL for any other failure. The value may
# hold any text, so the message is read from its end, the longest name first.
typing_failure_place <- function(message, names) {
  for (j in order(-nchar(names))) {
    suffix <- sprintf(", column '%s'", names[j])
    if (!endsWith(message, suffix)) next
    head <- substr(message, 1, nchar(message) - nchar(suffix))
    row <- regmatches(head, regexpr(" at row [0-9]+$", head))
    if (length(row) == 1) return(list(column = j, row = as.numeric(sub(" at row ", "", row))))
  }
  NULL
}

# The strictest type above `type` that accepts field `j` of the record on
# `line` of the sample: the record alone is decoded with that column typed
# and the others text.
accepting_type <- function(sample, layout, line, j, type) {
  record <- sample_line(sample, line)
  single <- layout
  single$header <- FALSE
  single$skip_lines <- 0
  above <- type_lattice[seq_along(type_lattice) > match(type, type_lattice)]
  for (candidate in setdiff(above, "string")) {
    types <- rep("string", length(layout$names))
    types[j] <- candidate
    options <- sample_options(single, types, NULL)
    if (is.null(decode_bytes("delimited-text-v3", record, options)$category)) {
      return(candidate)
    }
  }
  "string"
}

# Whether a column's sampled texts are all bools in `spelling`, as the R face
# converts them.
spelled_bools <- function(values, spelling, name) {
  tryCatch({
    spelled_bool_column(values, spelling, name)
    TRUE
  }, vellumkite_error = function(condition) FALSE)
}

# Steps the columns of `proposal` until the library decodes `sample` with it.
# A proposal holds `types` (the library's, one per recipe column) and
# `spelled`, the columns whose bools are spelled otherwise: text to the
# library, converted in R. `spellings` are the bool spellings still open,
# the library's first; `strings` the texts of the whole sample.
settle_types <- function(proposal, sample, layout, strings, spellings, missing_values,
                         artifact, call) {
  other_spellings <- Filter(function(spelling) !identical(spelling, library_bool_values),
                            spellings)
  repeat {
    envelope <- decode_sample(sample, layout, proposal$types, missing_values)
    if (is.null(envelope$category)) return(proposal)
    place <- typing_failure_place(envelope$message, layout$names)
    if (is.null(place) || proposal$types[place$column] == "string") {
      raise_sample_failure(envelope, sample_options(layout, proposal$types, missing_values),
                           artifact, call)
    }
    j <- place$column
    if (proposal$types[j] == "bool") {
      fits <- Filter(function(spelling) spelled_bools(strings[[j]], spelling, layout$names[j]),
                     other_spellings)
      if (length(fits) > 0) {
        proposal$types[j] <- "string"
        proposal$spelled[[j]] <- fits[[1]]
        next
      }
    }
    proposal$types[j] <- accepting_type(sample, layout, layout$first_row + place$row - 1, j,
                                        proposal$types[j])
  }
}

# The first proposal: bool for every column, with the library's spelling when
# it is open, else with the other spelling where every text fits it and
# int64 where not.
first_proposal <- function(layout, strings, spellings) {
  k <- length(layout$names)
  proposal <- list(types = rep("bool", k), spelled = vector("list", k))
  if (layout$row_names) proposal$types[1] <- "string"
  if (!any(vapply(spellings, identical, NA, library_bool_values))) {
    for (j in guessed_columns(layout)) {
      if (spelled_bools(strings[[j]], spellings[[1]], layout$names[j])) {
        proposal$types[j] <- "string"
        proposal$spelled[[j]] <- spellings[[1]]
      } else {
        proposal$types[j] <- "int64"
      }
    }
  }
  proposal
}

# The recipe columns whose type is guessed: all but write.csv's row names.
guessed_columns <- function(layout) {
  setdiff(seq_along(layout$names), if (layout$row_names) 1L)
}

# One spelling of bools per file: the one given, or the one that more columns
# with a value use, the library's on a tie. The other's columns become text;
# columns without a value are bools in either. Returns the proposal with
# `bool_values`.
choose_spelling <- function(proposal, strings, spellings) {
  present <- vapply(strings, function(values) any(!is.na(values)), NA)
  spelled <- !vapply(proposal$spelled, is.null, NA)
  native <- proposal$types == "bool" & present
  chosen <- spellings[[1]]
  if (length(spellings) > 1 && sum(spelled) > sum(native)) chosen <- spellings[[2]]
  if (!identical(chosen, library_bool_values)) {
    proposal$types[native] <- "string"
    proposal$types[spelled] <- "bool"
  }
  proposal$bool_values <- chosen
  proposal
}

# A text column whose every sampled value is a date (2024-01-31), or every
# one a time (2024-01-31T10:20:30Z, or with an offset), as the R face reads
# them; NULL otherwise.
text_column_type <- function(values, name) {
  present <- unique(values[!is.na(values)])
  if (length(present) == 0) return(NULL)
  converts <- function(converter, texts) {
    tryCatch({
      converter(texts, name)
      TRUE
    }, vellumkite_error = function(condition) FALSE)
  }
  for (type in c("date", "datetime")) {
    converter <- if (type == "date") date_column else datetime_column
    # Most text columns fail on their first value; only those are converted whole.
    if (converts(converter, present[1]) && converts(converter, present)) return(type)
  }
  NULL
}

# The proposed types, one per recipe column, in the R face's names.
guess_types <- function(sample, layout, strings, spellings, missing_values, artifact, call) {
  proposal <- first_proposal(layout, strings, spellings)
  # Most columns step on their first values: a few rows settle them with
  # small decodes before the whole sample confirms them.
  prefix <- sample_prefix(sample, layout$first_row + 15)
  if (!is.null(prefix)) {
    on.exit(release_sample(prefix))
    proposal <- settle_types(proposal, prefix, layout, strings, spellings, missing_values,
                             artifact, call)
  }
  proposal <- settle_types(proposal, sample, layout, strings, spellings, missing_values,
                           artifact, call)
  proposal <- choose_spelling(proposal, strings, spellings)
  types <- proposal$types
  text <- which(types == "string" & vapply(proposal$spelled, is.null, NA))
  for (j in intersect(text, guessed_columns(layout))) {
    types[j] <- text_column_type(strings[[j]], layout$names[j]) %||% types[j]
  }
  list(types = stats::setNames(types, layout$names), bool_values = proposal$bool_values)
}
