# What the vk_read_* functions read: a file, or text, bytes or a connection
# written to a temporary file, with its compression told from its first
# bytes. The library opens only local files, so everything else becomes one.

# The artifact behind one input: `path` is the file the library opens,
# `label` what messages call it ("file 'x.csv'", "literal text"),
# `compression` the library's name for its coding, and `temporary` whether
# the file is one the call wrote, in `scope` (see temporary_scope()).
artifact_input <- function(input, compression = NULL, scope) {
  if (inherits(input, "connection")) {
    label <- sprintf("connection '%s'", summary(input)$description)
    path <- temporary_path(scope, "vellumkite-input-")
    copy_connection(input, path)
    artifact <- list(path = path, label = label, temporary = TRUE)
  } else if (is.raw(input)) {
    path <- temporary_path(scope, "vellumkite-input-")
    writeBin(input, path)
    artifact <- list(path = path, label = "raw vector", temporary = TRUE)
  } else if (inherits(input, "AsIs") && is.character(input)) {
    if (anyNA(input)) stop("literal text must not be NA", call. = FALSE)
    path <- temporary_path(scope, "vellumkite-input-")
    write_literal_text(input, path)
    artifact <- list(path = path, label = "literal text", temporary = TRUE)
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

# What an artifact is to R, which may read it a second time: "written" (a
# file the call wrote), "stream" (a FIFO or a device, which would block or
# give other bytes), "unsized" (a regular file that says it is empty yet may
# give bytes, as the files of /proc do), "file", or "other" (missing, a
# directory: opening it again fails at once).
artifact_kind <- function(artifact) {
  if (isTRUE(artifact$temporary) || isTRUE(artifact$written)) return("written")
  resolved <- suppressWarnings(normalizePath(artifact$path, mustWork = FALSE))
  status <- vk_store_file_status(resolved)
  if (identical(status, "unsupported file type")) return("stream")
  if (!identical(status, "file")) return("other")
  if (isTRUE(file.size(resolved) > 0)) "file" else "unsized"
}

# Whether R may read the artifact again after the library has, to cut
# pieces of it or to tell which of two failed: not a stream, nor a file
# whose bytes may differ from what the library read; the library's failure
# of those stands as it is.
reopenable <- function(artifact) artifact_kind(artifact) %in% c("written", "file", "other")

check_compression <- function(compression) {
  if (!is.character(compression) || length(compression) != 1 || is.na(compression)) {
    stop("compression must be a single string: \"none\", \"gzip\" or \"bzip2\"", call. = FALSE)
  }
  compression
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
# `mode` "rt" with an `encoding` reads its text converted from that one.
open_decompressed <- function(path, compression, mode = "rb", encoding = "native.enc") {
  switch(compression,
         gzip = gzfile(path, mode, encoding = encoding),
         bzip2 = bzfile(path, mode, encoding = encoding),
         file(path, mode, encoding = encoding))
}

# R's decompressors give what they can of a truncated or damaged stream
# without a word, so a compressed artifact that R decompresses into a copy
# is read once more by the library, every line skipped as preamble, and a
# fault of its compression fails the call, the artifact named by `label`. A
# line's own fault (one that names its record) is left to the decode of the
# copy, which places it; it also ends this reading, so a stream damaged
# after a line that is not UTF-8 goes unseen here.
check_compressed_stream <- function(artifact, label = artifact$label, call = NULL) {
  options <- list(columns = list(list(name = "line", type = "string")), delimiter = ",",
                  missing_values = NULL, header = FALSE, skip_lines = .Machine$integer.max)
  envelope <- library_decode("delimited-text-v3", artifact$path, artifact$compression, options)
  if (is.null(envelope$category) || is_library_message(envelope$message, "ended_in_preamble") ||
      !is.null(parse_library_message(envelope$message)$record)) {
    return(invisible())
  }
  artifact$label <- label
  raise_in_artifact(envelope$category, envelope$message, artifact, call)
}
