# The strictest type of each column that accepts every sampled value,
# decided by the library: the columns are asked type by type, each column
# leaving at the first type that accepts all its texts (see
# columns_accepting()), and the whole sample is then decoded with the
# proposal. Should that decode still refuse a field, the column it names
# steps on until the library reads the sample.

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
accepting_type <- function(sample, layout, line, j, type, scope) {
  record <- sample_line_file(sample, line, scope)
  single <- layout
  single$header <- FALSE
  single$skip_lines <- 0
  above <- type_lattice[seq_along(type_lattice) > match(type, type_lattice)]
  for (candidate in setdiff(above, "string")) {
    types <- rep("string", length(layout$names))
    types[j] <- candidate
    options <- sample_options(single, types, NULL)
    if (is.null(library_decode("delimited-text-v3", record, "none", options)$category)) {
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
  }, vellumkite_error = unless_interrupted(FALSE))
}

# Steps the columns of `proposal` until the library decodes `sample` with it.
# A proposal holds `types` (the library's, one per recipe column) and
# `spelled`, the columns whose bools are spelled otherwise: text to the
# library, converted in R. `spellings` are the bool spellings still open,
# the library's first; `strings` the texts of the whole sample.
settle_types <- function(proposal, sample, layout, strings, spellings, missing_values,
                         artifact, call, scope) {
  other_spellings <- Filter(function(spelling) !identical(spelling, library_bool_values),
                            spellings)
  repeat {
    envelope <- decode_sample(sample, layout, proposal$types, missing_values)
    if (is.null(envelope$category)) return(proposal)
    place <- typing_failure_place(envelope$message, layout$names)
    if (is.null(place) || proposal$types[place$column] == "string") {
      raise_sample_failure(envelope, sample_options(layout, proposal$types, missing_values),
                           sample, artifact, call)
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
                                        proposal$types[j], scope)
  }
}

# The proposal from asking the library type by type: bool with the
# library's spelling when it is open, then for the columns it refuses the
# other spelling where every text fits it (text to the library, converted
# in R), then int64 and float64; text for the rest.
probe_proposal <- function(layout, strings, spellings, scope) {
  k <- length(layout$names)
  proposal <- list(types = rep("string", k), spelled = vector("list", k))
  open <- guessed_columns(layout)
  lines <- vector("list", k)
  lines[open] <- probe_lines(strings[open])
  if (any(vapply(spellings, identical, NA, library_bool_values))) {
    accepted <- columns_accepting(lines[open], "bool", scope) %in% TRUE
    proposal$types[open[accepted]] <- "bool"
    open <- open[!accepted]
  }
  for (spelling in Filter(function(s) !identical(s, library_bool_values), spellings)) {
    # Only a column whose first text is one of the spelling's (or that has
    # none) can fit it.
    first <- vapply(strings[open], function(values) {
      present <- values[!is.na(values)]
      if (length(present) > 0) present[[1]] else NA_character_
    }, "")
    fits <- open[is.na(first) | first %in% spelling]
    fits <- fits[vapply(fits, function(j) {
      spelled_bools(strings[[j]], spelling, layout$names[j])
    }, NA)]
    for (j in fits) proposal$spelled[[j]] <- spelling
    open <- setdiff(open, fits)
  }
  for (type in c("int64", "float64")) {
    accepted <- columns_accepting(lines[open], type, scope) %in% TRUE
    proposal$types[open[accepted]] <- type
    open <- open[!accepted]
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
    }, vellumkite_error = unless_interrupted(FALSE))
  }
  for (type in c("date", "datetime")) {
    converter <- if (type == "date") date_column else datetime_column
    # Most text columns fail on their first value; only those are converted whole.
    if (converts(converter, present[1]) && converts(converter, present)) return(type)
  }
  NULL
}

# Whether a column's first present text has the shape of a date or a time,
# for all columns at once: only those are tried as dates and times.
dated_shape <- function(strings) {
  first <- vapply(strings, function(values) {
    present <- values[!is.na(values)]
    if (length(present) > 0) present[[1]] else NA_character_
  }, "")
  !is.na(first) & (grepl(date_pattern, first) | grepl(datetime_pattern, first))
}

# The proposed types, one per recipe column, in the R face's names.
guess_types <- function(sample, layout, strings, spellings, missing_values, artifact, call,
                        scope) {
  proposal <- probe_proposal(layout, strings, spellings, scope)
  proposal <- settle_types(proposal, sample, layout, strings, spellings, missing_values,
                           artifact, call, scope)
  proposal <- choose_spelling(proposal, strings, spellings)
  types <- proposal$types
  text <- intersect(which(types == "string" & vapply(proposal$spelled, is.null, NA)),
                    guessed_columns(layout))
  for (j in text[dated_shape(strings[text])]) {
    types[j] <- text_column_type(strings[[j]], layout$names[j]) %||% types[j]
  }
  list(types = stats::setNames(types, layout$names), bool_values = proposal$bool_values)
}
