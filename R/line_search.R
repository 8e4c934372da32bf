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
  options <- piece_options(layout, failure)
  closing <- closing_line(failure)
  decode_piece <- function(path) library_decode(layout$decoder, path, "none", options)
  # A piece of whole lines ends with the closing line (see closing_line()),
  # whose failure means that the lines before it pass.
  piece_outcome <- function(prefix, bytes) {
    path <- temporary_path(scope, "vellumkite-piece-")
    closed <- !is.null(closing) && length(bytes) > 0 && bytes[length(bytes)] == line_feed
    write_piece(path, prefix, bytes, after = if (closed) closing$bytes)
    on.exit(unlink(path))
    envelope <- decode_piece(path)
    outcome <- decode_outcome(envelope, failure)
    if (closed && outcome == "other" && !is.null(closing$record(envelope))) "pass" else outcome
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
  prefix_lines <- function(prefix) {
    if (is.null(prefix)) 0 else if (identical(prefix, first_line)) 1 else layout$head_count
  }
  runs <- if (identical(artifact$compression, "none")) {
    file_runs(artifact$path, length(head))
  } else {
    reader_runs(reader)
  }
  on.exit(runs$close(), add = TRUE)
  first <- 1
  size <- first_run_bytes
  repeat {
    run <- runs$next_run(size)
    if (identical(run$kind, "end")) return(NULL)
    if (identical(run$kind, "long")) {
      # The next line alone is longer than a run: it is decoded alone, once,
      # streamed into its piece, which also confirms it.
      line_source <- runs$line_reader()
      path <- temporary_path(scope, "vellumkite-piece-")
      line <- write_piece(path, prefix_for(first), reader = line_source)
      line_outcome <- decode_outcome(decode_piece(path), failure)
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
      runs$skipped(line$size)
      first <- first + 1
      next
    }
    if (is.null(first_line)) first_line <- list(bytes = run$first_line())
    prefix <- prefix_for(first)
    # A run ending at a line feed gets the closing line, so that a run
    # without the fault fails there and is never made into R values.
    closed <- !is.null(closing) && run$ends_with_feed()
    path <- temporary_path(scope, "vellumkite-piece-")
    out <- file(path, "wb")
    write_prefix(out, prefix)
    run$write(out)
    if (closed) writeBin(closing$bytes, out)
    close(out)
    envelope <- decode_piece(path)
    unlink(path)
    run_outcome <- decode_outcome(envelope, failure)
    closing_record <- if (closed && run_outcome == "other") closing$record(envelope)
    if (run_outcome == "other" && is.null(closing_record)) return(NULL)
    if (run_outcome == "same") {
      bytes <- run$bytes()
      bounds <- line_bounds(bytes)
      test <- function(from, to) {
        piece_outcome(prefix_for(first + from - 1), bytes[bounds$starts[from]:bounds$ends[to]])
      }
      at <- first_failing_in_run(length(bounds$ends), test)
      if (is.null(at)) return(NULL)
      line <- first + at - 1
      return(list(record = layout$head_count + line, row = line,
                  bytes = bytes[bounds$starts[at]:bounds$ends[at]]))
    }
    # A piece that passes has as many rows as lines, the first line in front
    # counted too, and its closing line fails at the record after all its
    # lines: the lines are not counted in R.
    first <- first + if (closed) {
      closing_record - 1 - prefix_lines(prefix)
    } else {
      decoded_rows(envelope) - identical(prefix, first_line)
    }
    size <- min(size * 2L, run_ceiling_bytes)
  }
}

# A line that fails by itself, with a message naming its record: a bare
# carriage return, which the library checks in every line before it looks
# at fields. list(bytes, record(envelope)), where record() is the record
# when the envelope is that failure, else NULL. No use for a fault found
# only when R values are made, which a failing piece never reaches.
closing_line <- function(failure) {
  if (is_library_message(failure$message, "embedded_nul")) return(NULL)
  stem <- library_text("bare_carriage_return")
  list(bytes = charToRaw("\r.\n"), record = function(envelope) {
    place <- split_place(envelope$message, character())
    if (identical(envelope$category, "decode") && identical(place$stem, stem)) place$record
  })
}

# The pieces' recipe: for a fault of a line's structure, which does not
# depend on the columns' types, every column is read as text, the cheapest
# type to check.
piece_options <- function(layout, failure) {
  structural <- c("wrong_field_count", "unterminated_quoted_field", "quote_in_unquoted_field",
                  "closing_quote_suffix")
  parsed <- parse_library_message(failure$message)
  options <- layout$options
  if (is.null(options$delimiter) || is.null(parsed) || !parsed$id %in% structural) {
    return(options)
  }
  options$columns <- lapply(options$columns, function(column) {
    column$type <- "string"
    column
  })
  options
}

# The rows a decode gave: the length of its first vector component.
decoded_rows <- function(envelope) {
  for (component in envelope$value$components) {
    if (identical(component$kind, "vector")) return(length(component$values))
  }
  0
}

# The bytes of `bytes` up to its first line feed; all of them when `bytes`
# end the artifact without one, else NULL when no line feed is among them.
first_line_of <- function(bytes, ends_artifact = TRUE) {
  feed <- grepRaw(line_feed, bytes, fixed = TRUE)
  if (length(feed) > 0) bytes[seq_len(feed)] else if (ends_artifact) bytes
}

# The runs of whole lines after the head, taken by a line reader: each run
# is in memory. next_run(size) gives list(kind = "run", write(out), bytes(),
# first_line()), list(kind = "long") when the next line alone is longer
# than `size` (line_reader() then streams it; skipped(n) is told its
# length), or list(kind = "end").
reader_runs <- function(reader) {
  list(
    next_run = function(size) {
      run <- reader$take_run(size)
      if (is.null(run)) return(list(kind = "long"))
      if (length(run) == 0) return(list(kind = "end"))
      list(kind = "run", write = function(out) writeBin(run, out), bytes = function() run,
           first_line = function() first_line_of(run),
           ends_with_feed = function() run[length(run)] == line_feed)
    },
    line_reader = function() reader,
    skipped = function(n) invisible(),
    close = function() invisible()
  )
}

# The same runs of an uncompressed file, cut by their offsets: a run's end
# is the last line feed found in its tail, and the run is read into a
# vector of its own size and written out as it is, so that no byte of it is
# copied in R. A line longer than a run is streamed by a line reader set at
# that line.
file_runs <- function(path, head_size) {
  connection <- file(path, "rb")
  file_size <- file.size(path)
  offset <- head_size
  long_reader <- NULL
  read_at <- function(at, n) {
    seek(connection, at)
    readBin(connection, "raw", n)
  }
  run_end <- function(size) {
    if (offset + size >= file_size) return(file_size)
    window <- min(size, 65536)
    repeat {
      tail <- read_at(offset + size - window, window)
      feeds <- grepRaw(line_feed, tail, fixed = TRUE, all = TRUE)
      if (length(feeds) > 0) return(offset + size - window + feeds[length(feeds)])
      if (window == size) return(NA)
      window <- min(size, window * 4)
    }
  }
  list(
    next_run = function(size) {
      if (offset >= file_size) return(list(kind = "end"))
      end <- run_end(size)
      if (is.na(end)) return(list(kind = "long"))
      start <- offset
      offset <<- end
      list(kind = "run",
           write = function(out) writeBin(read_at(start, end - start), out),
           bytes = function() read_at(start, end - start),
           first_line = function() {
             first_line_of(read_at(start, min(end - start, 65536)), ends_artifact = FALSE) %||%
               read_at(start, end - start)
           },
           ends_with_feed = function() identical(read_at(end - 1, 1), line_feed))
    },
    line_reader = function() {
      if (!is.null(long_reader)) long_reader$close()
      long_reader <<- line_reader(path, "none")
      long_reader$skip_bytes(offset)
      long_reader
    },
    skipped = function(n) offset <<- offset + n,
    close = function() {
      close(connection)
      if (!is.null(long_reader)) long_reader$close()
    }
  )
}

# Writes a piece to `path`: the `prefix` (NULL, list(bytes) or list(file),
# a piece written before), then `bytes` and `after`, or else the next line
# of `reader`, streamed; returns what copy_line() says of that line.
write_piece <- function(path, prefix, bytes = raw(), reader = NULL, after = NULL) {
  out <- file(path, "wb")
  on.exit(close(out))
  write_prefix(out, prefix)
  if (!is.null(reader)) return(reader$copy_line(out))
  writeBin(bytes, out)
  if (!is.null(after)) writeBin(after, out)
  invisible()
}

write_prefix <- function(out, prefix) {
  if (!is.null(prefix$bytes)) writeBin(prefix$bytes, out)
  if (!is.null(prefix$file)) copy_file_bytes(prefix$file, out, 0, file.size(prefix$file))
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
