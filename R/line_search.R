# Finding the record at which a delimited or LIBSVM artifact fails, when the
# library's message does not say. Records are single lines and each is
# judged on its own, so a piece of the artifact (its head lines, then a range
# of its data lines) decodes as the whole does on those lines: a piece that
# ends before the first failing record passes, and one that holds it fails
# with the same message. The search asks the library about pieces and never
# reads a record itself.

# Runs grow from small, so that an early fault costs little, to a ceiling
# that keeps each piece's file and decoded columns modest.
first_run_bytes <- 65536L
run_ceiling_bytes <- 8388608L

# A decode's outcome beside the failure being placed: "pass", "same" (the
# same category and message) or "other", which means the pieces do not
# behave as the whole did and nothing can be confirmed.
decode_outcome <- function(envelope, failure) {
  if (is.null(envelope$category)) return("pass")
  same <- identical(envelope$category, failure$category) &&
    identical(envelope$message, failure$message)
  if (same) "same" else "other"
}

# The first failing line of the artifact described by `layout` (see
# line_layout()): list(record, row, bytes), the line's record number, its
# data row (NULL for a head line) and its bytes (only the first ones of a
# long line); or NULL when no place can be confirmed.
find_failing_record <- function(artifact, layout, failure) {
  scope <- temporary_scope()
  on.exit(release_scope(scope))
  reader <- line_reader(artifact$path, artifact$compression)
  on.exit(reader$close(), add = TRUE)
  outcome <- function(path) {
    decode_outcome(library_decode(layout$decoder, path, "none", layout$options), failure)
  }
  piece_outcome <- function(prefix, bytes) {
    path <- temporary_path(scope, "vellumkite-piece-")
    write_piece(path, prefix, bytes)
    on.exit(unlink(path))
    outcome(path)
  }
  head <- reader$take_lines(layout$head_count)
  if (layout$head_count > 0) {
    head_outcome <- piece_outcome(NULL, head)
    if (head_outcome == "same") return(find_failing_head_line(head, layout, failure))
    if (head_outcome == "other") return(NULL)
  }
  # Every piece starts as the artifact does. Without head lines, a piece
  # that starts further on gets the first line in front (it passed, or the
  # search would have stopped there), so that a later line is never taken
  # for line 1, which alone may not begin with a byte-order mark. A long
  # first line is kept in a file of its own rather than in memory.
  first_line <- NULL
  prefix_for <- function(line) {
    if (layout$head_count > 0) list(bytes = head) else if (line == 1) NULL else first_line
  }
  first <- 1
  size <- first_run_bytes
  repeat {
    run <- reader$take_run(size)
    if (is.null(run)) {
      # The next line alone is longer than a run: it is decoded alone, once,
      # streamed into its piece, which also confirms it.
      path <- temporary_path(scope, "vellumkite-piece-")
      line <- write_piece(path, prefix_for(first), reader = reader)
      line_outcome <- outcome(path)
      if (line_outcome == "same") {
        return(list(record = layout$head_count + first, row = first, bytes = line$head,
                    long = TRUE))
      }
      if (line_outcome == "other") return(NULL)
      if (is.null(first_line) && layout$head_count == 0) {
        first_line <- list(file = path)
      } else {
        unlink(path)
      }
      first <- first + 1
      next
    }
    if (length(run) == 0) return(NULL)
    bounds <- line_bounds(run)
    if (is.null(first_line)) first_line <- list(bytes = run[seq_len(bounds$ends[1])])
    run_outcome <- piece_outcome(prefix_for(first), run)
    if (run_outcome == "other") return(NULL)
    if (run_outcome == "same") {
      test <- function(from, to) {
        piece_outcome(prefix_for(first + from - 1), run[bounds$starts[from]:bounds$ends[to]])
      }
      at <- first_failing_in_run(length(bounds$ends), test)
      if (is.null(at)) return(NULL)
      line <- first + at - 1
      return(list(record = layout$head_count + line, row = line,
                  bytes = run[bounds$starts[at]:bounds$ends[at]]))
    }
    first <- first + length(bounds$ends)
    size <- min(size * 2L, run_ceiling_bytes)
  }
}

# Writes a piece to `path`: the `prefix` (NULL, list(bytes) or list(file),
# a piece written before), then `bytes`, or else the next line of `reader`,
# streamed; returns what copy_line() says of that line.
write_piece <- function(path, prefix, bytes = raw(), reader = NULL) {
  out <- file(path, "wb")
  on.exit(close(out))
  if (!is.null(prefix$bytes)) writeBin(prefix$bytes, out)
  if (!is.null(prefix$file)) copy_file_bytes(prefix$file, out, 0, file.size(prefix$file))
  if (!is.null(reader)) return(reader$copy_line(out))
  writeBin(bytes, out)
  invisible()
}

# The first of lines 1..n of a run that fails, the whole run failing:
# halves are decoded from the lowest line not yet known to pass, so the
# pieces shrink and the search costs about one more decode of the run. The
# line is confirmed by decoding it alone; NULL when it is not.
first_failing_in_run <- function(n, test) {
  low <- bisect_failure(1L, n, test)
  if (!is.null(low) && test(low, low) == "same") low
}

# Bisection over lines low..high, the line at fault among them:
# `outcome(low, middle)` decodes up to line `middle` from the lowest line
# not yet known to pass, and says "same" (it fails as the whole did),
# "pass", or anything else, which ends the search with NULL.
bisect_failure <- function(low, high, outcome) {
  while (low < high) {
    middle <- (low + high) %/% 2L
    result <- outcome(low, middle)
    if (result == "same") {
      high <- middle
    } else if (result == "pass") {
      low <- middle + 1L
    } else {
      return(NULL)
    }
  }
  low
}

# The head line at fault, the head alone failing: the shortest run of head
# lines that fails, each run decoded as preamble lines and, when it reaches
# it, the header. Only a byte-order mark (line 1) and a quoting fault of the
# header get here; the other faults of a head line name their record.
find_failing_head_line <- function(head, layout, failure) {
  bounds <- line_bounds(head)
  outcome_of_first <- function(k) {
    options <- layout$options[c("columns", "delimiter", "missing_values")]
    options$skip_lines <- min(k, layout$skip_lines)
    options$header <- k > layout$skip_lines
    bytes <- head[seq_len(bounds$ends[k])]
    decode_outcome(decode_bytes("delimited-text-v3", bytes, options), failure)
  }
  # The whole head fails; every shorter run passes up to the faulty line.
  low <- bisect_failure(1L, length(bounds$ends), function(low, k) outcome_of_first(k))
  if (is.null(low)) return(NULL)
  list(record = as.numeric(low), row = NULL,
       bytes = head[bounds$starts[low]:bounds$ends[low]])
}
