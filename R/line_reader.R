# Whole lines of an artifact's decompressed bytes, taken front to back in
# runs, for cutting the pieces that the place search decodes. Records are
# single lines ending at line feeds, so cutting at 0x0A bytes is all the
# format this needs; what a line holds is left to the library.

line_feed <- as.raw(0x0A)

# A reader over the artifact: take_lines(n) gives the next n lines (fewer at
# the end), take_run(size) the next whole lines of about `size` bytes (at
# least one line unless the artifact has ended). Each line keeps its line
# feed; the last line of the artifact may have none. Call close() when done.
line_reader <- function(path, compression) {
  connection <- open_decompressed(path, compression)
  pending <- raw()
  ended <- FALSE

  read_more <- function(size) {
    piece <- readBin(connection, "raw", size)
    if (length(piece) == 0) ended <<- TRUE else pending <<- c(pending, piece)
  }
  cut_at <- function(end) {
    taken <- pending[seq_len(end)]
    pending <<- pending[seq.int(end + 1L, length.out = length(pending) - end)]
    taken
  }

  take_lines <- function(n) {
    if (n <= 0) return(raw())
    size <- 65536L
    repeat {
      feeds <- which(pending == line_feed)
      if (length(feeds) >= n) return(cut_at(feeds[n]))
      if (ended) return(cut_at(length(pending)))
      read_more(size)
      size <- min(size * 2L, 8388608L)
    }
  }

  take_run <- function(size) {
    if (length(pending) < size && !ended) read_more(size - length(pending))
    repeat {
      end <- last_line_feed(pending)
      if (end > 0) return(cut_at(end))
      if (ended) return(cut_at(length(pending)))
      read_more(max(size, length(pending)))
    }
  }

  list(take_lines = take_lines, take_run = take_run, close = function() close(connection))
}

# The position of the last line feed in `bytes`, or 0. Looked for from the
# end in windows, since a run ends within a line of its last byte and lines
# are short next to a run.
last_line_feed <- function(bytes) {
  end <- length(bytes)
  window <- 4096L
  while (end > 0) {
    start <- max(1L, end - window + 1L)
    found <- which(bytes[start:end] == line_feed)
    if (length(found) > 0) return(start + found[length(found)] - 1L)
    end <- start - 1L
    window <- window * 2L
  }
  0L
}

# The start and end of every line in `bytes`, whole lines as the reader
# gives them.
line_bounds <- function(bytes) {
  ends <- which(bytes == line_feed)
  if (length(bytes) > 0 && bytes[length(bytes)] != line_feed) ends <- c(ends, length(bytes))
  list(starts = c(1L, ends[-length(ends)] + 1L)[seq_along(ends)], ends = ends)
}
