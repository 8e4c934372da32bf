# The start of a record as a message shows it: enough of the line to see the
# fault in most records without pasting a long one whole.

excerpt_bytes <- 100L

# The record of `line` (its bytes without the line end, as the library reads
# it), cut to its first `limit` bytes without splitting a UTF-8 character,
# with control bytes escaped. A NUL, which no R string holds, shows as \000,
# and a byte-order mark, which prints as nothing, as \ufeff.
record_excerpt <- function(line, limit = excerpt_bytes) {
  n <- length(line)
  if (n > 0 && line[n] == line_feed) n <- n - 1L
  if (n > 0 && line[n] == as.raw(0x0D)) n <- n - 1L
  if (n > limit) {
    n <- limit
    # A byte 10xxxxxx continues the character before it: cut before that one.
    while (n > 0 && bitwAnd(as.integer(line[n + 1L]), 0xC0L) == 0x80L) n <- n - 1L
  }
  record <- line[seq_len(n)]
  nul <- which(record == as.raw(0))
  starts <- c(1L, nul + 1L)
  ends <- c(nul - 1L, n)
  parts <- vapply(seq_along(starts), function(i) {
    text <- rawToChar(record[seq.int(starts[i], length.out = max(0L, ends[i] - starts[i] + 1L))])
    Encoding(text) <- "UTF-8"
    gsub("\ufeff", "\\ufeff", escape_text(text), fixed = TRUE)
  }, "")
  paste(parts, collapse = "\\000")
}
