# A guessed recipe: a named character vector of types, of class
# "vellumkite_columns", carrying the reading it was found with as attributes
# that vk_read_delim() takes (delimiter, bool_values, row_names, and in
# read_arguments header, skip_lines, missing_values and int64 where they
# differ from its defaults), and the path it was guessed from. It prints as
# the code that reads the file, to paste into a script.

new_columns <- function(types, delimiter, bool_values, row_names, read_arguments) {
  columns <- structure(types, class = "vellumkite_columns", delimiter = delimiter,
                       bool_values = bool_values)
  if (row_names) attr(columns, "row_names") <- TRUE
  if (length(read_arguments) > 0) attr(columns, "read_arguments") <- read_arguments
  columns
}

# Subsetting keeps the reading: columns[-1] is still a recipe for the same file.
#' @export
`[.vellumkite_columns` <- function(x, i) {
  kept <- attributes(x)
  kept$names <- NULL
  selected <- unclass(x)[i]
  attributes(selected) <- c(list(names = names(selected)), kept)
  selected
}

# The arguments of the printed vk_read_delim() call, beyond path and columns:
# those that differ from its defaults.
read_call_arguments <- function(columns) {
  arguments <- list()
  delimiter <- attr(columns, "delimiter", exact = TRUE)
  if (!is.null(delimiter) && !identical(delimiter, ",")) arguments$delimiter <- delimiter
  bool_values <- attr(columns, "bool_values", exact = TRUE)
  if (!is.null(bool_values) && !identical(bool_values, library_bool_values)) {
    arguments$bool_values <- bool_values
  }
  if (isTRUE(attr(columns, "row_names", exact = TRUE))) arguments$row_names <- TRUE
  c(arguments, attr(columns, "read_arguments", exact = TRUE))
}

deparsed <- function(value) paste(deparse(value), collapse = "")

# The code that reads the file with these columns.
columns_code <- function(columns) {
  names <- vapply(names(columns), function(name) deparse(as.name(name), backtick = TRUE), "",
                  USE.NAMES = FALSE)
  entries <- paste0("  ", names, " = ", vapply(unclass(unname(columns)), deparsed, ""))
  assignment <- if (length(entries) == 0) {
    "columns <- c()"
  } else {
    c("columns <- c(", paste0(entries, c(rep(",", length(entries) - 1), "")), ")")
  }
  arguments <- read_call_arguments(columns)
  path <- attr(columns, "path", exact = TRUE)
  pieces <- c(if (is.null(path)) "path" else deparsed(path), "columns",
              if (length(arguments) > 0) {
                paste(names(arguments), "=", vapply(arguments, deparsed, ""))
              })
  call <- paste0("frame <- vk_read_delim(", paste(pieces, collapse = ", "), ")")
  if (nchar(call) > 80) {
    call <- c("frame <- vk_read_delim(",
              paste0("  ", pieces, c(rep(",", length(pieces) - 1), ")")))
  }
  c(assignment, call)
}

#' Print a guess as the code that reads its file
#'
#' Printing the columns [vk_guess_columns()] proposes shows R code to paste
#' into a script: the assignment of the named types to `columns`, names
#' that are not syntactic in backquotes, then the [vk_read_delim()] call
#' that reads the file with them, with the arguments the guess found or was
#' given where they differ from the defaults (`delimiter`, `bool_values`,
#' `row_names`, `header`, `skip_lines`, `missing_values`). The file is
#' called `path` in the code.
#'
#' @param x Columns, as [vk_guess_columns()] returns them.
#' @param ... Not used.
#'
#' @return `x`, invisibly.
#'
#' @seealso [vk_guess_columns()].
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' columns <- vk_guess_columns(stations)
#' print(columns)
#' @export
print.vellumkite_columns <- function(x, ...) {
  cat(columns_code(x), sep = "\n")
  invisible(x)
}
