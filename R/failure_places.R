# Where a failed decode went wrong. (Filled in by the place search.)
raise_with_place <- function(envelope, request, call) {
  raise_in_artifact(envelope$category, envelope$message, request$artifacts[[1]], call)
}

# Which header field differs from which declared name, for the message of a
# header that does not match.
header_mismatch_detail <- function(fields, declared) {
  n <- min(length(fields), length(declared))
  i <- which(fields[seq_len(n)] != declared[seq_len(n)])[1]
  if (is.na(i)) i <- n + 1L
  text <- if (i <= n) {
    sprintf("header field %d is '%s' where column '%s' is declared", i, escape_text(fields[i]),
            escape_text(declared[i]))
  } else if (i > length(fields)) {
    sprintf("the header ends after %d fields where column '%s' is declared", length(fields),
            escape_text(declared[i]))
  } else {
    sprintf("header field %d is '%s' after the last declared column", i, escape_text(fields[i]))
  }
  if (length(fields) != length(declared)) {
    text <- sprintf("%s (%d header fields, %d declared columns)", text, length(fields),
                    length(declared))
  }
  text
}
