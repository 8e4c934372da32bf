# Whole lines of an artifact's decompressed bytes, taken front to back, for
# cutting the pieces that the place search and the guess decode. Records
# are single lines ending at line feeds, so cutting at 0x0A bytes is all the
# format this needs; what a line holds is left to the library. A line may be
# longer than memory should hold twice: such a line is streamed into its
# piece, never gathered in R.

line_feed <- as.raw(0x0A)

# The bytes asked of the connection at a time.
reader_piece_bytes <- 4194304L

# A reader over the artifact. Each line keeps its line feed; the last line
# of the artifact may have none. Call close() when done.
# - take_lines(n): the next n lines (fewer at the end), in memory.
# - take_run(size): the next whole lines within `size` bytes; raw() at the
#   end, NULL when the next line alone is longer than `size`.
# - copy_line(out): streams the next line to the connection `out`;
#   list(head, size): its first bytes and its length, size 0 at the end.
# - copy_lines(n, out): streams the next n lines to `out`; the offsets of
#   their ends from the first byte copied.
# - copy_rest(out): streams every unread byte to `out`.
# - skip_bytes(n): passes over the next n bytes.
line_reader <- function(path, compression) {
  connection <- open_decompressed(path, compression)
  # The unread bytes are buffer[position:length(buffer)].
  buffer <- raw()
  position <- 1L
  ended <- FALSE

  available <- function() length(buffer) - position + 1L
  take <- function(n) {
    if (n == length(buffer) && position == 1L) {
      taken <- buffer
    } else {
      taken <- if (n > 0) buffer[position:(position + n - 1L)] else raw()
    }
    position <<- position + n
    if (position > length(buffer)) {
      buffer <<- raw()
      position <<- 1L
    }
    taken
  }
  # The bytes asked of the connection next: few at first, since most readers
  # want only the first lines (and readBin() makes its vector as long as it
  # asks for), twice as many each time after, up to reader_piece_bytes.
  piece_bytes <- 65536L
  # At least `size` unread bytes, unless the artifact ends first.
  fill <- function(size) {
    while (!ended && available() < size) {
      piece <- readBin(connection, "raw", max(size - available(), piece_bytes))
      piece_bytes <<- min(2L * piece_bytes, reader_piece_bytes)
      if (length(piece) == 0) {
        ended <<- TRUE
      } else {
        buffer <<- if (available() == 0) piece else c(take(available()), piece)
        position <<- 1L
      }
    }
  }
  # Positions of the line feeds among the unread bytes, counted from the
  # first unread byte.
  unread_feeds <- function(first = FALSE) {
    if (available() == 0) return(integer())
    found <- grepRaw(line_feed, buffer, offset = position, fixed = TRUE, all = !first)
    found - position + 1L
  }

  take_lines <- function(n) {
    if (n <= 0) return(raw())
    size <- 65536L
    repeat {
      fill(size)
      feeds <- unread_feeds()
      if (length(feeds) >= n) return(take(feeds[n]))
      if (ended) return(take(available()))
      size <- max(size, available()) * 2
    }
  }

  take_run <- function(size) {
    fill(size)
    if (available() == 0) return(raw())
    end <- last_feed_within(min(size, available()))
    if (end > 0) return(take(end))
    if (ended && available() <= size) return(take(available()))
    NULL
  }
  # The last line feed among the first `window` unread bytes, or 0: looked
  # for from the window's end, since lines are short next to a run.
  last_feed_within <- function(window) {
    end <- position + window - 1L
    step <- 4096L
    start <- end + 1L
    while (start > position) {
      start <- max(position, start - step)
      found <- grepRaw(line_feed, buffer, offset = start, fixed = TRUE, all = TRUE)
      found <- found[found <= end]
      if (length(found) > 0) return(found[length(found)] - position + 1L)
      end <- start - 1L
      step <- step * 2L
    }
    0L
  }

  copy_line <- function(out, head_bytes = 256L) {
    head <- raw()
    size <- 0
    repeat {
      fill(1L)
      if (available() == 0) break
      feed <- unread_feeds(first = TRUE)
      n <- if (length(feed) > 0) feed else available()
      piece <- take(n)
      if (length(head) < head_bytes) {
        head <- c(head, piece[seq_len(min(n, head_bytes - length(head)))])
      }
      writeBin(piece, out)
      size <- size + n
      if (length(feed) > 0) break
    }
    list(head = head, size = size)
  }

  copy_lines <- function(n, out) {
    ends <- numeric()
    copied <- 0
    while (length(ends) < n) {
      fill(1L)
      if (available() == 0) break
      feeds <- unread_feeds()
      wanted <- n - length(ends)
      if (length(feeds) >= wanted) {
        feeds <- feeds[seq_len(wanted)]
        piece <- take(feeds[wanted])
      } else {
        piece <- take(available())
      }
      writeBin(piece, out)
      ends <- c(ends, copied + feeds)
      copied <- copied + length(piece)
    }
    if (length(ends) < n && copied > 0 && (length(ends) == 0 || ends[length(ends)] < copied)) {
      ends <- c(ends, copied)
    }
    ends
  }

  # Passes over the next n bytes, which are read but not kept.
  skip_bytes <- function(n) {
    while (n > 0) {
      if (available() == 0) {
        if (ended) break
        piece <- readBin(connection, "raw", min(n, reader_piece_bytes))
        if (length(piece) == 0) ended <<- TRUE
        n <- n - length(piece)
      } else {
        k <- min(n, available())
        position <<- position + k
        n <- n - k
        if (position > length(buffer)) {
          buffer <<- raw()
          position <<- 1L
        }
      }
    }
  }

  copy_rest <- function(out) {
    repeat {
      fill(1L)
      if (available() == 0) break
      writeBin(take(available()), out)
    }
  }

  list(take_lines = take_lines, take_run = take_run, copy_line = copy_line,
       copy_lines = copy_lines, skip_bytes = skip_bytes, copy_rest = copy_rest,
       close = function() close(connection))
}

# Copies `size` bytes of the file `from`, from offset `start`, to the open
# connection `out`, in pieces.
copy_file_bytes <- function(from, out, start, size) {
  source <- file(from, "rb")
  on.exit(close(source))
  seek(source, start)
  while (size > 0) {
    piece <- readBin(source, "raw", min(size, reader_piece_bytes))
    if (length(piece) == 0) break
    writeBin(piece, out)
    size <- size - length(piece)
  }
}

# The first `n` lines of an artifact, decompressed, as bytes (each with its
# line feed, the last one possibly without), or fewer at its end.
head_lines <- function(path, compression, n) {
  reader <- line_reader(path, compression)
  on.exit(reader$close())
  reader$take_lines(n)
}

# The start and end of every line in `bytes`, whole lines as the reader
# gives them.
line_bounds <- function(bytes) {
  ends <- grepRaw(line_feed, bytes, fixed = TRUE, all = TRUE)
  if (length(bytes) > 0 && bytes[length(bytes)] != line_feed) ends <- c(ends, length(bytes))
  list(starts = c(1L, ends[-length(ends)] + 1L)[seq_along(ends)], ends = ends)
}
