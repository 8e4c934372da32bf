# The objects the vk_read_* functions return, built from the components of
# the decoder each reads with, so that vk_decode_many(as = "read") gives
# every artifact as the matching vk_read_* call would.

read_decoders <- c("delimited-text", "delimited-text-v3", "libsvm", "libsvm-split",
                   "graph-tables", "hif")

# `types` are the declared column types of a delimited recipe (see
# declared_types()); the other decoders' conversions need none.
read_form <- function(decoder, components, types, int64) {
  switch(decoder,
         "delimited-text" = ,
         "delimited-text-v3" = delimited_frame(components, types, int64),
         "libsvm" = ,
         "libsvm-split" = vk_as_libsvm(components, int64),
         "graph-tables" = ,
         "hif" = vk_as_graph_frames(components, int64),
         stop(sprintf("decoder '%s' has no read form", decoder), call. = FALSE))
}

# The declared types of a delimited recipe's columns, as vk_read_delim()
# takes them, for the R face's own types (dates, times) in the read form;
# NULL when the columns are in no form that declares types.
declared_types <- function(options) {
  columns <- if (is.list(options)) options[["columns"]]
  if (is.character(columns) || is.list(columns)) column_types(columns)
}

# vk_read_delim()'s arguments from a delimited recipe given to
# vk_decode_many(as = "read"), with the R face's own keys (`bool_values`,
# `row_names`, `tz`) beside the library's.
delimited_read_arguments <- function(decoder, options, int64, lazy) {
  if (!is.list(options)) stop("options must be a list", call. = FALSE)
  v3 <- decoder == "delimited-text-v3"
  list(columns = options[["columns"]], delimiter = options[["delimiter"]],
       missing_values = options[["missing_values"]],
       header = if (v3) options[["header"]] else TRUE,
       skip_lines = if (v3) options[["skip_lines"]] else 0, int64 = int64,
       bool_values = options[["bool_values"]], row_names = options[["row_names"]],
       lazy = lazy, tz = options[["tz"]] %||% "UTC")
}

# The settings only the R face reads, which a decode value has no place for:
# refused by name with as = "decode" rather than left unread.
face_only_keys <- c("bool_values", "row_names", "tz")

check_decode_settings <- function(options) {
  if (!is.list(options)) return(invisible())
  given <- intersect(face_only_keys, names(options))
  columns <- options[["columns"]]
  spelled <- attr(columns, "bool_values", exact = TRUE)
  if (!is.null(spelled) && !identical(spelled, library_bool_values)) {
    given <- c(given, "the columns' bool_values")
  }
  if (isTRUE(attr(columns, "row_names", exact = TRUE))) given <- c(given, "the columns' row_names")
  if (length(given) > 0) {
    stop(sprintf("%s %s read by vk_decode_many(as = \"read\") and vk_read_delim() only; ",
                 paste(given, collapse = ", "), if (length(given) == 1) "is" else "are"),
         "give as = \"read\"", call. = FALSE)
  }
}

check_read_decoder <- function(decoder) {
  if (!is.character(decoder) || length(decoder) != 1 || !decoder %in% read_decoders) {
    stop("as = \"read\" needs one of the decoders ",
         paste0("\"", read_decoders, "\"", collapse = ", "), call. = FALSE)
  }
}
