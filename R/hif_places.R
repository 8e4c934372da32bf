# Which attribute a HIF document holds undeclared: the library says that a
# row's "attrs" hold a name the recipe lacks, not which name nor in which
# table. A pattern over the document's bytes proposes the names its keys may
# be; it decides nothing. The library decides, by decoding again with some
# of those names declared: a set of declarations that clears the failure
# holds the name, and taking them away half by half leaves one, which is
# confirmed when its absence alone brings the failure back.

# The tables in the order the library reads them: the recipe's key, whose
# attributes a message says they are, and the argument of vk_read_hif()
# that declares them.
hif_tables <- list(
  list(key = "nodes", owner = "the nodes'", argument = "node_attributes"),
  list(key = "hyperedges", owner = "the hyperedges'", argument = "edge_attributes"),
  list(key = "incidences", owner = "the incidences'", argument = "incidence_attributes"))

# Keys of the document and of its rows that are never attributes.
hif_field_names <- c("nodes", "edges", "incidences", "network-type", "metadata", "node", "edge",
                     "attrs", "weight", "direction")

# The search stays cheap on any document: at most this many names, taken
# from at most this many decompressed bytes, read a piece at a time; a piece
# is scanned with the end of the one before, so that a key across two
# pieces is still seen.
max_candidate_names <- 64L
max_scanned_bytes <- 16777216
scan_piece_bytes <- 1048576L
scan_overlap_bytes <- 4096L

# The types the probes declare, tried in turn. A row whose names are all
# declared then fails on its first value that the type does not suit, so
# the decode stops at the row that failed and later rows do not blur the
# answer: bool suits neither strings nor numbers, and string suits none of
# the booleans that bool lets through.
probe_types <- c("bool", "string")

# Raises the failure `envelope` of the HIF `artifact`, decoded with
# `options`, naming the undeclared attribute where one is found.
raise_hif_failure <- function(envelope, artifact, options, call) {
  if (identical(envelope$category, "decode") &&
      is_library_message(envelope$message, "hif_undeclared_attribute")) {
    found <- find_undeclared_attribute(artifact, options, envelope)
    if (!is.null(found)) {
      table <- hif_tables[[found$table]]
      raise_in_artifact(envelope$category, envelope$message, artifact, call,
                        remedy = sprintf("declare %s attribute '%s' in %s, with its type",
                                         table$owner, escape_text(found$name), table$argument))
    }
  }
  raise_in_artifact(envelope$category, envelope$message, artifact, call)
}

# The undeclared attribute as list(table, name), `table` an index into
# hif_tables; NULL when the library confirms none of the proposed names.
find_undeclared_attribute <- function(artifact, options, failure) {
  # A file gone since the decode proposes nothing.
  names <- tryCatch(candidate_key_names(artifact, options),
                    error = function(condition) character())
  pairs <- undeclared_pairs(names, options)
  if (length(pairs) == 0) return(NULL)
  for (type in probe_types) {
    outcome <- function(declared) {
      envelope <- library_decode("hif", artifact$path, artifact$compression,
                                 with_declared(options, pairs[declared], type))
      attribute_outcome(envelope, failure)
    }
    everything <- seq_along(pairs)
    cleared <- outcome(everything)
    if (cleared == "other") return(NULL)
    if (cleared == "cleared") {
      found <- narrow_to_one(everything, outcome)
      return(if (!is.null(found)) pairs[[found]])
    }
  }
  NULL
}

# One pair that the failure needs: with every pair of `everything` declared
# but that one, the failure comes back. NULL when neither half of the pairs
# held behaves so. `outcome` gives a probe's outcome with the pairs it is
# given declared. Each halving costs one or two decodes, so a search of 192
# pairs (64 names in three tables) decodes at most 16 times.
narrow_to_one <- function(everything, outcome) {
  # Left undeclared, the pairs of `held` bring the failure back.
  held <- everything
  while (length(held) > 1) {
    half <- held[seq_len(length(held) %/% 2)]
    rest <- held[-seq_along(half)]
    if (outcome(setdiff(everything, half)) == "undeclared") {
      held <- half
    } else if (outcome(setdiff(everything, rest)) == "undeclared") {
      held <- rest
    } else {
      return(NULL)
    }
  }
  held
}

# A probe's outcome beside the failure: "undeclared" (the same failure),
# "cleared" (it passes, or fails on something the document holds further
# on) or "other" (the library refused the probe's recipe or could not open
# the file again, which confirms nothing).
attribute_outcome <- function(envelope, failure) {
  if (is.null(envelope$category)) return("cleared")
  if (!identical(envelope$category, "decode")) return("other")
  if (identical(envelope$message, failure$message)) "undeclared" else "cleared"
}

# The recipe with each of `pairs` declared as an attribute of its table.
with_declared <- function(options, pairs, type) {
  for (pair in pairs) {
    key <- hif_tables[[pair$table]]$key
    options[[key]]$attributes <- c(options[[key]]$attributes,
                                   list(list(name = pair$name, type = type)))
  }
  options
}

declared_names <- function(options, table) {
  attributes <- options[[hif_tables[[table]]$key]]$attributes
  vapply(attributes, function(attribute) as.character(attribute$name)[1], "")
}

# Each name with each table that does not declare it, table by table in
# the order the library reads them.
undeclared_pairs <- function(names, options) {
  pairs <- list()
  for (table in seq_along(hif_tables)) {
    fresh <- names[!names %in% declared_names(options, table)]
    pairs <- c(pairs, lapply(fresh, function(name) list(table = table, name = name)))
  }
  pairs
}

# The names that the artifact's keys may be, in the order they first come:
# every JSON string followed by a colon, less the HIF fields and the names
# every table declares. A name with an escape is left out, since only a
# JSON reader could tell what it stands for; so are those no recipe could
# hold (empty, not UTF-8, with control bytes).
candidate_key_names <- function(artifact, options) {
  known <- c(hif_field_names, Reduce(intersect, lapply(seq_along(hif_tables), function(table) {
    declared_names(options, table)
  })))
  connection <- open_decompressed(artifact$path, artifact$compression)
  on.exit(close(connection))
  names <- character()
  carried <- raw()
  scanned <- 0
  while (scanned < max_scanned_bytes && length(names) < max_candidate_names) {
    piece <- readBin(connection, "raw", min(scan_piece_bytes, max_scanned_bytes - scanned))
    if (length(piece) == 0) break
    scanned <- scanned + length(piece)
    bytes <- c(carried, piece)
    found <- setdiff(quoted_keys(bytes), known)
    names <- unique(c(names, found))
    carried <- utils::tail(bytes, scan_overlap_bytes)
  }
  utils::head(names, max_candidate_names)
}

# The texts between the quotes of each string in `bytes` that a colon
# follows, where they may name an attribute, each once.
quoted_keys <- function(bytes) {
  bytes[bytes == as.raw(0)] <- charToRaw(" ")
  text <- rawToChar(bytes)
  Encoding(text) <- "bytes"
  matches <- gregexpr("\"((?:[^\"\\\\]++|\\\\.)*+)\"[ \t\r\n]*:", text, perl = TRUE)[[1]]
  if (matches[1] == -1) return(character())
  starts <- attr(matches, "capture.start")[, 1]
  ends <- starts + attr(matches, "capture.length")[, 1] - 1L
  keys <- lapply(unique(substring(text, starts, ends)), charToRaw)
  usable <- vapply(keys, function(key) {
    length(key) > 0 && !any(key < as.raw(0x20)) && !any(key == charToRaw("\\"))
  }, NA)
  keys <- vapply(keys[usable], rawToChar, "")
  keys <- keys[validUTF8(keys)]
  Encoding(keys) <- "UTF-8"
  keys
}
