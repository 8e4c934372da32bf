# The canonical digest of a data frame built in R, through the same
# vk_canonical() that digests decoded components.

# The logical type an R column maps to by default, or NULL when it has none.
default_type <- function(column) {
  if (inherits(column, "integer64")) return("int64")
  if (is.object(column) || !is.null(dim(column))) return(NULL)
  switch(typeof(column), double = "float64", integer = "int64", logical = "bool",
         character = "string", NULL)
}

describe_column <- function(column) {
  if (is.object(column)) paste(class(column), collapse = "/") else typeof(column)
}

# Integral doubles within 2^53 as int64 text; anything else has no exact
# int64 value. Integers print without an exponent, and R formats its own
# integers (and bit64 its integer64) several times faster than sprintf()
# does doubles.
double_as_int64_text <- function(values, name) {
  inexact <- !is.na(values) & (values != trunc(values) | abs(values) > 2^53)
  if (any(inexact)) {
    stop(sprintf("column '%s' holds %s at row %d, which is no exact int64 value", name,
                 format(values[which(inexact)[1]], digits = 17), which(inexact)[1]),
         call. = FALSE)
  }
  limit <- .Machine$integer.max
  if (max(abs(values), 0, na.rm = TRUE) <= limit) return(as.character(as.integer(values)))
  if (requireNamespace("bit64", quietly = TRUE)) {
    return(as.character(bit64::as.integer64(values)))
  }
  by_distinct_value(values, function(numbers) sprintf("%.0f", numbers))
}

# `convert` applied to the distinct values of `values` and spread with
# match(), when values repeat enough for that to pay.
by_distinct_value <- function(values, convert) {
  distinct <- unique(values)
  if (2 * length(distinct) > length(values)) return(convert(values))
  convert(distinct)[match(values, distinct)]
}

# Dates and times digest as the ISO 8601 text a file holds them in, since
# that is what the library decodes from such a file. A bool is a bool
# whatever its spelling in the file: equal data gives an equal digest.
text_form <- function(column, name, type) {
  if (type == "date") {
    if (!inherits(column, "Date")) return(NULL)
    return(by_distinct_value(column, function(days) format(days, "%Y-%m-%d")))
  }
  if (type == "datetime") {
    if (!inherits(column, "POSIXct")) return(NULL)
    return(by_distinct_value(column, iso_utc_text))
  }
  NULL
}

# Times as ISO 8601 text in UTC, with the fractional seconds they have (to
# the microsecond, trailing zeros dropped) and none when they have none.
iso_utc_text <- function(times) {
  seconds <- as.numeric(times)
  micros <- round(seconds * 1e6)
  whole <- floor(micros / 1e6)
  fraction <- micros - whole * 1e6
  text <- format(as.POSIXct(whole, origin = "1970-01-01", tz = "UTC"), "%Y-%m-%dT%H:%M:%S",
                 tz = "UTC")
  digits <- sub("0+$", "", sprintf("%06.0f", fraction))
  has <- !is.na(fraction) & fraction > 0
  text[has] <- paste0(text[has], ".", digits[has])
  text[!is.na(text)] <- paste0(text[!is.na(text)], "Z")
  text
}

# One data frame column as a vector component of the given logical type.
column_component <- function(column, name, type) {
  if (type == "factor") {
    if (!is.factor(column)) {
      stop(sprintf("column '%s' (%s) cannot be digested as factor", name,
                   describe_column(column)), call. = FALSE)
    }
    column <- as.character(column)
    type <- "string"
  }
  if (type %in% c("date", "datetime")) {
    text <- text_form(column, name, type)
    if (is.null(text)) {
      stop(sprintf("column '%s' (%s) cannot be digested as %s", name, describe_column(column),
                   type), call. = FALSE)
    }
    column <- text
    type <- "string"
  }
  # Finding missing values and encodings looks at every element: a lazy
  # column's strings are then made once, in one pass, not once per look.
  if (is.character(column) && length(column) > 0L) column[1L] <- column[1L]
  valid <- !is.na(column)
  from <- describe_column(column)
  refuse <- function() {
    stop(sprintf("column '%s' (%s) cannot be digested as %s", name, from, type), call. = FALSE)
  }
  values <- switch(type,
    float64 = {
      if (!is.null(dim(column)) || is.object(column) || !typeof(column) %in% c("double", "integer")) refuse()
      values <- as.double(column)
      if (any(is.infinite(values))) {
        stop(sprintf("column '%s' holds an infinite value at row %d, which the canonical form cannot hold",
                     name, which(is.infinite(values))[1]), call. = FALSE)
      }
      values
    },
    int64 = {
      if (inherits(column, "integer64")) {
        as.character(column)
      } else if (is.object(column) || !is.null(dim(column))) {
        refuse()
      } else if (is.integer(column) || is.character(column)) {
        as.character(column)
      } else if (is.double(column)) {
        double_as_int64_text(column, name)
      } else {
        refuse()
      }
    },
    string = {
      if (is.object(column) || !is.character(column) || !is.null(dim(column))) refuse()
      enc2utf8(column)
    },
    bool = {
      if (is.object(column) || !is.logical(column) || !is.null(dim(column))) refuse()
      column
    },
    stop(sprintf("unknown logical type '%s' for column '%s'", type, name), call. = FALSE)
  )
  placeholder <- switch(type, float64 = 0, int64 = "0", string = "", bool = FALSE)
  if (!all(valid)) values[!valid] <- placeholder
  list(name = name, kind = "vector", logical_type = type, values = values, valid = valid)
}

#' Canonical digest of a data frame
#'
#' `vk_digest()` gives the canonical digest of a data frame built in R, the
#' same 64 hexadecimal digits that [vk_decode()] gives for an artifact
#' holding the same data. So a table read by any other reader, or computed
#' in R, can be compared with a decoded artifact: equal data, equal digest.
#'
#' Each column becomes one vector component named after the column, in
#' column order, and the list is digested by [vk_canonical()]. `NA` (and
#' `NaN`) is an invalid value, as a missing field is in a decoded artifact.
#'
#' @param x A data frame (a data.table or a tibble is one too).
#' @param types Optional: a named character vector of logical types for some
#'   columns, overriding the mapping below, for example
#'   `c(readings = "int64")` for a column that another reader gave as
#'   character text or as doubles; R's type names are taken as in
#'   [vk_read_delim()], and `"date"` and `"datetime"` digest `Date` and
#'   `POSIXct` columns as their ISO 8601 text (`2024-01-31`,
#'   `2024-01-31T10:20:30Z` in UTC). By default, the types a frame read by
#'   [vk_read_delim()] keeps in its attribute `"vellumkite_types"`, so that
#'   such a frame gives the digest of its file (where the file wrote dates
#'   and times in that form). A bool column digests as bools whatever its
#'   file spelled them (`TRUE`, `true`): equal data gives an equal digest.
#'
#' @return The digest, one string of 64 lower-case hexadecimal digits.
#'
#' @section How R columns map:
#' | R column                       | Logical type | Also digestible as             |
#' |--------------------------------|--------------|--------------------------------|
#' | double                         | `"float64"`  | `"int64"` (whole numbers within 2^53) |
#' | integer                        | `"int64"`    | `"float64"`                    |
#' | `bit64::integer64`             | `"int64"`    |                                |
#' | logical                        | `"bool"`     |                                |
#' | character                      | `"string"`   | `"int64"` (decimal text)       |
#'
#' These R types have no logical type and are refused with an error that
#' names the column: factors (digest `as.character()` of them, if their
#' labels are the data), dates and times (`Date`, `POSIXct`, `difftime`: the
#' canonical form has no time type; convert them to text or numbers
#' explicitly), every other classed column, complex and raw vectors, list
#' columns and matrix columns. Infinite doubles are refused too: a decoded
#' float64 value is always finite. A double column's `NaN` counts as missing,
#' since no decoder produces a not-a-number. Column names must be nonempty
#' and unique, as component names are.
#'
#' Types must agree for digests to agree: an int64 column decoded from a
#' file digests like an integer, `integer64`, or (with `types`) a character
#' or whole-double column of the same values, never like a plain double
#' column, which is float64.
#'
#' @seealso [vk_canonical()] for the encoding, [vk_read_delim()].
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' recipe <- list(columns = list(list(name = "station", type = "string"),
#'                               list(name = "elevation_m", type = "float64"),
#'                               list(name = "readings", type = "int64"),
#'                               list(name = "active", type = "bool"),
#'                               list(name = "note", type = "string")),
#'                delimiter = ",", missing_values = c("NA", ""))
#' decoded <- vk_decode("delimited-text", stations, "none", recipe, TRUE)
#'
#' # read.csv gives readings as doubles and the notes as text.
#' other <- read.csv(stations, colClasses = c("character", "numeric", "numeric",
#'                                            "logical", "character"),
#'                   na.strings = c("NA", ""))
#' vk_digest(other, types = c(readings = "int64"))
#' identical(vk_digest(other, types = c(readings = "int64")),
#'           decoded$value$canonical_digest)
#'
#' # A factor column is refused.
#' tryCatch(vk_digest(data.frame(x = factor("a"))), error = conditionMessage)
#' @export
vk_digest <- function(x, types = NULL) {
  if (!is.data.frame(x)) stop("vk_digest() digests a data frame", call. = FALSE)
  if (is.null(types)) {
    # The types a frame was read with, for the columns it still has.
    read_types <- attr(x, "vellumkite_types", exact = TRUE)
    types <- read_types[names(read_types) %in% names(x)]
  }
  if (length(types) > 0 && is.character(types) && !is.null(names(types))) {
    types <- column_types(types)
    # R integers and factors digest as the int64 and the text they were read from.
    types[types == "integer"] <- "int64"
  }
  if (!is.null(types) && (!is.character(types) || is.null(names(types)))) {
    stop("types must be a named character vector of logical types", call. = FALSE)
  }
  unknown <- setdiff(names(types), names(x))
  if (length(unknown) > 0) {
    stop(sprintf("types names a column that x does not have: '%s'", unknown[1]), call. = FALSE)
  }
  names <- names(x)
  components <- lapply(seq_along(x), function(i) {
    column <- x[[i]]
    type <- if (names[i] %in% names(types)) types[[names[i]]] else default_type(column)
    if (is.null(type)) {
      stop(sprintf("column '%s' (%s) has no logical type; see ?vk_digest", names[i],
                   describe_column(column)), call. = FALSE)
    }
    column_component(column, names[i], type)
  })
  vk_value(vk_canonical(components, TRUE), call = sys.call())
}
