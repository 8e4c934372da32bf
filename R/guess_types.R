# The strictest type of each column that accepts every sampled value,
# decided by the library: the columns are asked type by type, each column
# leaving at the first type that accepts all its texts (see
# columns_accepting()). The library reads each sampled text with its
# column's type, so it reads the sample with the proposal.

# Whether a column's sampled texts are all bools in `spelling`, as the R face
# converts them.
spelled_bools <- function(values, spelling, name) {
  tryCatch({
    spelled_bool_column(values, spelling, name)
    TRUE
  }, vellumkite_error = unless_interrupted(FALSE))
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
    first <- first_texts(strings[open])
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

# The first present text of each column, NA for a column without one.
first_texts <- function(strings) {
  vapply(strings, function(values) {
    present <- values[!is.na(values)]
    if (length(present) > 0) present[[1]] else NA_character_
  }, "")
}

# The recipe columns whose type is guessed: all but write.csv's row names.
guessed_columns <- function(layout) {
  setdiff(seq_along(layout$names), if (layout$row_names) 1L)
}

# One spelling of bools per file: the one given, or the one that the most
# columns with a value use, the earliest of `spellings` on a tie. The other
# spellings' columns become text; columns without a value are bools in any.
# Returns the proposal with `bool_values`.
choose_spelling <- function(proposal, strings, spellings) {
  present <- vapply(strings, function(values) any(!is.na(values)), NA)
  native <- proposal$types == "bool" & present
  uses <- vapply(spellings, function(spelling) {
    if (identical(spelling, library_bool_values)) return(sum(native))
    sum(present & vapply(proposal$spelled, identical, NA, spelling))
  }, 0)
  chosen <- spellings[[which.max(uses)]]
  if (!identical(chosen, library_bool_values)) {
    proposal$types[native] <- "string"
    proposal$types[vapply(proposal$spelled, identical, NA, chosen)] <- "bool"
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
  first <- first_texts(strings)
  !is.na(first) & (grepl(date_pattern, first) | grepl(datetime_pattern, first))
}

# The proposed types, one per recipe column, in the R face's names.
guess_types <- function(layout, strings, spellings, scope) {
  proposal <- probe_proposal(layout, strings, spellings, scope)
  proposal <- choose_spelling(proposal, strings, spellings)
  types <- proposal$types
  text <- intersect(which(types == "string" & vapply(proposal$spelled, is.null, NA)),
                    guessed_columns(layout))
  for (j in text[dated_shape(strings[text])]) {
    types[j] <- text_column_type(strings[[j]], layout$names[j]) %||% types[j]
  }
  list(types = stats::setNames(types, layout$names), bool_values = proposal$bool_values)
}
