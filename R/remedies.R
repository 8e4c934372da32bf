# What a user needs beside a message the library gives: how to mend the
# file or the call. The remedy follows the place and what shows the fault;
# the library's own text stays in the condition's library_message.

# Each entry: the library messages it answers (`message` exactly, or a
# `prefix`), and the remedy, or a function of the failing line's bytes (NULL
# where unknown) giving one or NULL.
remedy_table <- list(
  list(message = "artifact has a UTF-8 byte-order mark",
       remedy = "write the file without a byte-order mark (UTF-8, not UTF-8-BOM)"),
  list(message = "unterminated quoted field",
       remedy = "a quoted field runs past the end of its line: records are one line each"),
  list(message = "quote inside unquoted field",
       remedy = "a quote inside an unquoted field, as files written with quote = FALSE have"),
  list(prefix = "invalid UTF-8",
       remedy = "the file is not UTF-8: give its encoding, as in encoding = \"latin1\""),
  list(prefix = c("invalid float64 value '", "non-finite float64 value '"), remedy = function(message, line) {
    token <- sub("^[a-z-]+ float64 value '(.*)' at row .*$", "\\1", message)
    if (tolower(sub("^[-+]", "", token)) %in% c("inf", "infinity", "nan")) {
      "infinities and NaN have no written form here: write them as missing values"
    }
  }),
  list(message = "feature index is out of range", remedy = function(message, line) {
    if (!is.null(line) && grepl("(^|[ \t])0:", rawToChar(line[line != as.raw(0)]))) {
      paste("index 0: the file looks zero-based (scikit-learn's default);",
            "write it with zero_based = False")
    }
  }),
  list(message = c("invalid feature token", "invalid feature index"),
       remedy = function(message, line) {
    if (!is.null(line) && grepl("qid:|#", rawToChar(line[line != as.raw(0)]))) {
      "qid: and comments are not read"
    }
  }),
  list(prefix = "invalid LIBSVM label: ", remedy = function(message, line) {
    if (endsWith(message, "value '#'") || (!is.null(line) && identical(line[1], charToRaw("#")))) {
      "comments are not read"
    }
  })
)

# The remedy for the library's `message`, given the failing line's bytes
# where they are known; NULL when there is none.
remedy_for <- function(message, line = NULL) {
  for (entry in remedy_table) {
    applies <- message %in% entry$message || any(startsWith(message, entry$prefix %||% character()))
    if (!applies) next
    remedy <- entry$remedy
    return(if (is.function(remedy)) remedy(message, line) else remedy)
  }
  NULL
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
  if (!identical(message, "invalid delimited-text recipe") || !is.list(options)) return(NULL)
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
