# From a file to the R object in one call: the vk_read_* functions build the
# recipe, decode with vk_decode(), raise a failure as a condition and convert
# the components.

# The compression of each path, from its first bytes unless given.
compressions_for <- function(paths, compression) {
  if (!is.null(compression)) {
    if (!is.character(compression) || !length(compression) %in% c(1L, length(paths))) {
      stop("compression must be a string, or one string per path", call. = FALSE)
    }
    return(rep_len(compression, length(paths)))
  }
  vapply(paths, detect_compression, "", USE.NAMES = FALSE)
}

expand_paths <- function(paths) {
  if (!is.character(paths) || length(paths) == 0 || anyNA(paths)) {
    stop("expected file paths as a character vector without NA", call. = FALSE)
  }
  enc2native(path.expand(paths))
}

# The artifacts of a request, one per input, each with its compression: one
# for all, one per input, or told from each artifact's first bytes.
artifacts_for <- function(inputs, compression, scope) {
  compression <- compression_per_input(compression, length(inputs))
  lapply(seq_along(inputs), function(i) artifact_input(inputs[[i]], compression[[i]], scope))
}

# The compression of each of `n` inputs as a list: NULL (told from each
# input's bytes) for all, one for all, or one per input.
compression_per_input <- function(compression, n) {
  if (!is.null(compression) &&
      (!is.character(compression) || !length(compression) %in% c(1L, n))) {
    stop("compression must be a string, or one string per file", call. = FALSE)
  }
  compression <- if (is.null(compression)) list(NULL) else as.list(compression)
  rep_len(compression, n)
}

# R's names for column types, beside the library's own.
r_type_names <- c(double = "float64", numeric = "float64", character = "string",
                  logical = "bool")

library_type_names <- c("bool", "int64", "float64", "string")

# Types the R face reads on top of the library's, each with the library
# type it is read as: dates and times come as text and are converted here,
# "integer" is int64 made R integers, "factor" text made a factor, and
# "skip" text that the library checks and the frame leaves out.
face_types <- c(date = "string", datetime = "string", integer = "int64", factor = "string",
                skip = "string")

# The columns as a named character vector of types, R's names turned into
# the library's; a type that is none of them is refused before anything is
# read.
column_types <- function(columns) {
  if (is.list(columns) && !is.object(columns)) {
    ok <- vapply(columns, function(column) {
      is.list(column) && is.character(column$name) && length(column$name) == 1 &&
        is.character(column$type) && length(column$type) == 1
    }, NA)
    if (!all(ok)) return(NULL)
    columns <- stats::setNames(vapply(columns, function(column) column$type, ""),
                               vapply(columns, function(column) column$name, ""))
  }
  if (!is.character(columns)) {
    stop("columns must be a named character vector of type names or a list of column lists",
         call. = FALSE)
  }
  if (is.null(names(columns)) || anyNA(names(columns)) || anyNA(columns)) {
    stop("columns must be named: c(id = \"int64\", name = \"string\")", call. = FALSE)
  }
  types <- unclass(columns)
  attributes(types) <- NULL
  known <- types %in% names(r_type_names)
  types[known] <- r_type_names[types[known]]
  unknown <- which(!types %in% c(library_type_names, names(face_types)))
  if (length(unknown) > 0) {
    j <- unknown[1]
    stop(sprintf("column '%s' has the unknown type '%s'; the types are %s", names(columns)[j],
                 types[j], paste0("\"", c(library_type_names, names(face_types),
                                           names(r_type_names)), "\"", collapse = ", ")),
         call. = FALSE)
  }
  stats::setNames(types, names(columns))
}

# The recipe's column list from a named character vector of type names, or
# the list form as it is.
recipe_columns <- function(columns) {
  types <- column_types(columns)
  if (is.null(types)) return(columns)
  library_types <- ifelse(types %in% names(face_types), face_types[types], types)
  unname(Map(function(name, type) list(name = name, type = type), names(types),
             unname(library_types)))
}

delimited_recipe <- function(columns, delimiter, missing_values) {
  list(columns = recipe_columns(columns), delimiter = delimiter,
       missing_values = missing_values)
}

# Decodes the artifacts; a failure is raised with its place in them. With a
# `frame` request (frame_request()), the value holds the columns of the data
# frame in place of the components.
decode_request <- function(decoder, artifacts, options, call, frame = NULL) {
  paths <- vapply(artifacts, function(artifact) artifact$path, "")
  compressions <- vapply(artifacts, function(artifact) artifact$compression, "")
  request <- options
  attr(request, "vellumkite_frame") <- frame
  envelope <- vk_decode(decoder, paths, compressions, request, FALSE)
  if (!is.null(envelope$category)) {
    raise_with_place(envelope, list(decoder = decoder, artifacts = artifacts,
                                    options = options), call)
  }
  envelope$value
}

# What the vk_read_* functions of several inputs share: the inputs made
# artifacts, the recipe's texts in UTF-8, the decode with a failure raised in
# place, and the artifacts released on every path. The recipe is built
# before any input is touched. Returns the components and the artifacts,
# whose labels name them in later messages. `prepare(artifacts, scope)`, when
# given, gives the artifacts the library reads in their place.
read_artifacts <- function(decoder, inputs, compression, options, call, prepare = NULL) {
  options <- utf8_texts(options)
  scope <- temporary_scope()
  on.exit(release_scope(scope))
  artifacts <- artifacts_for(inputs, compression, scope)
  if (!is.null(prepare)) artifacts <- prepare(artifacts, scope)
  value <- decode_request(decoder, artifacts, options, call)
  list(components = value$components, artifacts = artifacts)
}

# Runs `expr`, a conversion of what was read from `artifact`, raising its
# failures with the artifact's name.
converting <- function(expr, artifact, call) {
  tryCatch(expr, vellumkite_error = function(condition) {
    if (is_interrupt(condition)) stop(condition)
    raise_in_artifact(condition$category, condition$library_message, artifact, call,
                      row = condition$row)
  })
}

#' Read a delimited file into a data frame
#'
#' `vk_read_delim()` decodes one delimited-text artifact (CSV, TSV,
#' semicolon-separated; plain, gzip or bzip2) strictly against the declared
#' columns and returns it as a data frame, with `NA` wherever a value is
#' missing. It is [vk_decode()] with the recipe built from the arguments,
#' a failure raised as an R error that says where the file departs from the
#' recipe, and [vk_as_data_frame()] applied to the components.
#' [vk_guess_columns()] proposes the columns from the file itself.
#'
#' @param path The artifact: a file path (`~` is expanded), literal text in
#'   [I()] (`I("a,b\n1,2")`), a raw vector, or a connection. What is not a
#'   file is written to a temporary file, decoded, and removed, also when
#'   the call fails or is interrupted. Literal text keeps its bytes (text
#'   marked Latin-1 becomes UTF-8), so invalid UTF-8 fails as in a file. A
#'   connection is opened for the call and closed after, unless it is open
#'   already; one opened in text mode, such as [textConnection()], is read
#'   as lines. Several file paths read as one frame, rows in the files'
#'   order: each file is read as it would be alone (it must have the
#'   declared columns), on the backends of [vk_decode_many()] (a future
#'   plan set for the session spreads the files), and the first file that
#'   fails, in that order, fails the call with its own place.
#' @param columns The columns in field order, as a named character vector of
#'   type names (`c(id = "int64", name = "string", score = "float64", ok =
#'   "bool", day = "date")`), as [vk_guess_columns()] proposes them, or in
#'   the recipe's list form (`list(list(name = "id", type = "int64"), ...)`).
#'   R's type names are taken too: `"double"` and `"numeric"` for float64,
#'   `"character"` for string, `"logical"` for bool. `"integer"` reads int64
#'   values as R integers (a value outside R's integer range fails with its
#'   row and column), `"factor"` text as a factor (levels in C-locale
#'   order), and `"skip"` a column that is checked as text and left out of
#'   the frame. A type that is none of these fails before the file is read,
#'   naming the column. `"date"` reads ISO 8601 dates (`2024-01-31`) as `Date`, and
#'   `"datetime"` times as R's and data.table's writers write them
#'   (`2024-01-31T10:20:30+02:00`, `2024-01-31 10:20:30`,
#'   `2024-01-31T02:30:15.500Z`: a `T` or a space, optional fractional
#'   seconds, then `Z`, an offset or nothing, a local time in `tz`) as
#'   `POSIXct` in `tz`; any other form, or a time no calendar has
#'   (`2024-02-30`, `25:00:00`), fails with its row and column.
#' @param delimiter The recipe's `delimiter`: `","`, `";"` or `"\t"`. By
#'   default the `delimiter` attribute of `columns` (set by
#'   [vk_guess_columns()]), else `","`.
#' @param missing_values The recipe's `missing_values`: the field texts that
#'   mean "missing", compared exactly; `NULL` for none. The default,
#'   `c("NA", "")`, makes `NA` and empty fields missing in every column.
#' @param header,skip_lines The version-3 recipe's `header` and
#'   `skip_lines`: whether a header line follows `skip_lines` preamble
#'   lines. With the defaults (`TRUE`, `0`) the file starts with its header
#'   and is read by the decoder `"delimited-text"`; otherwise by
#'   `"delimited-text-v3"`.
#' @param compression `"none"`, `"gzip"` or `"bzip2"`; by default told from
#'   the artifact's first bytes, whatever its name. xz, zip and zstd files
#'   are refused by name; a FIFO or device keeps the rule of the name (`.gz`
#'   gzip, `.bz2` bzip2).
#' @param int64 How int64 columns come to R: `"double"` (the default; a
#'   value beyond 2^53 in magnitude, which a double cannot hold exactly,
#'   fails with its row and column), `"integer64"` (bit64's class, exact) or
#'   `"character"` (exact decimal text). See [vk_as_data_frame()].
#' @param bool_values The two tokens of bool columns, for true and for false:
#'   by default the `bool_values` attribute of `columns`, else the spelling
#'   of the file's first 1000 rows: the library's `c("true", "false")`, R's
#'   `c("TRUE", "FALSE")` (`write.csv`, `data.table::fwrite`,
#'   `readr::write_csv`) or Python's `c("True", "False")`, the library's when
#'   none fits (or for a FIFO or a device, which cannot be read twice). Any
#'   other present token fails with its row and column.
#' @param row_names `TRUE` reads the default layout of [utils::write.csv()]:
#'   a header whose first field is empty (or, as [utils::write.table()]
#'   writes it, a header of the other names alone), then a first column of
#'   row names,
#'   which become the data frame's row names; `columns` declares the other
#'   columns, which must match the rest of the header. By default the
#'   `row_names` attribute of `columns`, else `FALSE`.
#' @param encoding The file's encoding, `"UTF-8"` by default, which the
#'   library reads directly. Any other name that [iconv()] knows
#'   (`"latin1"`, `"windows-1252"`, `"UTF-16LE"`) converts the file on the
#'   way in: its lines pass through R's text connection into a temporary
#'   UTF-8 file, which costs about what [readLines()] of the file costs,
#'   plus the disk space of its text; a line end is then always a line feed.
#' @param id With several files, `NULL` or the name of a first column that
#'   holds each row's file path, as readr's `id`.
#' @param tz The time zone of `"datetime"` values written without `Z` or an
#'   offset, and of the `POSIXct` columns returned: `"UTC"` by default.
#' @param lazy `TRUE` (the default) gives character columns as lazy
#'   vectors: each R string is made when R code first asks for that element,
#'   so a column that is never looked at costs no strings. They behave as
#'   ordinary character vectors in every way R code can see (elements,
#'   encodings, `identical()`, `serialize()`); calls that need the whole
#'   data at once, such as [order()], [sort()] with the radix method,
#'   data.table's copies and the first change to an element, make all of a
#'   column's strings then. The decode itself is complete and strict before
#'   anything is returned. `FALSE` gives ordinary vectors with every string
#'   made.
#'
#' @return A data frame with one column per declared column, named as
#'   declared, and one row per data record: float64 columns are doubles, bool
#'   columns logical, string columns character, int64 columns as `int64`
#'   says, date columns `Date`, datetime columns `POSIXct`, and every missing
#'   value is `NA`. The attribute `"vellumkite_types"` keeps the declared
#'   type of each column (and `"vellumkite_bool_values"` a spelling other
#'   than the library's), so that [vk_digest()] of the frame gives the
#'   digest of the file.
#'
#' @section Failures:
#' Every failure (a bad token, a header that does not match, a missing file,
#' a bad recipe) is raised as an error condition of class
#' `"vellumkite_<category>_error"` and `"vellumkite_error"`; see
#' [vk_value()]. Its message is the library's message followed by the place
#' where the library's own message names none: the record (the line, counted
#' from 1 with preamble and header) and the data row, the file, and the
#' start of that record with its control bytes escaped. A header that does
#' not match says which field differs from which declared name. The
#' message then says how to mend the fault where the R face knows it (the
#' field counts of a record with the wrong number, that a line is empty, a
#' quoted field that runs past its line, a byte-order mark, a file that is
#' not UTF-8, an infinity, a zero-based or qid LIBSVM file), also in the
#' condition's `remedy`. The
#' condition also holds `library_message`, `record`, `row` and `path`. A
#' place is reported only when the library confirms it by decoding that
#' record alone; the search runs only after a failure, and only in a file
#' that gives the same bytes when read again: a FIFO, a device or a file of
#' `/proc` keeps the library's message with its name. Nothing is returned
#' in part. An interrupt, also during the search, ends the call with the
#' condition `"vellumkite_interrupted_error"` or R's own interrupt.
#'
#' @seealso [vk_guess_columns()] to propose the columns, [vk_decode()] for
#'   the recipe's rules, [vk_digest()] to compare the data frame with other
#'   readings.
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' types <- c(station = "string", elevation_m = "float64", readings = "int64",
#'            active = "bool", note = "string")
#' vk_read_delim(stations, types)
#' str(vk_read_delim(stations, types, int64 = "character"))
#'
#' # The compression is told from the file's first bytes.
#' gz <- system.file("extdata", "stations.csv.gz", package = "vellumkite")
#' all.equal(vk_read_delim(gz, types), vk_read_delim(stations, types))
#'
#' # A tab-separated export with two preamble lines.
#' export <- system.file("extdata", "stations-export.tsv", package = "vellumkite")
#' vk_read_delim(export, types, delimiter = "\t", skip_lines = 2)
#'
#' # What write.csv() writes, read back as it was written.
#' frame <- data.frame(n = c(1L, 2L), ok = c(TRUE, NA), day = as.Date("2024-01-31") + 0:1)
#' file <- tempfile(fileext = ".csv")
#' write.csv(frame, file)
#' vk_read_delim(file, c(n = "integer", ok = "logical", day = "date"),
#'               bool_values = c("TRUE", "FALSE"), row_names = TRUE)
#'
#' # Literal text, and a recipe the text does not meet.
#' vk_read_delim(I("x,y\n1,a\n2,b"), c(x = "integer", y = "character"))
#' tryCatch(vk_read_delim(I("x,y\n1,a\n2,\"b"), c(x = "integer", y = "character")),
#'          vellumkite_decode_error = function(condition) conditionMessage(condition))
#' @export
vk_read_delim <- function(path, columns, delimiter = NULL, missing_values = c("NA", ""),
                          header = TRUE, skip_lines = 0, compression = NULL,
                          int64 = c("double", "integer64", "character"), bool_values = NULL,
                          row_names = NULL, lazy = TRUE, tz = "UTC", id = NULL,
                          encoding = "UTF-8") {
  # A guess's reading settings, where the call does not give them.
  guessed <- attr(columns, "read_arguments", exact = TRUE)
  if (missing(header) && !is.null(guessed$header)) header <- guessed$header
  if (missing(skip_lines) && !is.null(guessed$skip_lines)) skip_lines <- guessed$skip_lines
  if (missing(missing_values) && "missing_values" %in% names(guessed)) {
    missing_values <- guessed$missing_values
  }
  if (missing(int64) && !is.null(guessed$int64)) int64 <- guessed$int64
  int64 <- match.arg(int64)
  check_lazy(lazy)
  if (!is.character(tz) || length(tz) != 1 || is.na(tz)) {
    stop("tz must be a time zone name: \"UTC\", \"Europe/Paris\"", call. = FALSE)
  }
  if (!is.character(encoding) || length(encoding) != 1 || is.na(encoding)) {
    stop("encoding must be an encoding name: \"UTF-8\", \"latin1\"", call. = FALSE)
  }
  if (!is.null(id) && (!is.character(id) || length(id) != 1 || is.na(id) || !nzchar(id))) {
    stop("id must be NULL or the name of the column that holds each row's file", call. = FALSE)
  }
  call <- sys.call()
  if (is.character(path) && !inherits(path, "AsIs") && length(path) != 1) {
    arguments <- list(columns = columns, delimiter = delimiter, missing_values = missing_values,
                      header = header, skip_lines = skip_lines, int64 = int64,
                      bool_values = bool_values, row_names = row_names, lazy = lazy, tz = tz,
                      encoding = encoding)
    return(read_delim_files(path, compression, arguments, id, call))
  }
  if (!is.null(id)) {
    stop("id names each row's file when several files are read", call. = FALSE)
  }
  columns <- utf8_texts(columns)
  missing_values <- utf8_texts(missing_values)
  if (is.null(delimiter)) delimiter <- attr(columns, "delimiter", exact = TRUE) %||% ","
  if (is.null(bool_values)) bool_values <- attr(columns, "bool_values", exact = TRUE)
  # Without a spelling given, the file's first rows tell it (below).
  find_spelling <- is.null(bool_values)
  if (find_spelling) bool_values <- library_bool_values
  bool_values <- utf8_texts(bool_values)
  check_bool_values(bool_values)
  if (is.null(row_names)) row_names <- isTRUE(attr(columns, "row_names", exact = TRUE))
  if (!isFALSE(row_names) && !isTRUE(row_names)) {
    stop("row_names must be TRUE or FALSE", call. = FALSE)
  }
  if (isTRUE(row_names) && !isTRUE(header)) {
    stop("row_names = TRUE reads a header whose first field is empty; it needs header = TRUE",
         call. = FALSE)
  }
  types <- column_types(columns)
  spelled_bools <- !is.null(types) && !identical(bool_values, library_bool_values)
  recipe_types <- types
  if (spelled_bools) recipe_types[recipe_types == "bool"] <- "string"
  options <- delimited_recipe(if (is.null(types)) columns else recipe_types, delimiter,
                              missing_values)
  scope <- temporary_scope()
  on.exit(release_scope(scope))
  artifact <- artifact_input(path, compression, scope)
  if (!toupper(encoding) %in% c("UTF-8", "UTF8")) {
    artifact <- converted_artifact(artifact, encoding, scope, call)
  }

  decoder <- "delimited-text"
  plain_start <- is.numeric(skip_lines) && length(skip_lines) == 1 && !is.na(skip_lines) &&
    skip_lines == 0
  if (isTRUE(row_names)) {
    check_row_names_header(artifact, options, skip_lines, call)
    decoder <- "delimited-text-v3"
    options$columns <- c(list(list(name = row_names_column, type = "string")), options$columns)
    options$header <- FALSE
    options$skip_lines <- skip_lines + 1
  } else if (!isTRUE(header) || !plain_start) {
    decoder <- "delimited-text-v3"
    options$header <- header
    options$skip_lines <- skip_lines
  }
  if (find_spelling && !is.null(types) && "bool" %in% types) {
    bool_values <- spelling_in_first_rows(artifact, decoder, options, names(types)[types == "bool"],
                                          scope)
    spelled_bools <- !identical(bool_values, library_bool_values)
    if (spelled_bools) options$columns <- bools_as_text(options$columns, types)
  }
  frame_columns <- if (!is.null(types)) {
    frame_request(types, options$columns, int64, lazy, row_names)
  }
  value <- decode_request(decoder, list(artifact), options, call, frame_columns)
  columns <- if (is.null(frame_columns)) value$components else value$frame$columns
  columns <- made_components(columns, lazy, int64)
  row_labels <- NULL
  if (isTRUE(row_names)) {
    row_labels <- columns[[1]]
    columns <- columns[-1]
  }
  frame <- converting(delimited_frame(columns, types, int64, if (spelled_bools) bool_values,
                                       row_labels, call, tz, value$frame$rows), artifact, call)
  if (spelled_bools) attr(frame, "vellumkite_bool_values") <- bool_values
  frame
}

# What vk_read_delim() asks the library to make of each column of the
# recipe's `columns` (the declared `types` after a first column of row
# names, when there is one): the frame's own column where the library can
# make it, the texts R converts (dates, times, spelled bools, factors) as
# distinct texts and rows, and the component where R converts it itself
# (int64 as integer64, the row names). See frame_columns.hpp.
frame_request <- function(types, columns, int64, lazy, row_names) {
  library_types <- vapply(columns, function(column) column$type, "")
  if (isTRUE(row_names)) library_types <- library_types[-1]
  forms <- vapply(seq_along(types), function(j) {
    switch(types[[j]],
           float64 = "double",
           int64 = switch(int64, double = "double", character = "character", "component"),
           integer = "integer",
           string = "character",
           bool = if (library_types[[j]] == "bool") "logical" else "codes",
           skip = "skip",
           "codes")
  }, "")
  list(forms = c(if (isTRUE(row_names)) "component", forms), lazy = lazy)
}

# The data frame of delimited-text columns as vk_read_delim() gives it:
# the R face's own types converted from their text, and the declared types
# (`types`, or the components' own when the columns did not name them) kept
# as an attribute. Each column is a component, or what the library made of
# one for a frame_request(): the finished column, list(texts, rows) for text
# that R converts, or NULL for a column left out; `rows` is then the number
# of rows. vk_decode_many() builds its read form from components too.
delimited_frame <- function(columns, types, int64, bool_values = NULL, row_labels = NULL,
                            call = NULL, tz = "UTC", rows = NULL) {
  # "integer" columns are made from the int64 values, never from doubles.
  int64_of <- rep_len(int64, length(columns))
  if (!is.null(types)) int64_of[types == "integer"] <- "character"
  values <- lapply(seq_along(columns), function(j) {
    column <- columns[[j]]
    if (!is_component(column)) return(column)
    component_column(column, int64 = int64_of[[j]], call = call)
  })
  if (!is.null(types)) values <- convert_face_types(values, types, bool_values, columns, tz)
  names <- if (is.null(rows)) component_names(columns) else names(columns)
  if (is.null(rows)) rows <- if (length(values) == 0) 0L else length(values[[1]])
  frame <- structure(values, names = names, row.names = .set_row_names(rows),
                     class = "data.frame")
  if (!is.null(row_labels)) frame <- with_row_names(frame, row_labels)
  if (is.null(types)) types <- vapply(columns, function(component) component$logical_type, "")
  kept <- unname(types) != "skip"
  if (!all(kept)) frame <- frame[kept]
  attr(frame, "vellumkite_types") <- stats::setNames(unname(types[kept]), names(frame))
  frame
}

#' Read LIBSVM files into a sparse matrix and labels
#'
#' `vk_read_libsvm()` decodes one LIBSVM file and returns its features as a
#' `Matrix::dgRMatrix` (compressed sparse rows, one row per sample) and its
#' labels as a vector, as `list(x, y)`, the pair scikit-learn's
#' `load_svmlight_file` returns. `vk_read_libsvm_split()` reads a training
#' and a test file with one recipe (the decoder `"libsvm-split"`) and
#' returns `list(train = list(x, y), test = list(x, y))`. Both need the
#' Matrix package.
#'
#' @param path,train,test The files: paths (`~` is expanded), or literal
#'   text, raw vectors or connections as for [vk_read_delim()].
#' @param feature_count The recipe's `feature_count`: the number of feature
#'   columns, a whole number from 1. Indices in the file are one-based and
#'   must not exceed it.
#' @param label_type The recipe's `label_type`: `"float64"` or `"int64"`.
#' @param compression `"none"`, `"gzip"` or `"bzip2"`, or one per file for
#'   `vk_read_libsvm_split()`; by default told from each file's first bytes.
#' @param int64 How int64 labels come to R, as in [vk_read_delim()]:
#'   doubles by default.
#' @param lazy As in [vk_read_delim()], for int64 labels read as text.
#'
#' @return `vk_read_libsvm()`: `list(x, y)`, `x` a `dgRMatrix` of
#'   samples by `feature_count` columns and `y` the labels, doubles for
#'   float64 labels. `vk_read_libsvm_split()`:
#'   `list(train = list(x, y), test = list(x, y))`, both matrices with
#'   `feature_count` columns.
#'
#' @section Failures:
#' As for [vk_read_delim()]: every failure is raised as a condition of
#' class `"vellumkite_<category>_error"` with the library's message and its
#' place: the record (one sample per line, so the row has the same number),
#' the file, for a split which of the two sets it is, and the start of the
#' record (see [vk_value()] and the LIBSVM section of [vk_decode()]).
#'
#' @seealso [vk_as_libsvm()] converts a result already at hand.
#' @examples
#' svm <- system.file("extdata", "sample.svm", package = "vellumkite")
#' svm_test <- system.file("extdata", "sample-test.svm", package = "vellumkite")
#' if (requireNamespace("Matrix", quietly = TRUE)) {
#'   data <- vk_read_libsvm(svm, feature_count = 10)
#'   print(data$x)
#'   data$y
#'   split <- vk_read_libsvm_split(svm, svm_test, feature_count = 10)
#'   dim(split$test$x)
#' }
#' @export
vk_read_libsvm <- function(path, feature_count, label_type = c("float64", "int64"),
                           compression = NULL, int64 = c("double", "integer64", "character"),
                           lazy = TRUE) {
  label_type <- match.arg(label_type)
  int64 <- match.arg(int64)
  check_lazy(lazy)
  call <- sys.call()
  options <- list(label_type = label_type, feature_count = feature_count, target_name = "y")
  read <- read_artifacts("libsvm", list(path), compression, options, call)
  converting(libsvm_data(made_components(read$components, lazy, int64), int64, call,
                         decoded = TRUE), read$artifacts[[1]], call)
}

#' @rdname vk_read_libsvm
#' @export
vk_read_libsvm_split <- function(train, test, feature_count,
                                 label_type = c("float64", "int64"), compression = NULL,
                                 int64 = c("double", "integer64", "character"), lazy = TRUE) {
  label_type <- match.arg(label_type)
  int64 <- match.arg(int64)
  check_lazy(lazy)
  options <- list(label_type = label_type, feature_count = feature_count, target_name = "y")
  read <- read_artifacts("libsvm-split", list(train, test), compression, options, sys.call())
  vk_as_libsvm(made_components(read$components, lazy, int64), int64)
}

#' Read a node table and an edge table as a graph
#'
#' `vk_read_graph_tables()` decodes a graph given as two delimited tables
#' (the decoder `"graph-tables"`), checks it as one graph, and returns its
#' nodes and edges as data frames; `vk_as_igraph()` of the result gives an
#' igraph object.
#'
#' @param nodes,edges The node table and the edge table: paths (`~` is
#'   expanded), or literal text, raw vectors or connections as for
#'   [vk_read_delim()].
#' @param node_columns,edge_columns The tables' columns, in the forms
#'   [vk_read_delim()] takes. The node table needs an `id` column, the edge
#'   table its two endpoint columns (see `source` and `target`) of the same
#'   type as `id` (int64 or string).
#' @param directed Whether the edges are directed; recorded in the result.
#' @param source,target The names of the edge table's endpoint columns,
#'   each declared once in `edge_columns`: by default `"source"` and
#'   `"target"`; `source = "from", target = "to"` reads igraph's edge files.
#'   Other names cost a copy: the graph decoder knows the endpoints only as
#'   `source` and `target`, so the edge table is copied once to a temporary
#'   file, decompressed, with those two names put in its header line (each
#'   header field then written quoted) and every other line as it is; a
#'   compressed edge table is then also read once more by the library, to
#'   check its compression. The edges frame keeps the given names. No
#'   other declared edge column may be called `source` or `target`. Names
#'   that are not declared are refused before anything is read.
#' @param delimiter,missing_values As in [vk_read_delim()], for both tables.
#' @param compression One compression for both files or one per file; by
#'   default told from each file's first bytes.
#' @param int64 How int64 columns come to R, as in [vk_read_delim()]:
#'   doubles by default.
#' @param lazy As in [vk_read_delim()].
#'
#' @return `list(directed, nodes, edges)`: the flag and two data frames, as
#'   [vk_as_graph_frames()] gives them. Under other endpoint names the edges
#'   frame has those names and notes them in its attribute
#'   `"vellumkite_ends"`, `c(source = , target = )`, for [vk_as_igraph()].
#'
#' @section Failures:
#' As for [vk_read_delim()], with the table named: a fault in a table's
#' text is placed in that table. The graph's own checks (unknown, missing or
#' repeated IDs) are `"vellumkite_decode_error"` conditions that name the
#' table, the record and row, and the ID at fault. See the graph-tables
#' section of [vk_decode()]. An edge table read under other endpoint names
#' is named as the file given, never as its copy, and what the R face adds
#' to a message uses those names; the library's own text says `source` and
#' `target`.
#'
#' @seealso [vk_as_graph_frames()], [vk_as_igraph()].
#' @examples
#' nodes <- system.file("extdata", "graph-nodes.csv", package = "vellumkite")
#' edges <- system.file("extdata", "graph-edges.csv", package = "vellumkite")
#' graph <- vk_read_graph_tables(
#'   nodes, edges,
#'   node_columns = c(id = "int64", name = "string", elevation_m = "float64"),
#'   edge_columns = c(source = "int64", target = "int64", km = "float64"))
#' graph$edges
#' if (requireNamespace("igraph", quietly = TRUE)) vk_as_igraph(graph)
#'
#' # igraph's edge files name the endpoints "from" and "to".
#' from_to <- tempfile(fileext = ".csv")
#' writeLines(c("from,to,km", "1,2,10.5", "2,3,4"), from_to)
#' graph <- vk_read_graph_tables(
#'   nodes, from_to,
#'   node_columns = c(id = "int64", name = "string", elevation_m = "float64"),
#'   edge_columns = c(from = "int64", to = "int64", km = "float64"),
#'   source = "from", target = "to")
#' graph$edges
#' unlink(from_to)
#' @export
vk_read_graph_tables <- function(nodes, edges, node_columns, edge_columns, directed = FALSE,
                                 source = "source", target = "target",
                                 delimiter = ",", missing_values = c("NA", ""),
                                 compression = NULL,
                                 int64 = c("double", "integer64", "character"), lazy = TRUE) {
  int64 <- match.arg(int64)
  check_lazy(lazy)
  call <- sys.call()
  ends <- graph_ends(source, target)
  options <- list(nodes = delimited_recipe(node_columns, delimiter, missing_values),
                  edges = delimited_recipe(edge_columns, delimiter, missing_values),
                  directed = directed)
  if (is.null(ends)) {
    read <- read_artifacts("graph-tables", list(nodes, edges), compression, options, call)
    return(vk_as_graph_frames(made_components(read$components, lazy, int64), int64))
  }
  check_graph_ends(ends, edge_columns)
  options$edges$columns <- library_end_columns(edge_columns, ends)
  read <- read_artifacts("graph-tables", list(nodes, edges), compression, options, call,
                         prepare = function(artifacts, scope) {
    artifacts[[2]] <- renamed_edge_table(artifacts[[2]], ends, delimiter, scope, call)
    artifacts
  })
  graph <- vk_as_graph_frames(made_components(read$components, lazy, int64), int64)
  names(graph$edges) <- swap_end_names(names(graph$edges), ends)
  attr(graph$edges, "vellumkite_ends") <- ends
  graph
}

#' Read a HIF hypergraph
#'
#' `vk_read_hif()` decodes a hypergraph in the HIF JSON format (the decoder
#' `"hif"`) and returns its nodes, hyperedges and incidences as data frames;
#' [vk_hif_incidence()] of the decoded components gives the node-by-hyperedge
#' incidence matrix.
#'
#' @param path The HIF document: a path (`~` is expanded), or literal text,
#'   a raw vector or a connection as for [vk_read_delim()].
#' @param node_id,edge_id The type of the node and of the hyperedge IDs:
#'   `"int64"` or `"string"`.
#' @param directed Whether the hypergraph is directed: the document must
#'   say so in its `"network-type"`, and every incidence carries a
#'   `"direction"`.
#' @param node_attributes,edge_attributes,incidence_attributes The declared
#'   attribute columns of each table, in the forms [vk_read_delim()] takes
#'   for `columns` (for example `c(name = "string")`); none by default.
#' @param node_weight,edge_weight,incidence_weight Whether that table's rows
#'   carry a `"weight"` number.
#' @param compression `"none"`, `"gzip"` or `"bzip2"`; by default told from
#'   the file's first bytes.
#' @param int64 How int64 columns come to R, as in [vk_read_delim()]:
#'   doubles by default.
#' @param lazy As in [vk_read_delim()].
#'
#' @return `list(directed, nodes, hyperedges, incidences)`: the flag and
#'   three data frames, as [vk_as_graph_frames()] gives them.
#'
#' @section Failures:
#' A document that departs from the recipe raises a `"vellumkite_decode_error"`
#' condition with the library's message and the file; see the HIF section
#' of [vk_decode()] for the rules and messages. A JSON syntax fault names its
#' line and column; the other faults are not placed within the document. An
#' `"undeclared HIF attribute"` of a file that can be read again gains the
#' attribute's name and its table (in `remedy` too) where decoding again with
#' it declared confirms them.
#'
#' @seealso [vk_as_graph_frames()], [vk_hif_incidence()].
#' @examples
#' hif <- system.file("extdata", "sample-hif.json", package = "vellumkite")
#' hypergraph <- vk_read_hif(hif, node_id = "int64", edge_id = "string",
#'                           node_attributes = c(name = "string"), node_weight = TRUE,
#'                           edge_attributes = c(km = "float64"), incidence_weight = TRUE)
#' hypergraph$nodes
#' hypergraph$incidences
#' @export
vk_read_hif <- function(path, node_id = c("int64", "string"), edge_id = c("int64", "string"),
                        directed = FALSE, node_attributes = character(),
                        edge_attributes = character(), incidence_attributes = character(),
                        node_weight = FALSE, edge_weight = FALSE, incidence_weight = FALSE,
                        compression = NULL, int64 = c("double", "integer64", "character"),
                        lazy = TRUE) {
  node_id <- match.arg(node_id)
  edge_id <- match.arg(edge_id)
  int64 <- match.arg(int64)
  check_lazy(lazy)
  table <- function(attributes, weight) {
    columns <- if (length(attributes) == 0) list() else recipe_columns(attributes)
    list(attributes = columns, weight = weight)
  }
  options <- list(directed = directed, node_id = node_id, edge_id = edge_id,
                  nodes = table(node_attributes, node_weight),
                  hyperedges = table(edge_attributes, edge_weight),
                  incidences = table(incidence_attributes, incidence_weight))
  read <- read_artifacts("hif", list(path), compression, options, sys.call())
  vk_as_graph_frames(made_components(read$components, lazy, int64), int64)
}
