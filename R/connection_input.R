# Connections and literal text, written to a file for the library to read.
# A connection is read in pieces straight into the file, so its content is
# never held whole in R.

connection_piece_bytes <- 1048576L
connection_piece_lines <- 65536L

# Writes what `connection` gives to `path`. An unopened connection is opened
# for the reading and closed after, as R's readers do; a connection the
# caller opened is read from where it stands and left open. Text-mode
# connections (textConnection(), a file opened with "r") are read as lines.
copy_connection <- function(connection, path) {
  if (!isOpen(connection)) {
    open(connection, "rb")
    on.exit(close(connection))
  }
  out <- file(path, "wb")
  on.exit(close(out), add = TRUE)
  if (identical(summary(connection)$text, "text")) {
    repeat {
      lines <- readLines(connection, connection_piece_lines, warn = FALSE)
      if (length(lines) == 0) break
      write_text_lines(lines, out)
    }
  } else {
    repeat {
      piece <- readBin(connection, "raw", connection_piece_bytes)
      if (length(piece) == 0) break
      writeBin(piece, out)
    }
  }
}

# Lines of text as the bytes R holds for them, each ended by a line feed.
# Only strings whose encoding R knows to be another than UTF-8 are
# converted; the others pass as they are, so that invalid UTF-8 reaches the
# library and fails there, as the same bytes in a file do.
write_text_lines <- function(lines, out) {
  writeLines(known_to_utf8(lines), out, sep = "\n", useBytes = TRUE)
}

known_to_utf8 <- function(text) {
  foreign <- Encoding(text) == "latin1"
  if (!isTRUE(l10n_info()[["UTF-8"]])) foreign <- foreign | Encoding(text) == "unknown"
  text[foreign] <- enc2utf8(text[foreign])
  text
}

# Literal text, its elements joined by line feeds, written as it is.
write_literal_text <- function(text, path) {
  out <- file(path, "wb")
  on.exit(close(out))
  text <- known_to_utf8(as.character(text))
  if (length(text) > 1) writeLines(text[-length(text)], out, sep = "\n", useBytes = TRUE)
  if (length(text) > 0) writeLines(text[length(text)], out, sep = "", useBytes = TRUE)
}

# An artifact in another encoding than UTF-8, converted on the way in: its
# decompressed text read through R's connection in `encoding` and written as
# UTF-8 to a file of the call's, which the library reads in its place. Lines
# are read with readLines(), so each ends in a line feed after it.
converted_artifact <- function(artifact, encoding, scope, call = NULL) {
  if (artifact$compression != "none" && reopenable(artifact)) {
    check_compressed_stream(artifact, call = call)
  }
  path <- temporary_path(scope, "vellumkite-input-")
  source <- open_decompressed(artifact$path, artifact$compression, "rt", encoding)
  on.exit(close(source))
  out <- file(path, "wb")
  on.exit(close(out), add = TRUE)
  repeat {
    lines <- readLines(source, connection_piece_lines, warn = FALSE)
    if (length(lines) == 0) break
    writeLines(enc2utf8(lines), out, sep = "\n", useBytes = TRUE)
  }
  list(path = path, label = artifact$label, compression = "none",
       temporary = artifact$temporary, written = TRUE,
       reported_path = if (!isTRUE(artifact$temporary)) artifact$path)
}
