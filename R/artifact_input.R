# What the vk_read_* functions read: a file, or text, bytes or a connection
# written to a temporary file, with its compression told from its first
# bytes. The library opens only local files, so everything else becomes one.

# The artifact behind one input: `path` is the file the library opens,
# `label` what messages call it ("file 'x.csv'", "literal text"),
# `compression` the library's name for its coding, and `temporary` whether
# the file is ours to remove. Call release_artifacts() when done.
artifact_input <- function(input, compression = NULL) {
  if (inherits(input, "connection")) {
    artifact <- temporary_artifact(connection_bytes(input),
                                   sprintf("connection '%s'", summary(input)$description))
  } else if (is.raw(input)) {
    artifact <- temporary_artifact(input, "raw vector")
  } else if (inherits(input, "AsIs") && is.character(input)) {
    if (anyNA(input)) stop("literal text must not be NA", call. = FALSE)
    text <- paste(enc2utf8(as.character(input)), collapse = "\n")
    artifact <- temporary_artifact(charToRaw(text), "literal text")
  } else {
    if (!is.character(input) || length(input) != 1 || is.na(input)) {
      stop("expected a file path (a single string), literal text in I(), a raw vector or a connection",
           call. = FALSE)
    }
    path <- enc2native(path.expand(input))
    artifact <- list(path = path, label = sprintf("file '%s'", input), temporary = FALSE)
  }
  artifact$compression <- if (is.null(compression)) {
    detect_compression(artifact$path, artifact$label)
  } else {
    check_compression(compression)
  }
  artifact
}

release_artifacts <- function(artifacts) {
  for (artifact in artifacts) if (isTRUE(artifact$temporary)) unlink(artifact$path)
}

check_compression <- function(compression) {
  if (!is.character(compression) || length(compression) != 1 || is.na(compression)) {
    stop("compression must be a single string: \"none\", \"gzip\" or \"bzip2\"", call. = FALSE)
  }
  compression
}

temporary_artifact <- function(bytes, label) {
  path <- tempfile("vellumkite-input-")
  writeBin(bytes, path)
  list(path = path, label = label, temporary = TRUE)
}

connection_bytes <- function(connection) {
  if (!isOpen(connection)) {
    open(connection, "rb")
    on.exit(close(connection))
  }
  pieces <- list()
  repeat {
    piece <- readBin(connection, "raw", 1048576L)
    if (length(piece) == 0) break
    pieces[[length(pieces) + 1L]] <- piece
  }
  unlist(pieces, use.names = FALSE) %||% raw()
}

`%||%` <- function(x, y) if (is.null(x)) y else x

# Formats known by their first bytes that the library does not read, so that
# they fail by name instead of as text that is not UTF-8.
unread_formats <- list(
  list(name = "xz", magic = as.raw(c(0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00))),
  list(name = "zip", magic = as.raw(c(0x50, 0x4B, 0x03, 0x04))),
  list(name = "zip", magic = as.raw(c(0x50, 0x4B, 0x05, 0x06))),
  list(name = "zstd", magic = as.raw(c(0x28, 0xB5, 0x2F, 0xFD)))
)

starts_with <- function(bytes, magic) {
  length(bytes) >= length(magic) && all(bytes[seq_along(magic)] == magic)
}

# The compression of a file from its first bytes. Only regular files are
# looked at: reading from a FIFO or a device would take bytes the decoder
# then never sees, so those (and missing files, which the library reports)
# keep the rule of the file name.
detect_compression <- function(path, label = sprintf("file '%s'", path)) {
  resolved <- suppressWarnings(normalizePath(path, mustWork = FALSE))
  if (!identical(vk_store_file_status(resolved), "file")) return(compression_by_name(path))
  bytes <- readBin(resolved, "raw", 10L)
  compression_of_bytes(bytes, label, path)
}

compression_of_bytes <- function(bytes, label, path = NULL) {
  if (starts_with(bytes, as.raw(c(0x1F, 0x8B)))) return("gzip")
  block <- as.raw(c(0x31, 0x41, 0x59, 0x26, 0x53, 0x59))
  end_of_stream <- as.raw(c(0x17, 0x72, 0x45, 0x38, 0x50, 0x90))
  if (starts_with(bytes, charToRaw("BZh")) && length(bytes) >= 10 &&
      bytes[4] >= charToRaw("1") && bytes[4] <= charToRaw("9") &&
      (all(bytes[5:10] == block) || all(bytes[5:10] == end_of_stream))) {
    return("bzip2")
  }
  for (format in unread_formats) {
    if (starts_with(bytes, format$magic)) {
      stop(vk_failure("decode", sprintf(
        "%s is %s-compressed, a format vellumkite does not read; decompress it first",
        label, format$name), path = path))
    }
  }
  "none"
}

compression_by_name <- function(path) {
  if (grepl("\\.gz$", path, ignore.case = TRUE)) return("gzip")
  if (grepl("\\.bz2$", path, ignore.case = TRUE)) return("bzip2")
  "none"
}

# A connection giving the artifact's decompressed bytes, with R's own
# decompressors. Used only to cut pieces that the library then decodes, so
# a difference between the two decompressors can only make a piece fail to
# confirm, never report a wrong place.
open_decompressed <- function(path, compression) {
  switch(compression,
         gzip = gzfile(path, "rb"),
         bzip2 = bzfile(path, "rb"),
         file(path, "rb"))
}

# The first `n` lines of an artifact, decompressed, as bytes (each with its
# line feed, the last one possibly without), or fewer at its end.
head_lines <- function(path, compression, n) {
  reader <- line_reader(path, compression)
  on.exit(reader$close())
  reader$take_lines(n)
}

# The decode of some bytes, as a plain artifact of their own: the envelope.
decode_bytes <- function(decoder, bytes, options, hash = FALSE) {
  path <- tempfile("vellumkite-piece-")
  on.exit(unlink(path))
  writeBin(bytes, path)
  vk_decode(decoder, path, "none", options, hash)
}

# The fields of one record, split by the library: `bytes` holds `skip` lines
# and then the record, which is decoded as a data row of string columns
# after them (so its record number and line checks are those of the file).
# The number of fields is at most one more than the delimiter bytes of the
# record, and is that when no quoted field holds a delimiter; smaller counts
# are tried only while the library says the count is wrong. Returns
# list(fields = ...) or list(failure = envelope), the library's failure.
record_fields <- function(bytes, delimiter, skip = 0) {
  feeds <- which(bytes == as.raw(0x0A))
  start <- if (skip > 0) feeds[skip] + 1L else 1L
  record <- bytes[seq.int(start, length.out = max(0L, length(bytes) - start + 1L))]
  count <- sum(record == charToRaw(delimiter)) + 1L
  wrong_count <- "data record has the wrong number of fields"
  envelope <- NULL
  for (k in rev(seq_len(count))) {
    columns <- lapply(seq_len(k), function(i) list(name = paste0("f", i), type = "string"))
    options <- list(columns = columns, delimiter = delimiter, missing_values = NULL,
                    header = FALSE, skip_lines = skip)
    envelope <- decode_bytes("delimited-text-v3", bytes, options)
    if (is.null(envelope$category)) {
      values <- vapply(envelope$value$components, function(component) {
        if (length(component$values) >= 1) component$values[[1]] else NA_character_
      }, "")
      return(list(fields = values))
    }
    if (!identical(envelope$message, wrong_count)) break
  }
  list(failure = envelope)
}
