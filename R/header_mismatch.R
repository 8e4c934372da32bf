# A header that does not match the declared columns, told by which field
# differs: the library says only that it does not match.

# Raises the mismatch at the header's record, showing the first difference
# between the header's fields (split by the library) and the declared names.
raise_header_mismatch <- function(envelope, artifact, layout, call) {
  head <- head_lines(artifact$path, artifact$compression, layout$head_count)
  split <- record_fields(head, layout$options$delimiter, skip = layout$skip_lines)
  shown <- NULL
  if (!is.null(split$fields) && !identical(split$fields, layout$columns)) {
    fields <- split$fields
    declared <- layout$columns
    # An edge table read from a copy with its endpoint names swapped is told
    # in the file's own names.
    if (!is.null(artifact$ends)) {
      fields <- swap_end_names(fields, artifact$ends)
      declared <- swap_end_names(declared, artifact$ends)
    }
    shown <- header_mismatch_detail(fields, declared)
  }
  raise_in_artifact(envelope$category, envelope$message, artifact, call,
                    record = layout$head_count, shown = shown)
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
    sprintf("the header ends after %s where column '%s' is declared",
            count_of(length(fields), "field"), escape_text(declared[i]))
  } else {
    sprintf("header field %d is '%s' after the last declared column", i, escape_text(fields[i]))
  }
  if (length(fields) != length(declared)) {
    text <- sprintf("%s (%s, %s)", text, count_of(length(fields), "header field"),
                    count_of(length(declared), "declared column"))
  }
  text
}

count_of <- function(n, thing) sprintf("%d %s%s", n, thing, if (n == 1) "" else "s")
