# What a user needs beside a message the library gives: how to mend the
# file or the call. The remedy follows the place and what shows the fault;
# the library's own text stays in the condition's library_message.

# The remedies by message id: a text, or a function of the parsed message
# and the failing line's bytes (NULL where unknown) giving one or NULL.
remedy_table <- list(
  byte_order_mark = "write the file without a byte-order mark (UTF-8, not UTF-8-BOM)",
  unterminated_quoted_field =
    "a quoted field runs past the end of its line: records are one line each",
  quote_in_unquoted_field =
    "a quote inside an unquoted field, as files written with quote = FALSE have",
  invalid_utf8 = "the file is not UTF-8: give its encoding, as in encoding = \"latin1\"",
  invalid_float64 = function(parsed, line) non_finite_remedy(parsed$values[1]),
  non_finite_float64 = function(parsed, line) non_finite_remedy(parsed$values[1]),
  feature_index_out_of_range = function(parsed, line) {
    if (line_matches(line, "(^|[ \t])0:")) {
      paste("index 0: the file looks zero-based (scikit-learn's default);",
            "write it with zero_based = False")
    }
  },
  invalid_feature_token = function(parsed, line) {
    if (line_matches(line, "qid:|#")) "qid: and comments are not read"
  },
  invalid_libsvm_label = function(parsed, line) {
    label <- parse_library_message(parsed$values[1])
    if (identical(label$values, "#") || identical(line[1], charToRaw("#"))) {
      "comments are not read"
    }
  }
)
remedy_table$invalid_feature_index <- remedy_table$invalid_feature_token

non_finite_remedy <- function(token) {
  if (tolower(sub("^[-+]", "", token)) %in% c("inf", "infinity", "nan")) {
    "infinities and NaN have no written form here: write them as missing values"
  }
}

line_matches <- function(line, pattern) {
  !is.null(line) && grepl(pattern, rawToChar(line[line != as.raw(0)]))
}

# The remedy for the library's `message`, given the failing line's bytes
# where they are known; NULL when there is none.
remedy_for <- function(message, line = NULL) {
  parsed <- parse_library_message(message)
  remedy <- if (!is.null(parsed)) remedy_table[[parsed$id]]
  if (is.function(remedy)) remedy(parsed, line) else remedy
}

# The counts of a record with the wrong number of fields, as the library
# splits it: "expected 8 fields, found 7", or that the line is empty.
field_count_remedy <- function(line, delimiter, expected) {
  n <- length(line)
  while (n > 0 && line[n] %in% as.raw(c(0x0A, 0x0D))) n <- n - 1L
  if (n == 0) return(sprintf("the line is empty, where %s are declared", count_of(expected, "field")))
  split <- record_fields(line[seq_len(n)], delimiter)
  if (is.null(split$fields)) return(NULL)
  sprintf("expected %s, found %d", count_of(expected, "field"), length(split$fields))
}

# Why the library refused a delimited recipe as a whole ("invalid
# delimited-text recipe" says only that it did), from the recipe itself: the
# delimiter, then the column names. NULL for any other message or reason.
recipe_remedy <- function(message, options) {
  if (!is_library_message(message, "invalid_delimited_recipe") || !is.list(options)) return(NULL)
  delimiter <- options$delimiter
  if (is.character(delimiter) && length(delimiter) == 1 && !is.na(delimiter) &&
      !library_reads_delimiter(delimiter)) {
    return(sprintf("the delimiter '%s' is none of ',', '\\t' and ';', which vellumkite reads",
                   escape_text(delimiter)))
  }
  names <- vapply(options$columns, function(column) as.character(column$name)[1], "")
  empty <- which(!nzchar(names))[1]
  if (!is.na(empty)) return(sprintf("column %d has an empty name", empty))
  repeated <- which(duplicated(names))[1]
  if (!is.na(repeated)) {
    return(sprintf("the column name '%s' is declared twice", escape_text(names[repeated])))
  }
  NULL
}
