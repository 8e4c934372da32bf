# Every bundled sample, cut short at each byte and with single bits flipped,
# decoded with its own recipe: plain, compressed after the damage, and with
# its compressed bytes damaged instead. Each outcome must be the right
# components or a decode failure with one of the library's fixed messages;
# never an R error, a crash or a partial result.
#
# "Right" is checked as far as the damage lets us know it: a record that the
# damage left alone decodes as before, a changed field of a known type gives
# exactly the value or the message that field's grammar gives, compressed
# data that decodes at all decodes to the undamaged content, and the same
# damaged text gives the same envelope under every compression.

extdata_bytes <- function(name) {
  path <- system.file("extdata", name, package = "vellumkite")
  readBin(path, "raw", file.size(path))
}

lf <- as.raw(0x0a)
cr <- as.raw(0x0d)
quote_byte <- charToRaw("\"")
backslash <- charToRaw("\\")

`%||%` <- function(a, b) if (is.null(a)) b else a

# Runs `expr` with the generator seeded, leaving the session's stream as it was.
with_seed <- function(seed, expr) {
  saved <- globalenv()$.Random.seed
  on.exit(if (is.null(saved)) {
    rm(".Random.seed", envir = globalenv())
  } else {
    assign(".Random.seed", saved, envir = globalenv())
  })
  set.seed(seed)
  expr
}

# ---- The samples and their recipes ------------------------------------------

station_columns <- list(column("station", "string"), column("elevation_m", "float64"),
                        column("readings", "int64"), column("active", "bool"),
                        column("note", "string"))
node_table <- csv_recipe(list(column("id", "int64"), column("name", "string"),
                              column("elevation_m", "float64")))
edge_table <- csv_recipe(list(column("source", "int64"), column("target", "int64"),
                              column("km", "float64")), missing_values = "NA")
svm_options <- list(label_type = "float64", feature_count = 10, target_name = "y")

# One entry per request. `tables` holds, per file, the delimited recipe of a
# table (NULL for other formats), `prefixes` the start of the names of the
# components each file gives, `header_lines` the records before its data.
samples <- list(
  list(label = "stations.csv", decoder = "delimited-text", files = "stations.csv",
       form = "delimited", options = csv_recipe(station_columns, missing_values = c("NA", "")),
       header_lines = 1, prefixes = "", compressed = list(gzip = "stations.csv.gz",
                                                          bzip2 = "stations.csv.bz2")),
  list(label = "stations-export.tsv", decoder = "delimited-text-v3",
       files = "stations-export.tsv", form = "delimited",
       options = c(csv_recipe(station_columns, delimiter = "\t", missing_values = c("NA", "")),
                   header = TRUE, skip_lines = 2),
       header_lines = 3, preamble_lines = 2, prefixes = ""),
  list(label = "sample.svm", decoder = "libsvm", files = "sample.svm", form = "libsvm",
       options = svm_options, header_lines = 0, prefixes = ""),
  list(label = "sample.svm and sample-test.svm", decoder = "libsvm-split",
       files = c("sample.svm", "sample-test.svm"), form = "libsvm", options = svm_options,
       header_lines = c(0, 0), prefixes = c("train_", "test_")),
  list(label = "sample-hif.json", decoder = "hif", files = "sample-hif.json", form = "json",
       options = list(directed = FALSE, node_id = "int64", edge_id = "string",
                      nodes = list(attributes = list(column("name", "string")), weight = TRUE),
                      hyperedges = list(attributes = list(column("km", "float64")),
                                        weight = FALSE),
                      incidences = list(attributes = list(), weight = TRUE)),
       prefixes = ""),
  list(label = "graph-nodes.csv and graph-edges.csv", decoder = "graph-tables",
       files = c("graph-nodes.csv", "graph-edges.csv"), form = "delimited",
       options = list(nodes = node_table, edges = edge_table, directed = FALSE),
       header_lines = c(1, 1), prefixes = c("nodes/", "edges/"),
       topology_columns = c("id", "source", "target"))
)
for (i in seq_along(samples)) {
  sample <- samples[[i]]
  sample$bytes <- lapply(sample$files, extdata_bytes)
  sample$tables <- switch(sample$decoder,
                          "graph-tables" = list(sample$options$nodes, sample$options$edges),
                          "delimited-text" = ,
                          "delimited-text-v3" = list(sample$options),
                          list(NULL, NULL)[seq_along(sample$files)])
  samples[[i]] <- sample
}

# ---- The messages a damaged artifact may end with ----------------------------

# Which of the library's messages each decoder may end with, by id; their
# texts and places come from the library's message table.
catalogue <- vellumkite:::library_messages
escape_pattern <- function(text) gsub("([][.|()^{}+$*?\\\\])", "\\\\\\1", text, perl = TRUE)
place_patterns <- c(none = "", record = " at record [0-9]+",
                    row_column = " at row [0-9]+, column '[^']*'",
                    line_column = " at line [0-9]+ column [0-9]+")
# A message's pattern: each {slot} any text, then its place, unless it is
# nested in another message, which names the place if any.
id_patterns <- function(ids, placed = TRUE) {
  rows <- match(ids, catalogue$id)
  stopifnot(!anyNA(rows))
  texts <- gsub("\\\\\\{[a-z_]+\\\\\\}", ".*", escape_pattern(catalogue$text[rows]))
  if (placed) paste0(texts, place_patterns[catalogue$place[rows]]) else texts
}
nested_patterns <- function(outer, inner) {
  sub(".*", paste0("(", paste(id_patterns(inner, placed = FALSE), collapse = "|"), ")"),
      id_patterns(outer), fixed = TRUE)
}
token_ids <- c("invalid_float64", "non_finite_float64", "invalid_int64", "int64_out_of_range",
               "invalid_bool")
record_ids <- c("bare_carriage_return", "invalid_utf8", "byte_order_mark")
delimited_patterns <- id_patterns(c(
  record_ids, "embedded_nul", "delimited_empty", "header_mismatch",
  "unterminated_quoted_field", "closing_quote_suffix", "quote_in_unquoted_field",
  "wrong_field_count", token_ids))
libsvm_patterns <- c(
  id_patterns(c(record_ids, "libsvm_blank_record", "invalid_feature_token",
                "invalid_feature_index", "feature_index_out_of_range", "duplicate_feature_index",
                "feature_indices_decrease", "stored_sparse_zero")),
  nested_patterns("invalid_libsvm_label", token_ids[1:4]),
  nested_patterns("invalid_feature_value", token_ids[1:2]))
json_patterns <- id_patterns(catalogue$id[catalogue$place == "line_column"])
hif_patterns <- c(json_patterns, id_patterns(c(
  "embedded_nul", "hif_expected_object", "hif_unknown_field", "hif_expected_metadata",
  "hif_network_type", "hif_missing_array", "hif_expected_array", "hif_expected_entity",
  "hif_invalid_id", "hif_duplicate_id", "hif_expected_incidence", "hif_direction_forbidden",
  "json_expected_float64", "json_expected_int64", "json_expected_string", "json_expected_bool",
  "hif_attrs_not_object", "hif_undeclared_attribute", "hif_undeclared_weight",
  "topology_invalid_columns", "topology_id_type", "hif_direction_required",
  "hif_duplicate_membership")))
topology_patterns <- id_patterns(c(
  "topology_no_columns", "topology_invalid_columns", "topology_missing_column",
  "topology_null_id", "topology_id_type", "topology_duplicate_id", "topology_reference_type",
  "topology_unknown_reference"))
compression_patterns <- id_patterns(c(
  "gzip_invalid_header", "gzip_field_too_long", "gzip_checksum_mismatch",
  "gzip_corrupt_deflate", "gzip_incomplete_deflate", "gzip_unexpected_end",
  "bzip2_header_missing", "bzip2_invalid_data", "bzip2_sequence", "bzip2_parameters",
  "bzip2_unfinished"))

whole_pattern <- function(patterns) paste0("^(", paste(patterns, collapse = "|"), ")$")

decoder_message_patterns <- list(
  "delimited-text" = delimited_patterns,
  "delimited-text-v3" = c(delimited_patterns, id_patterns("ended_in_preamble")),
  "libsvm" = libsvm_patterns, "libsvm-split" = libsvm_patterns, "hif" = hif_patterns,
  "graph-tables" = c(delimited_patterns, topology_patterns))
# The patterns of each decoder's messages, alone and with those of damaged
# compressed data.
decoder_patterns <- lapply(decoder_message_patterns, whole_pattern)
compressed_patterns <- lapply(decoder_message_patterns, function(patterns) {
  whole_pattern(c(patterns, compression_patterns))
})
topology_pattern <- whole_pattern(topology_patterns)
nul_message <- catalogue$text[catalogue$id == "embedded_nul"]

# ---- Records, fields and rows ------------------------------------------------

# The records of an artifact as the record reader sees them: split at line
# feeds, with no record after a final line feed.
records_of <- function(bytes) {
  if (length(bytes) == 0) return(list())
  ends <- which(bytes == lf)
  starts <- c(1, ends + 1)
  stops <- c(ends - 1, length(bytes))
  if (starts[length(starts)] > length(bytes)) {
    starts <- starts[-length(starts)]
    stops <- stops[-length(stops)]
  }
  Map(function(first, last) bytes[seq_len(last - first + 1) + first - 1], starts, stops)
}

# Where byte `position` of an artifact lies: its record and its offset there.
locate <- function(bytes, position) {
  record_starts <- c(1, which(bytes == lf) + 1)
  record <- findInterval(position, record_starts)
  list(record = record, offset = position - record_starts[record] + 1)
}

# The fields of a well-formed delimited record: the first and last byte of
# each field's content (quotes excluded) and whether it is quoted.
field_spans <- function(record, delimiter) {
  delimiter <- charToRaw(delimiter)
  spans <- list()
  i <- 1
  n <- length(record)
  repeat {
    if (i <= n && record[i] == quote_byte) {
      j <- i + 1
      while (record[j] != quote_byte || (j < n && record[j + 1] == quote_byte)) {
        j <- j + if (record[j] == quote_byte) 2 else 1
      }
      spans[[length(spans) + 1]] <- list(first = i + 1, last = j - 1, quoted = TRUE)
      if (j == n) break
      i <- j + 2
    } else {
      j <- i
      while (j <= n && record[j] != delimiter) j <- j + 1
      spans[[length(spans) + 1]] <- list(first = i, last = j - 1, quoted = FALSE)
      if (j > n) break
      i <- j + 1
    }
  }
  spans
}

# Tokens separated by blanks, with their first and last byte.
token_spans <- function(record) {
  blank <- record == charToRaw(" ") | record == charToRaw("\t")
  runs <- rle(!blank)
  lasts <- cumsum(runs$lengths)
  firsts <- lasts - runs$lengths + 1
  Map(function(first, last) list(first = first, last = last),
      firsts[runs$values], lasts[runs$values])
}

file_components <- function(components, prefix) {
  names <- vapply(components, `[[`, "", "name")
  components[startsWith(names, prefix) & names != "directed"]
}

row_count <- function(component) {
  if (component$kind == "vector") length(component$values) else component$rows
}

# Row `i` of one file's components, every component's share of it.
table_row <- function(components, i) {
  lapply(components, function(component) {
    if (component$kind == "sparse_matrix") {
      stored <- seq_len(component$row_offsets[i + 1] - component$row_offsets[i]) +
        component$row_offsets[i]
      list(component$column_indices[stored], component$values[stored])
    } else {
      list(component$values[i], component$valid[i])
    }
  })
}

# A text as a message quotes it: each NUL byte written as a backslash and 0.
shown <- function(bytes) {
  if (!any(bytes == as.raw(0))) return(rawToChar(bytes))
  rawToChar(unlist(lapply(bytes, function(byte) if (byte == as.raw(0)) charToRaw("\\0") else byte)))
}

# ---- What a changed field must give ------------------------------------------

int64_in_range <- function(text) {
  digits <- sub("^-", "", text)
  limit <- if (startsWith(text, "-")) "9223372036854775808" else "9223372036854775807"
  nchar(digits) < 19 || (nchar(digits) == 19 && digits <= limit)
}

# A float64 token by the decoders' grammar, a leading plus allowed or not:
# list(value) or list(message).
float64_outcome <- function(bytes, leading_plus) {
  text <- shown(bytes)
  if (any(bytes == as.raw(0)) || (!leading_plus && startsWith(text, "+"))) {
    return(list(message = paste0("invalid float64 value '", text, "'")))
  }
  parsed <- vk_parse_binary64(text)
  if (is.null(parsed$category)) list(value = parsed$value) else list(message = parsed$message)
}

# A delimited field's content typed as its column says: list(value, valid)
# or list(message), the message without its place when `whole` is TRUE.
typed_field <- function(bytes, type, missing_values) {
  text <- shown(bytes)
  has_nul <- any(bytes == as.raw(0))
  if (!has_nul && text %in% missing_values) {
    placeholder <- list(float64 = 0, int64 = "0", string = "", bool = FALSE)[[type]]
    return(list(value = placeholder, valid = FALSE))
  }
  refused <- function(prefix) list(message = paste0(prefix, " '", text, "'"))
  switch(
    type,
    string = if (has_nul) list(message = nul_message, whole = TRUE) else
      list(value = text, valid = TRUE),
    int64 = if (!grepl("^-?(0|[1-9][0-9]*)$", text)) refused("invalid int64 value") else
      if (!int64_in_range(text)) refused("int64 value is out of range:") else
        list(value = if (text == "-0") "0" else text, valid = TRUE),
    float64 = {
      outcome <- float64_outcome(bytes, leading_plus = FALSE)
      if (is.null(outcome$message)) list(value = outcome$value, valid = TRUE) else outcome
    },
    bool = if (text %in% c("true", "false")) list(value = text == "true", valid = TRUE) else
      refused("invalid bool value"))
}

# A LIBSVM feature token checked in the decoder's order, against the index
# before it and the one after it on its line: list(index, value) or
# list(message).
feature_outcome <- function(bytes, previous, following, feature_count) {
  colon <- match(charToRaw(":"), bytes)
  if (is.na(colon)) return(list(message = "invalid feature token"))
  index_text <- shown(bytes[seq_len(colon - 1)])
  if (!grepl("^(0|[1-9][0-9]*)$", index_text)) return(list(message = "invalid feature index"))
  index <- as.numeric(index_text)
  if (nchar(index_text) > 19 || index == 0 || index > feature_count) {
    return(list(message = "feature index is out of range"))
  }
  if (index == previous) return(list(message = "duplicate feature index"))
  if (index < previous) return(list(message = "feature indices must be strictly increasing"))
  value <- float64_outcome(bytes[-seq_len(colon)], leading_plus = TRUE)
  if (!is.null(value$message)) {
    return(list(message = paste0("invalid feature value: ", value$message)))
  }
  if (value$value == 0) return(list(message = "stored sparse zero is invalid"))
  if (!is.na(following) && following == index) return(list(message = "duplicate feature index"))
  if (!is.na(following) && following < index) {
    return(list(message = "feature indices must be strictly increasing"))
  }
  list(index = index, value = value$value)
}

feature_index <- function(record, span) {
  token <- rawToChar(record[span$first:span$last])
  as.numeric(sub(":.*", "", token))
}

# ---- Checking one outcome ----------------------------------------------------

# Decodes the sample with file `file` replaced by `bytes`, already in the
# form `compression` names; the other files are read undamaged. An R error
# comes back as an object of class "r_error".
decode_damaged <- function(sample, file, bytes, compression) {
  writeBin(bytes, sample$scratch)
  paths <- sample$undamaged_paths[[compression]]
  paths[[file]] <- sample$scratch
  tryCatch(
    vk_decode(sample$decoder, paths, rep(compression, length(paths)), sample$options, TRUE),
    error = function(error) structure(list(message = conditionMessage(error)), class = "r_error"))
}

compress <- function(bytes, compression) {
  switch(compression,
         none = bytes,
         bzip2 = memCompress(bytes, "bzip2"),
         gzip = {
           path <- tempfile(fileext = ".gz")
           on.exit(unlink(path))
           connection <- gzfile(path, "wb")
           writeBin(bytes, connection)
           close(connection)
           readBin(path, "raw", file.size(path))
         })
}

outcome_kind <- function(envelope) {
  if (inherits(envelope, "r_error")) return("R error")
  if (is.null(envelope$category)) "success" else envelope$category
}

# What is wrong with a successful value, judged by its form alone and by
# comparison with the undamaged one: NULL when nothing is.
shape_problem <- function(value, undamaged) {
  if (!identical(names(value), c("components", "canonical_digest"))) return("value names")
  components <- value$components
  reference <- undamaged$components
  fields <- function(list, field) vapply(list, function(x) as.character(x[[field]]), "")
  for (field in c("name", "kind", "logical_type")) {
    if (!identical(fields(components, field), fields(reference, field))) {
      return(paste("component", field, "differs"))
    }
  }
  element_names <- list(
    vector = c("name", "kind", "logical_type", "values", "valid"),
    sparse_matrix = c("name", "kind", "logical_type", "rows", "columns", "row_offsets",
                      "column_indices", "values"))
  value_types <- c(float64 = "double", int64 = "character", string = "character",
                   bool = "logical")
  for (i in seq_along(components)) {
    x <- components[[i]]
    if (!inherits(x, "vellumkite_logical_component")) return(paste(x$name, "has no class"))
    if (!identical(names(x), element_names[[x$kind]])) return(paste(x$name, "elements"))
    if (typeof(x$values) != value_types[[x$logical_type]] || anyNA(x$values)) {
      return(paste(x$name, "values"))
    }
    if (x$kind == "vector") {
      if (!is.logical(x$valid) || anyNA(x$valid) || length(x$valid) != length(x$values)) {
        return(paste(x$name, "validity"))
      }
      if (x$logical_type == "int64" && !all(grepl("^-?(0|[1-9][0-9]*)$", x$values))) {
        return(paste(x$name, "int64 texts"))
      }
    } else {
      offsets <- x$row_offsets
      stored <- length(x$values)
      well_formed <- identical(x$columns, reference[[i]]$columns) &&
        length(offsets) == x$rows + 1 && offsets[1] == 0 && all(diff(offsets) >= 0) &&
        offsets[length(offsets)] == stored && length(x$column_indices) == stored &&
        all(x$column_indices >= 0 & x$column_indices < x$columns) &&
        all(is.finite(x$values) & x$values != 0)
      in_rows <- if (well_formed) split(x$column_indices, rep(seq_len(x$rows), diff(offsets)))
      if (!well_formed || !all(vapply(in_rows, function(row) all(diff(row) > 0), NA))) {
        return(paste(x$name, "is not a well-formed sparse matrix"))
      }
    }
  }
  # The components of one table have one row count.
  component_names <- fields(components, "name")
  groups <- ifelse(grepl("/", component_names), sub("/.*", "", component_names),
                   ifelse(grepl("^(train|test)_", component_names),
                          sub("_.*", "", component_names), ""))
  counts <- vapply(components, row_count, 0)
  if (any(tapply(counts, groups, function(n) length(unique(n))) > 1)) return("row counts differ")
  if (!grepl("^[0-9a-f]{64}$", value$canonical_digest) ||
      !identical(vk_canonical(components, TRUE)$value, value$canonical_digest)) {
    return("the digest is not the components' digest")
  }
  NULL
}

# The places a failure message names must lie in the damaged artifact.
place_problem <- function(message, bytes) {
  number_after <- function(pattern) {
    found <- regmatches(message, regexec(pattern, message))[[1]]
    if (length(found) == 0) NULL else as.numeric(found[-1])
  }
  records <- records_of(bytes)
  record <- number_after("at record ([0-9]+)$")
  if (!is.null(record) && !(record >= 1 && record <= length(records))) return("record number")
  row <- number_after("at row ([0-9]+), column '[^']*'$")
  if (!is.null(row) && !(row >= 1 && row <= length(records))) return("row number")
  place <- number_after("at line ([0-9]+) column ([0-9]+)$")
  if (!is.null(place)) {
    lines <- if (length(bytes) == 0) list(raw()) else c(records, list(raw()))
    # Column 0 is the place just before a line's first byte, where a
    # document that ends after a line feed ends.
    if (place[1] < 1 || place[1] > length(lines) || place[2] < 0 ||
        place[2] > length(lines[[place[1]]]) + 1) {
      return("line and column")
    }
  }
  NULL
}

# The generic checks of one outcome: an envelope, and either a well-formed
# success or a decode failure with a documented message naming places that
# exist. `damaged` holds the damaged file's plain bytes, where known.
envelope_problem <- function(envelope, sample, undamaged, damaged, compressed = FALSE) {
  if (inherits(envelope, "r_error")) return(paste("R error:", envelope$message))
  if (!identical(names(envelope), c("value", "category", "message"))) return("not an envelope")
  if (is.null(envelope$category)) {
    if (!is.null(envelope$message)) return("a success with a message")
    return(shape_problem(envelope$value, undamaged))
  }
  if (!is.null(envelope$value)) return("a failure with a value")
  if (!identical(envelope$category, "decode")) return(paste("category", envelope$category))
  patterns <- if (compressed) compressed_patterns else decoder_patterns
  if (!grepl(patterns[[sample$decoder]], envelope$message, perl = TRUE)) {
    return(paste0("undocumented message '", envelope$message, "'"))
  }
  problem <- if (!is.null(damaged)) place_problem(envelope$message, damaged)
  if (!is.null(problem)) return(paste(problem, "outside the artifact:", envelope$message))
  NULL
}

# On success, each data record the damage left as it was (wherever it now
# stands) decodes to the row it gave before, and the other files' components
# are unchanged.
record_problem <- function(envelope, sample, file, undamaged, bytes) {
  if (!is.null(envelope$category) || sample$form == "json") return(NULL)
  components <- envelope$value$components
  prefix <- sample$prefixes[[file]]
  mine <- file_components(components, prefix)
  before <- file_components(undamaged$components, prefix)
  others <- function(list) list[!vapply(list, function(x) startsWith(x$name, prefix) &&
                                          x$name != "directed", NA)]
  if (!identical(others(components), others(undamaged$components))) {
    return("the undamaged file's components changed")
  }
  header <- sample$header_lines[[file]]
  records <- records_of(bytes)
  original <- records_of(sample$bytes[[file]])
  data_records <- records[seq_along(records) > header]
  original_data <- original[seq_along(original) > header]
  if (row_count(mine[[1]]) != length(data_records)) return("rows are not the data records")
  for (i in seq_along(data_records)) {
    same <- Position(function(record) identical(record, data_records[[i]]), original_data)
    if (!is.na(same) && !identical(table_row(mine, i), table_row(before, same))) {
      return(paste("row", i, "changed though its record did not"))
    }
  }
  NULL
}

# ---- The sweep -----------------------------------------------------------------

# One damaged input: the damaged file's plain bytes, and for a flip its
# position and new byte.
damaged_case <- function(sample, file, bytes, kind, position = NA) {
  list(sample = sample, file = file, bytes = bytes, kind = kind, position = position,
       byte = if (is.na(position)) NULL else bytes[position])
}

# Files up to `every` bytes are cut at every offset, larger ones at a sample
# of offsets that always holds the cut of the last byte alone.
truncations <- function(sample, file, every = 160) {
  bytes <- sample$bytes[[file]]
  kept <- seq_along(bytes) - 1
  if (length(kept) > every) {
    kept <- sort(unique(c(base::sample(kept, every), 0, length(bytes) - 1)))
  }
  lapply(kept, function(n) damaged_case(sample, file, bytes[seq_len(n)], "truncated"))
}

# Two of the eight bits flipped in turn at every position of a small file,
# or at a sample of positions of a larger one.
flip_bits <- function(bytes, positions) {
  where <- seq_along(bytes)
  if (length(where) > positions) where <- sort(base::sample(where, positions))
  flipped <- list()
  for (position in where) {
    for (bit in base::sample(0:7, 2)) {
      copy <- bytes
      copy[position] <- xor(bytes[position], as.raw(bitwShiftL(1L, bit)))
      flipped[[length(flipped) + 1]] <- list(bytes = copy, position = position)
    }
  }
  flipped
}

flips <- function(sample, file, positions = 64) {
  lapply(flip_bits(sample$bytes[[file]], positions), function(flip) {
    damaged_case(sample, file, flip$bytes, "flipped", flip$position)
  })
}

# The exact outcome a flip must have where the damage says what it is:
# NULL when it does not, else list(message), list(envelope) for a whole
# envelope, or list(change) for a success that differs from the undamaged
# value in one place: the named component's `fields` at `position`.
flip_expectation <- function(case, undamaged) {
  sample <- case$sample
  file <- case$file
  original <- sample$bytes[[file]]
  old <- original[case$position]
  new <- case$byte
  if (sample$form == "json") return(json_string_expectation(case, undamaged))
  place <- locate(original, case$position)
  if (old == lf || new == lf) return(NULL)
  if (new == cr) {
    # A carriage return before a line feed is part of the line end, so it
    # takes the byte it replaced out of the record.
    if (case$position < length(original) && original[case$position + 1] == lf) {
      return(list(envelope = decode_damaged(sample, file, original[-case$position], "none")))
    }
    return(list(message = paste("bare carriage return at record", place$record)))
  }
  if (as.integer(new) >= 0x80) {
    return(list(message = paste("invalid UTF-8 at record", place$record)))
  }
  header <- sample$header_lines[[file]]
  if (place$record <= header) {
    # Preamble lines are skipped unread; any other change to a header line
    # makes it another header, unless it makes a quote.
    if (place$record <= sample$preamble_lines %||% 0) {
      return(list(envelope = undamaged_envelope(undamaged)))
    }
    if (new == quote_byte) return(NULL)
    return(list(message = "artifact header does not match declared columns"))
  }
  record <- records_of(original)[[place$record]]
  row <- place$record - header
  prefix <- sample$prefixes[[file]]
  if (sample$form == "libsvm") {
    return(libsvm_expectation(record, place$offset, new, row, prefix, sample$options,
                              undamaged$components))
  }
  delimited_expectation(record, place$offset, new, row, prefix, sample$tables[[file]],
                        sample$topology_columns)
}

undamaged_envelope <- function(undamaged) list(value = undamaged, category = NULL, message = NULL)

component_named <- function(components, name) {
  components[[match(name, vapply(components, `[[`, "", "name"))]]
}

delimited_expectation <- function(record, offset, new, row, prefix, table, topology_columns) {
  delimiter <- charToRaw(table$delimiter)
  spans <- field_spans(record, table$delimiter)
  field <- Position(function(span) offset >= span$first && offset <= span$last, spans)
  old <- record[offset]
  # Away from quotes, a delimiter made or unmade changes the field count.
  if (!any(record == quote_byte) &&
      (new == delimiter || (old == delimiter && new != quote_byte))) {
    return(list(message = "data record has the wrong number of fields"))
  }
  if (is.na(field) || old == quote_byte || new == quote_byte) return(NULL)
  span <- spans[[field]]
  if (!span$quoted && new == delimiter) return(NULL)
  content <- record[span$first:span$last]
  content[offset - span$first + 1] <- new
  # The flip neither made nor took a quote, so a quoted field's quotes are
  # still the doubled pairs; each stands for one.
  doubled <- which(content == quote_byte)
  if (length(doubled) > 0) content <- content[-doubled[c(FALSE, TRUE)]]
  declared <- table$columns[[field]]
  typed <- typed_field(content, declared$type, table$missing_values)
  if (!is.null(typed$message)) {
    if (isTRUE(typed$whole)) return(list(message = typed$message))
    return(list(message = sprintf("%s at row %d, column '%s'", typed$message, row,
                                  declared$name)))
  }
  list(change = list(component = paste0(prefix, declared$name), position = row,
                     fields = list(values = typed$value, valid = typed$valid)),
       topology = declared$name %in% topology_columns)
}

libsvm_expectation <- function(record, offset, new, row, prefix, options, undamaged_components) {
  blanks <- charToRaw(" \t")
  if (new %in% blanks || record[offset] %in% blanks) return(NULL)
  spans <- token_spans(record)
  token <- Position(function(span) offset >= span$first && offset <= span$last, spans)
  changed <- record[spans[[token]]$first:spans[[token]]$last]
  changed[offset - spans[[token]]$first + 1] <- new
  features <- paste0(prefix, "features")
  labels <- paste0(prefix, options$target_name)
  if (token == 1) {
    label <- float64_outcome(changed, leading_plus = TRUE)
    if (!is.null(label$message)) {
      return(list(message = paste0("invalid LIBSVM label: ", label$message)))
    }
    return(list(change = list(component = labels, position = row,
                              fields = list(values = label$value))))
  }
  previous <- if (token > 2) feature_index(record, spans[[token - 1]]) else 0
  following <- if (token < length(spans)) feature_index(record, spans[[token + 1]]) else NA
  feature <- feature_outcome(changed, previous, following, options$feature_count)
  if (!is.null(feature$message)) return(list(message = feature$message))
  # The changed token is the row's (token - 1)th stored entry.
  before <- component_named(undamaged_components, features)
  list(change = list(component = features, position = before$row_offsets[row] + token - 1,
                     fields = list(column_indices = feature$index - 1, values = feature$value)))
}

# Flips inside a few string values of the HIF sample: a printable byte
# gives another well-formed string (the metadata's is ignored altogether),
# a control byte or a byte that cannot stand there fails where it stands.
hif_strings <- list(list(text = "\"a small example\""),
                    list(text = "\"Aberdeen\"", component = "nodes/name", row = 1),
                    list(text = "\"Ballater\"", component = "nodes/name", row = 2))

json_string_expectation <- function(case, undamaged) {
  original <- case$sample$bytes[[case$file]]
  text <- rawToChar(original)
  new <- as.integer(case$byte)
  for (target in hif_strings) {
    start <- regexpr(target$text, text, fixed = TRUE)[[1]]
    content <- seq_len(nchar(target$text) - 2) + start
    if (!(case$position %in% content)) next
    place <- locate(original, case$position)
    # A line feed at fault counts as read: it has begun the next line.
    if (new == 0x0a) place <- list(record = place$record + 1, offset = 0)
    if (new < 0x20) {
      return(list(message = sprintf(
        "control character (\\u0000-\\u001F) found while parsing a string at line %d column %d",
        place$record, place$offset)))
    }
    if (new >= 0x80) {
      # A lead byte is refused at the byte after it, which cannot continue it.
      column <- place$offset + if (new >= 0xC2 && new <= 0xF4) 1 else 0
      return(list(message = sprintf("invalid unicode code point at line %d column %d",
                                    place$record, column)))
    }
    if (case$byte %in% c(quote_byte, backslash)) return(NULL)
    if (is.null(target$component)) return(list(envelope = undamaged_envelope(undamaged)))
    changed <- original[content]
    changed[case$position - start] <- case$byte
    return(list(change = list(component = target$component, position = target$row,
                              fields = list(values = rawToChar(changed)))))
  }
  NULL
}

with_change <- function(components, change) {
  i <- match(change$component, vapply(components, `[[`, "", "name"))
  for (field in names(change$fields)) {
    components[[i]][[field]][change$position] <- change$fields[[field]]
  }
  components
}

expectation_problem <- function(envelope, expectation, undamaged) {
  if (is.null(expectation)) return(NULL)
  if (!is.null(expectation$envelope)) {
    if (identical(envelope, expectation$envelope)) return(NULL)
    return("differs from the equivalent input")
  }
  if (!is.null(expectation$message)) {
    if (identical(envelope$message, expectation$message)) return(NULL)
    return(paste0("expected '", expectation$message, "', got '", envelope$message %||% "success",
                  "'"))
  }
  if (is.null(envelope$category)) {
    if (identical(envelope$value$components, with_change(undamaged$components,
                                                         expectation$change))) {
      return(NULL)
    }
    return("the components are not the undamaged ones with the one value changed")
  }
  if (isTRUE(expectation$topology) &&
      grepl(topology_pattern, envelope$message, perl = TRUE)) {
    return(NULL)
  }
  paste0("expected a success, got '", envelope$message, "'")
}

describe <- function(case, compression) {
  where <- if (case$kind == "truncated") {
    paste("cut to", length(case$bytes), "bytes")
  } else {
    sprintf("byte %d set to 0x%s", case$position, as.character(case$byte))
  }
  sprintf("%s (%s), %s %s", case$sample$files[[case$file]], compression, case$kind, where)
}

# Decodes every case plain and, alternately, gzip- or bzip2-compressed after
# the damage; returns the problems found and the outcome of every decode.
run_plain_cases <- function(cases, undamaged_values) {
  problems <- character()
  kinds <- character()
  for (i in seq_along(cases)) {
    case <- cases[[i]]
    sample <- case$sample
    undamaged <- undamaged_values[[sample$label]]
    envelope <- decode_damaged(sample, case$file, case$bytes, "none")
    kinds <- c(kinds, outcome_kind(envelope))
    problem <- envelope_problem(envelope, sample, undamaged, case$bytes) %||%
      record_problem(envelope, sample, case$file, undamaged, case$bytes)
    if (is.null(problem) && case$kind == "truncated" && sample$form == "json" &&
        is.null(envelope$category) && !identical(envelope$value, undamaged)) {
      # No proper prefix of an object is a document, but for blanks after it.
      problem <- "a cut document decoded to other components"
    }
    if (is.null(problem) && case$kind == "flipped") {
      problem <- expectation_problem(envelope, flip_expectation(case, undamaged), undamaged)
    }
    if (!is.null(problem)) problems <- c(problems, paste0(describe(case, "none"), ": ", problem))
    compression <- c("gzip", "bzip2")[[i %% 2 + 1]]
    packed <- decode_damaged(sample, case$file, compress(case$bytes, compression), compression)
    kinds <- c(kinds, outcome_kind(packed))
    if (!identical(packed, envelope)) {
      problems <- c(problems, paste0(describe(case, compression),
                                     ": differs from the plain decode"))
    }
  }
  list(problems = problems, kinds = kinds)
}

# The compressed bytes themselves damaged: any success is the undamaged
# content, and no cut stream decodes.
run_compressed_cases <- function(sample, file, compression, undamaged, positions = 32) {
  packed <- readBin(sample$undamaged_paths[[compression]][[file]], "raw",
                    file.size(sample$undamaged_paths[[compression]][[file]]))
  damaged <- c(lapply(seq_along(packed) - 1, function(n) {
    list(bytes = packed[seq_len(n)], cut = TRUE, text = paste("cut to", n, "bytes"))
  }), lapply(flip_bits(packed, positions), function(flip) {
    list(bytes = flip$bytes, cut = FALSE, text = sprintf("byte %d set to 0x%s", flip$position,
                                                         as.character(flip$bytes[flip$position])))
  }))
  problems <- character()
  kinds <- character()
  for (input in damaged) {
    envelope <- decode_damaged(sample, file, input$bytes, compression)
    kinds <- c(kinds, outcome_kind(envelope))
    problem <- envelope_problem(envelope, sample, undamaged, NULL, compressed = TRUE)
    if (is.null(problem) && is.null(envelope$category)) {
      if (input$cut) {
        problem <- "a cut stream decoded"
      } else if (!identical(envelope$value, undamaged)) {
        problem <- "decoded to other components"
      }
    }
    if (!is.null(problem)) {
      problems <- c(problems, sprintf("%s as %s, %s: %s", sample$files[[file]], compression,
                                      input$text, problem))
    }
  }
  list(problems = problems, kinds = kinds)
}

# Writes each sample's files once in every compression (the bundled gzip and
# bzip2 files where there are some), and gives each sample a scratch path
# for the damaged file.
prepare_samples <- function() {
  lapply(samples, function(sample) {
    sample$undamaged_paths <- lapply(c(none = "none", gzip = "gzip", bzip2 = "bzip2"),
                                     function(compression) {
      vapply(seq_along(sample$files), function(file) {
        bundled <- if (file == 1) sample$compressed[[compression]]
        packed <- if (is.null(bundled)) compress(sample$bytes[[file]], compression) else
          extdata_bytes(bundled)
        path <- tempfile()
        writeBin(packed, path)
        path
      }, "")
    })
    sample$scratch <- tempfile()
    sample
  })
}

remove_samples <- function(prepared) {
  for (sample in prepared) unlink(c(unlist(sample$undamaged_paths), sample$scratch))
}

undamaged_values <- function(prepared) {
  values <- lapply(prepared, function(sample) {
    paths <- sample$undamaged_paths$none
    vk_decode(sample$decoder, paths, rep("none", length(paths)), sample$options, TRUE)$value
  })
  setNames(values, vapply(prepared, `[[`, "", "label"))
}

test_that("the undamaged samples decode, and the sweep's models read them as they are", {
  prepared <- prepare_samples()
  values <- undamaged_values(prepared)
  for (sample in prepared) {
    value <- values[[sample$label]]
    expect_false(is.null(value), label = sample$label)
    expect_null(shape_problem(value, value), label = sample$label)
    for (file in seq_along(sample$files)) {
      expect_null(record_problem(undamaged_envelope(value), sample, file, value,
                                 sample$bytes[[file]]), label = sample$label)
      for (compression in c("gzip", "bzip2")) {
        packed <- sample$undamaged_paths[[compression]][[file]]
        envelope <- decode_damaged(sample, file, readBin(packed, "raw", file.size(packed)),
                                   compression)
        expect_identical(envelope$value, value, label = paste(sample$label, compression))
      }
    }
  }
  # The field and token splitters read the samples as the decoders do.
  stations <- records_of(prepared[[1]]$bytes[[1]])[[2]]
  spans <- field_spans(stations, ",")
  expect_identical(vapply(spans, `[[`, NA, "quoted"), c(TRUE, FALSE, FALSE, FALSE, TRUE))
  expect_identical(rawToChar(stations[spans[[5]]$first:spans[[5]]$last]),
                   "summit, with \"\"the\"\" hut")
  svm <- records_of(prepared[[3]]$bytes[[1]])[[4]]
  expect_identical(vapply(token_spans(svm), function(span) rawToChar(svm[span$first:span$last]),
                          ""), c("-1", "2:4", "10:1e-3"))
  remove_samples(prepared)
})

test_that("cut and flipped samples decode right or fail with a documented message", {
  prepared <- prepare_samples()
  values <- undamaged_values(prepared)
  cases <- with_seed(20240501, unlist(lapply(prepared, function(sample) {
    unlist(lapply(seq_along(sample$files), function(file) {
      c(truncations(sample, file), flips(sample, file))
    }), recursive = FALSE)
  }), recursive = FALSE))
  outcome <- run_plain_cases(cases, values)
  expect_identical(head(outcome$problems, 20), character())
  expect_true(all(c("success", "decode") %in% outcome$kinds))
  remove_samples(prepared)
})

test_that("damaged gzip and bzip2 bytes never decode to anything but the sample", {
  prepared <- prepare_samples()
  values <- undamaged_values(prepared)
  problems <- character()
  kinds <- character()
  with_seed(20240502, for (sample in prepared) {
    for (file in seq_along(sample$files)) {
      for (compression in c("gzip", "bzip2")) {
        outcome <- run_compressed_cases(sample, file, compression, values[[sample$label]])
        problems <- c(problems, outcome$problems)
        kinds <- c(kinds, outcome$kinds)
      }
    }
  })
  expect_identical(head(problems, 20), character())
  # Flips in the gzip header's time stamp or system byte decode the sample.
  expect_true(all(c("success", "decode") %in% kinds))
  remove_samples(prepared)
})
