# Failures of the routines as R conditions.
#
# The routines return their failures in an envelope; the functions built on
# them (vk_read_*, the conversions, vk_digest) raise them instead, as error
# conditions whose class names the category, so that a script stops at a
# failed read and tryCatch() can pick failures by kind.

# The condition for one failure. `category` is the envelope's category text
# ("decode", "decoded-integrity", ...); `message` is kept as it is.
vk_failure <- function(category, message, path = NULL, call = NULL, record = NULL,
                       row = NULL, library_message = message, remedy = NULL) {
  class_name <- paste0("vellumkite_", gsub("-", "_", category, fixed = TRUE), "_error")
  errorCondition(message, category = category, path = path, record = record, row = row,
                 library_message = library_message, remedy = remedy,
                 class = c(class_name, "vellumkite_error"), call = call)
}

# A failure met while reading one artifact, raised with what it lacked: the
# library's message, then its place when it was found ("at record 12, row
# 11"), the artifact's name, and what shows the fault (the start of the
# record, or which header field differs), then how to mend it (`remedy`,
# see remedy_for()). A message that names its place itself gets only the
# name; `record`, `row` and `remedy` still fill the condition.
raise_in_artifact <- function(category, library_message, artifact, call = NULL,
                              record = NULL, row = NULL, shown = NULL,
                              place_in_message = FALSE, remedy = NULL) {
  place <- if (!is.null(record) && !place_in_message) record_place(record, row) else ""
  message <- paste0(library_message, place, ", in ", artifact$label)
  if (!is.null(shown)) message <- paste0(message, ": ", shown)
  if (!is.null(remedy)) message <- paste0(message, if (is.null(shown)) ": " else "; ", remedy)
  path <- if (isTRUE(artifact$temporary)) NULL else artifact$reported_path %||% artifact$path
  stop(vk_failure(category, message, path = path, call = call, record = record, row = row,
                  library_message = library_message, remedy = remedy))
}

#' The value of an envelope, or its failure as an R error
#'
#' `vk_value()` takes the envelope `list(value, category, message)` that a
#' routine such as [vk_decode()] returns and gives its `value` on success. A
#' failure is raised as an R error condition instead of being returned, so
#' that a script stops where the read failed and a handler can select the
#' failure by its category. The `vk_read_*()` functions, the conversions and
#' [vk_digest()] raise their failures the same way.
#'
#' @param envelope An envelope, as returned by [vk_decode()], [vk_canonical()]
#'   and the other routines.
#' @param path The artifact path or paths the envelope is about, recorded in
#'   the condition; `NULL` when there is none.
#' @param call The call recorded in the condition (shown by R when the error
#'   is not handled); by default the caller of `vk_value()`.
#'
#' @return The envelope's `value`, unchanged.
#'
#' @section Condition classes:
#' A failure becomes an error condition of class
#' `c("vellumkite_<category>_error", "vellumkite_error", "error", "condition")`,
#' where `<category>` is the envelope's category with each `-` turned into
#' `_`:
#'
#' | Envelope category       | First class                                  |
#' |-------------------------|----------------------------------------------|
#' | `"unsupported-decoder"` | `"vellumkite_unsupported_decoder_error"`     |
#' | `"decode"`              | `"vellumkite_decode_error"`                  |
#' | `"decoded-integrity"`   | `"vellumkite_decoded_integrity_error"`       |
#' | `"cache"`               | `"vellumkite_cache_error"`                   |
#' | `"interrupted"`         | `"vellumkite_interrupted_error"`             |
#'
#' The condition holds `message`, the library's message exactly as the
#' envelope has it (so `conditionMessage()` gives it unchanged), `category`,
#' the envelope's category text, `path`, the artifact path or paths (`NULL`
#' when there is none), and `call`. A value that R cannot represent
#' exactly, such as an int64 value beyond 2^53 asked for as a double, is
#' refused with a condition of category `"decode"`, like the decoded strings
#' that R cannot hold.
#'
#' Arguments of the wrong form (a column type that is not a string, an
#' unknown `int64` choice, a suggested package that is not installed) raise
#' ordinary R errors, as the routines themselves do.
#'
#' @seealso [vk_read_delim()], [vk_decode()].
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' recipe <- list(columns = list(list(name = "station", type = "string"),
#'                               list(name = "elevation_m", type = "int64"),
#'                               list(name = "readings", type = "int64"),
#'                               list(name = "active", type = "bool"),
#'                               list(name = "note", type = "string")),
#'                delimiter = ",", missing_values = c("NA", ""))
#' envelope <- vk_decode("delimited-text", stations, "none", recipe, FALSE)
#' failure <- tryCatch(vk_value(envelope, stations),
#'                     vellumkite_decode_error = function(condition) condition)
#' class(failure)
#' conditionMessage(failure)
#' failure$category
#'
#' # A missing file is a cache failure; one handler can take every failure.
#' tryCatch(vk_read_delim("no-such-file.csv", c(x = "int64")),
#'          vellumkite_error = function(condition) condition$category)
#' @export
vk_value <- function(envelope, path = NULL, call = sys.call(-1)) {
  if (!is.list(envelope) || !identical(names(envelope), c("value", "category", "message"))) {
    stop("expected an envelope list(value, category, message)", call. = FALSE)
  }
  if (!is.null(envelope$category)) {
    stop(vk_failure(envelope$category, envelope$message, path, call))
  }
  envelope$value
}

# Text with its control bytes shown as escapes, for quoting a record or a
# field in a message.
escape_text <- function(text) {
  encodeString(text)
}
