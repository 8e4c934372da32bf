# vk_guess_columns(): a recipe proposed from the first records of a file, for
# vk_read_delim() to read the whole of it as strictly as a declared one.

check_count <- function(value, name, least) {
  if (!is.numeric(value) || length(value) != 1 || is.na(value) || value < least ||
      value != round(value) || is.infinite(value)) {
    stop(sprintf("%s must be a whole number from %d", name, least), call. = FALSE)
  }
}

check_guess_arguments <- function(n, delimiter, header, skip_lines, bool_values) {
  # n = Inf samples the whole file.
  if (!identical(n, Inf)) check_count(n, "n", 1)
  check_count(skip_lines, "skip_lines", 0)
  if (!isTRUE(header) && !isFALSE(header)) stop("header must be TRUE or FALSE", call. = FALSE)
  if (!is.null(bool_values)) check_bool_values(bool_values)
  if (!is.null(delimiter) &&
      (!is.character(delimiter) || length(delimiter) != 1 || is.na(delimiter) ||
       !library_reads_delimiter(delimiter))) {
    stop(sprintf(paste("vellumkite reads comma-, tab- and semicolon-separated files;",
                       "the delimiter %s is none of ',', '\\t' and ';'"),
                 deparsed(delimiter)), call. = FALSE)
  }
}

# The arguments that vk_read_delim() needs again, where they differ from its
# defaults.
guess_read_arguments <- function(header, skip_lines, missing_values, wide_int64) {
  arguments <- list()
  if (!header) arguments$header <- FALSE
  if (skip_lines > 0) arguments$skip_lines <- skip_lines
  if (!identical(missing_values, c("NA", ""))) {
    arguments["missing_values"] <- list(missing_values)
  }
  # An int64 value that a double cannot hold exactly was seen: read them exact.
  if (wide_int64) {
    arguments$int64 <- if (requireNamespace("bit64", quietly = TRUE)) "integer64" else "character"
  }
  arguments
}

# Whether a sampled int64 column holds a value beyond 2^53 in magnitude,
# which vk_read_delim()'s default int64 = "double" refuses.
holds_wide_int64 <- function(types, strings) {
  for (j in which(types == "int64")) {
    values <- strings[[j]]
    values <- values[!is.na(values)]
    # 2^53 + 1 rounds to 2^53 as a double: only 2^53 itself is exact there.
    edge <- values %in% c("9007199254740992", "-9007199254740992")
    if (any(abs(as.numeric(values)) >= 2^53 & !edge)) return(TRUE)
  }
  FALSE
}

# The library's failure for a sample without the line it starts from, or
# NULL when it has that line. Without a header an empty sample decodes, but
# holds no record to guess from.
short_sample_failure <- function(sample, header, skip_lines, artifact) {
  if (sample_line_count(sample) > skip_lines) return(NULL)
  options <- list(columns = list(list(name = "x", type = "string")), delimiter = ",",
                  missing_values = NULL, header = header, skip_lines = skip_lines)
  # The artifact itself where it can be read again: R's decompressors take a
  # damaged compressed file for a short one, where the library names the
  # damage.
  envelope <- if (reopenable(artifact)) {
    library_decode("delimited-text-v3", artifact$path, artifact$compression, options)
  } else {
    library_decode("delimited-text-v3", sample$path, "none", options)
  }
  if (!is.null(envelope$category)) return(envelope)
  list(category = "decode", message = "delimited artifact has no record to guess columns from")
}

#' Propose the columns of a delimited file
#'
#' `vk_guess_columns()` reads the header and the first `n` data records of a
#' delimited file and proposes, for each column, the strictest type that
#' accepts every sampled value: `"bool"`, then `"int64"`, then `"float64"`,
#' then `"string"`. Each type is decided by the library, which reads every
#' sampled value of a column with the type proposed for it, so the time of
#' a guess grows with the sample, not with its columns times its types. A text
#' column whose every value is an ISO 8601 date (`2024-01-31`) is proposed
#' as `"date"`, one of times (`2024-01-31T10:20:30Z`, or with an offset such
#' as `+02:00`) as `"datetime"`. A column whose sampled values are all
#' missing is proposed as `"bool"`, the strictest type.
#'
#' The guess reads only the sample: [vk_read_delim()] with the proposal
#' still reads the whole file strictly, so a value further on that the
#' proposal does not accept fails there, with its row and column.
#'
#' @param path The file, as [vk_read_delim()] takes it: a path (`~` is
#'   expanded), literal text in `I()`, a raw vector or a connection.
#' @param n The number of data records sampled, from 1; `Inf` samples the
#'   whole file.
#' @param delimiter `","`, `"\t"` or `";"`; by default the one of them that
#'   splits the first record into the most fields and reads every sampled
#'   record alike. The library reads no other delimiter: a file whose lines
#'   only `"|"` would split fails with a message that says so.
#' @param header Whether a header line names the columns. A header whose
#'   first field is empty, as `write.csv()` writes with row names, is read
#'   as that layout: the proposal has `row_names = TRUE` and leaves that
#'   column out. Without a header the columns are named `V1`, `V2`, ...
#' @param skip_lines The number of preamble lines before the header or the
#'   data.
#' @param missing_values The field texts that mean "missing", as in
#'   [vk_read_delim()]; missing values are accepted by every type.
#' @param bool_values The spelling of bools, true first: by default the
#'   library's `c("true", "false")`, R's `c("TRUE", "FALSE")` or Python's
#'   `c("True", "False")`, whichever most columns use (one spelling per
#'   file; the others' columns are proposed as `"string"`).
#' @param compression `"none"`, `"gzip"` or `"bzip2"`; by default told from
#'   the file's first bytes.
#'
#' @return A named character vector of types, one per column in field
#'   order, of class `"vellumkite_columns"`, with the attributes `delimiter`
#'   and `bool_values` found, and `row_names = TRUE` for `write.csv()`'s
#'   layout; [vk_read_delim()] takes these from the columns, also after
#'   subsetting them. It prints as the code that reads the file, to paste
#'   into a script, with the path it was given. `header`, `skip_lines` and
#'   `missing_values` other than [vk_read_delim()]'s defaults, and `int64`
#'   (`"integer64"` with bit64 installed, else `"character"`) when a sampled
#'   int64 value is beyond 2^53, are kept in the attribute `read_arguments`,
#'   which [vk_read_delim()] honours where the call does not give them.
#'
#' @section Failures:
#' A sample the library cannot read as delimited text at all (a quoting
#' fault, a record with the wrong number of fields, a missing file) raises
#' the condition [vk_read_delim()] would, of class
#' `"vellumkite_<category>_error"`, with the same `record`, `row` and
#' `path`. A header whose name is empty or repeated is such a fault, at the
#' header's record. A FIFO or a device is refused before it is opened,
#' since the proposal is for reading the same bytes again: copy it to a
#' regular file first. An interrupt ends the guess with the condition
#' `"vellumkite_interrupted_error"` or R's own interrupt, never with a
#' proposal.
#'
#' @seealso [vk_read_delim()], which reads the file with the proposal.
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' columns <- vk_guess_columns(stations)
#' columns
#' vk_read_delim(stations, columns)
#'
#' # R's spelling of bools and a tab delimiter are found as well.
#' text <- I("id\tok\tday\n1\tTRUE\t2024-01-31\n2\tNA\t2024-02-29\n")
#' vk_guess_columns(text)
#' @export
vk_guess_columns <- function(path, n = 1000, delimiter = NULL, header = TRUE, skip_lines = 0,
                             missing_values = c("NA", ""), bool_values = NULL,
                             compression = NULL) {
  call <- sys.call()
  check_guess_arguments(n, delimiter, header, skip_lines, bool_values)
  missing_values <- utf8_texts(missing_values)
  bool_values <- utf8_texts(bool_values)
  scope <- temporary_scope()
  on.exit(release_scope(scope))
  artifact <- artifact_input(path, compression, scope)
  check_sample_source(artifact, call)
  sample <- cut_sample(artifact, skip_lines + header + n, scope)
  short <- short_sample_failure(sample, header, skip_lines, artifact)
  if (!is.null(short)) raise_in_artifact(short$category, short$message, artifact, call)

  reading <- read_sample(sample, delimiter, header, skip_lines, missing_values, artifact, call,
                         scope)
  spellings <- if (is.null(bool_values)) {
    c(list(library_bool_values), other_bool_values)
  } else {
    list(bool_values)
  }
  guess <- guess_types(reading$layout, reading$strings, spellings, scope)
  types <- guess$types
  if (reading$layout$row_names) types <- types[-1]
  wide <- holds_wide_int64(guess$types, reading$strings)
  columns <- new_columns(types, reading$layout$delimiter, guess$bool_values,
                         reading$layout$row_names,
                         guess_read_arguments(header, skip_lines, missing_values, wide))
  if (is.character(path) && !inherits(path, "AsIs")) attr(columns, "path") <- path
  columns
}
