# A short printed summary of a component, so that printing a decode result
# shows one summary per component instead of every value.

# The first `count` values as they would be printed, with NA where a value is
# not valid, cut to the console width.
value_preview <- function(values, valid, count, width, quote) {
  shown <- utils::head(values, count)
  if (!is.null(valid)) shown[!utils::head(valid, count)] <- NA
  text <- if (is.character(shown)) {
    ifelse(is.na(shown), "NA", encodeString(shown, quote = if (quote) "\"" else ""))
  } else {
    format(shown, trim = TRUE, digits = 7)
  }
  line <- paste(text, collapse = " ")
  if (length(values) > count) line <- paste(line, "...")
  if (nchar(line, type = "width") > width) {
    line <- paste0(substr(line, 1, max(1, width - 4)), " ...")
  }
  line
}

#' Print a component as a short summary
#'
#' Printing a component (a list of class `"vellumkite_logical_component"`)
#' shows its name, kind, logical type, length or dimensions, the number of
#' values that are not valid, and its first few values (`NA` where a value is
#' not valid), never every value. Printing a whole decode result therefore
#' shows one such summary per component, and the digest.
#'
#' @param x A component.
#' @param n The number of values shown, at most.
#' @param ... Not used.
#'
#' @return `x`, invisibly.
#'
#' @seealso [vellumkite_logical_component].
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' recipe <- list(columns = list(list(name = "station", type = "string"),
#'                               list(name = "elevation_m", type = "float64"),
#'                               list(name = "readings", type = "int64"),
#'                               list(name = "active", type = "bool"),
#'                               list(name = "note", type = "string")),
#'                delimiter = ",", missing_values = c("NA", ""))
#' result <- vk_decode("delimited-text", stations, "none", recipe, TRUE)
#' result$value$components[[5]]
#' result
#' @export
print.vellumkite_logical_component <- function(x, n = 6, ...) {
  kind <- x$kind
  shape <- if (identical(kind, "vector")) {
    count <- length(x$values)
    sprintf("%.0f value%s", count, if (count == 1) "" else "s")
  } else {
    sprintf("%.0f x %.0f", as.numeric(x$rows), as.numeric(x$columns))
  }
  counts <- if (identical(kind, "sparse_matrix")) {
    sprintf("%.0f stored", length(x$values))
  } else {
    sprintf("%.0f invalid", sum(!x$valid))
  }
  cat(sprintf("<vellumkite component> %s: %s, %s, %s, %s\n", x$name, kind, x$logical_type,
              shape, counts))
  if (length(x$values) > 0) {
    valid <- if (identical(kind, "sparse_matrix")) NULL else x$valid
    quote <- !identical(x$logical_type, "int64")
    cat("  ", value_preview(x$values, valid, n, getOption("width", 80) - 2, quote), "\n",
        sep = "")
  }
  invisible(x)
}
