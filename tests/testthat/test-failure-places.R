# Failures of the vk_read_* functions name their place: the library's
# message, then the record and row it lacked, the artifact, and the start of
# the record; the condition carries record, row and path.

# An artifact of `lines` (texts, or raw vectors for bytes no text holds),
# each ended by a line feed.
lines_artifact <- function(lines, compression = "none") {
  bytes <- lapply(lines, function(line) c(if (is.raw(line)) line else charToRaw(line),
                                          as.raw(0x0A)))
  write_artifact(unlist(bytes), compression)
}

damaged <- function(lines, at, damage) {
  lines <- as.list(lines)
  lines[[at]] <- damage
  lines
}

# The message with its place; the remedy the condition carries follows it
# (the remedies themselves are test-remedies.R's).
expect_place <- function(failure, message, record, row, path, info = message) {
  expect_s3_class(failure, "vellumkite_decode_error")
  remedy <- failure$remedy
  with_remedy <- if (is.null(remedy)) message else c(paste0(message, "; ", remedy),
                                                     paste0(message, ": ", remedy))
  expect_true(conditionMessage(failure) %in% with_remedy, info = info,
              label = conditionMessage(failure))
  expect_identical(failure$record, record, info = info)
  expect_identical(failure$row, row, info = info)
  expect_identical(failure$path, path, info = info)
}

failure_of <- function(expr) tryCatch(expr, vellumkite_error = function(condition) condition)

csv_types <- c(id = "int64", name = "string", score = "float64")
csv_rows <- sprintf("%d,name%d,%d.5", 1:4999, 1:4999, 1:4999)
preamble <- c("# exported by hand", "# \"quoted\", with, commas")

# Where the 5000-line files put their head lines, and how they are read.
csv_layouts <- list(
  plain = list(head = "id,name,score", compression = "none", skip = 0),
  gzip = list(head = "id,name,score", compression = "gzip", skip = 0),
  bzip2 = list(head = "id,name,score", compression = "bzip2", skip = 0),
  preamble = list(head = c(preamble, "id,name,score"), compression = "none", skip = 2)
)

read_layout <- function(layout, lines) {
  path <- lines_artifact(c(layout$head, lines), layout$compression)
  list(path = path, failure = failure_of(vk_read_delim(path, csv_types,
                                                       skip_lines = layout$skip)))
}

test_that("delimited faults without a place are found at their record and row", {
  nul <- c(charToRaw("3999,na"), as.raw(0), charToRaw("me,1.5"))
  cases <- list(
    list("unterminated quoted field", "3999,\"name,1.5", "3999,\"name,1.5"),
    list("quote inside unquoted field", "3999,na\"me,1.5", "3999,na\"me,1.5"),
    list("closing quote has a trailing suffix", "3999,\"na\"me,1.5", "3999,\"na\"me,1.5"),
    list("data record has the wrong number of fields", "3999,name,1.5,\tmore",
         "3999,name,1.5,\\tmore"),
    list("R cannot represent embedded NUL in strings", nul, "3999,na\\000me,1.5")
  )
  for (layout in csv_layouts) {
    head_count <- length(layout$head)
    for (case in cases) {
      # Line 4001 of the file, whatever its head.
      read <- read_layout(layout, damaged(csv_rows, 4001 - head_count, case[[2]]))
      expected <- sprintf("%s at record 4001, row %d, in file '%s': %s", case[[1]],
                          4001 - head_count, read$path, case[[3]])
      expect_place(read$failure, expected, 4001, 4001 - head_count, read$path,
                   info = paste(layout$compression, layout$skip, case[[1]]))
      expect_identical(read$failure$library_message, case[[1]])
    }
  }
  # The first data record, and the first of two faults.
  read <- read_layout(csv_layouts$plain, damaged(damaged(csv_rows, 1, "1,\"a"), 3000, "x"))
  expect_identical(c(read$failure$record, read$failure$row), c(2, 1))
})

test_that("a fault after several runs is counted to its record, with and without head lines", {
  rows <- sprintf("%d,name%d,%d.5", 1:60000, 1:60000, 1:60000)
  cases <- list(
    list(head = "id,name,score", compression = "none", header = TRUE),
    list(head = "id,name,score", compression = "gzip", header = TRUE),
    list(head = character(), compression = "none", header = FALSE),
    list(head = character(), compression = "bzip2", header = FALSE))
  for (case in cases) {
    head_count <- length(case$head)
    for (at in c(52345, 60000)) {
      path <- lines_artifact(c(case$head, damaged(rows, at, "1,\"open")), case$compression)
      failure <- failure_of(vk_read_delim(path, csv_types, header = case$header))
      info <- paste(case$compression, case$header, at)
      expect_identical(c(failure$record, failure$row), c(at + head_count, at), info = info)
    }
  }
})

test_that("messages that name their place gain the artifact and fill record and row", {
  cases <- list(
    list("3999,name3999,x", "invalid float64 value 'x' at row ROW, column 'score'"),
    list("3999,name\r,1.5", "bare carriage return at record 4001"),
    list(c(charToRaw("3999,n"), as.raw(0xFF), charToRaw(",1.5")), "invalid UTF-8 at record 4001")
  )
  for (layout in csv_layouts[c("plain", "preamble")]) {
    row <- 4001 - length(layout$head)
    for (case in cases) {
      read <- read_layout(layout, damaged(csv_rows, row, case[[1]]))
      message <- sub("ROW", row, case[[2]], fixed = TRUE)
      expect_place(read$failure, sprintf("%s, in file '%s'", message, read$path), 4001, row,
                   read$path)
    }
  }
})

test_that("a header that does not match says which field differs, at the header's record", {
  cases <- list(
    list("id,Name,score", "header field 2 is 'Name' where column 'name' is declared"),
    list("id,name", paste("the header ends after 2 fields where column 'score' is declared",
                          "(2 header fields, 3 declared columns)")),
    list("id,name,score,note", paste("header field 4 is 'note' after the last declared column",
                                     "(4 header fields, 3 declared columns)")),
    list("id,\"na\tme\",score", "header field 2 is 'na\\tme' where column 'name' is declared")
  )
  for (skip in c(0, 2)) {
    for (case in cases) {
      path <- lines_artifact(c(preamble[seq_len(skip)], case[[1]], csv_rows[1:10]))
      failure <- failure_of(vk_read_delim(path, csv_types, skip_lines = skip))
      expect_place(failure, sprintf(
        "artifact header does not match declared columns at record %d, in file '%s': %s",
        skip + 1, path, case[[2]]), skip + 1, NULL, path)
    }
  }
})

test_that("faults of the head lines are placed at their line, with no row", {
  bom <- function(text) c(as.raw(c(0xEF, 0xBB, 0xBF)), charToRaw(text))
  cases <- list(
    list(list("id,\"name,score"), 0, "unterminated quoted field", 1, "id,\"name,score"),
    list(c(as.list(preamble), "id,na\"me,score"), 2, "quote inside unquoted field", 3,
         "id,na\"me,score"),
    list(list(bom("id,name,score")), 0, "artifact has a UTF-8 byte-order mark", 1,
         "\\ufeffid,name,score"),
    list(list(bom(preamble[1]), preamble[2], "id,name,score"), 2,
         "artifact has a UTF-8 byte-order mark", 1, "\\ufeff# exported by hand")
  )
  for (case in cases) {
    path <- lines_artifact(c(case[[1]], csv_rows))
    failure <- failure_of(vk_read_delim(path, csv_types, skip_lines = case[[2]]))
    expect_place(failure, sprintf("%s at record %d, in file '%s': %s", case[[3]], case[[4]],
                                  path, case[[5]]), case[[4]], NULL, path)
  }
})

test_that("with row names, faults of the header and of the rows are placed as without", {
  rows <- sprintf("r%d,%s", 1:4999, csv_rows)
  cases <- list(
    list(c("\"\",id,na\"me,score", rows), 0, "quote inside unquoted field at record 1",
         1, NULL, ": \"\",id,na\"me,score"),
    list(c("# by\rhand", "\"\",id,name,score", rows), 1, "bare carriage return at record 1",
         1, NULL, ""),
    list(c("\"\",id,name,score", damaged(rows, 4000, "r4000,4000,name")), 0,
         "data record has the wrong number of fields at record 4001, row 4000", 4001, 4000,
         ": r4000,4000,name")
  )
  for (case in cases) {
    path <- lines_artifact(case[[1]])
    failure <- failure_of(vk_read_delim(path, csv_types, row_names = TRUE,
                                        skip_lines = case[[2]]))
    expect_place(failure, sprintf("%s, in file '%s'%s", case[[3]], path, case[[6]]),
                 case[[4]], case[[5]], path)
  }
})

svm_rows <- sprintf("%d 1:0.5 3:%d", rep(c(1, -1), length.out = 5000), 1:5000)

test_that("LIBSVM faults name their record and row", {
  cases <- list(
    list("LIBSVM records must be nonblank without leading whitespace", " 1 1:0.5"),
    list("invalid LIBSVM label: invalid float64 value 'yes'", "yes 1:0.5"),
    # Line 1 alone may start with a byte-order mark; here it is label text.
    list("invalid LIBSVM label: invalid float64 value '\ufeff1'", "\ufeff1 1:0.5",
         "\\ufeff1 1:0.5"),
    list("invalid feature token", "1 3"),
    list("invalid feature index", "1 01:0.5"),
    list("feature index is out of range", "1 9:0.5"),
    list("duplicate feature index", "1 2:1 2:3"),
    list("feature indices must be strictly increasing", "1 3:1 2:1"),
    list("invalid feature value: invalid float64 value 'x'", "1 2:x"),
    list("stored sparse zero is invalid", "1 2:-0.0")
  )
  for (case in cases) {
    path <- lines_artifact(damaged(svm_rows, 4001, case[[2]]))
    failure <- failure_of(vk_read_libsvm(path, feature_count = 5))
    shown <- if (length(case) == 3) case[[3]] else case[[2]]
    expect_place(failure, sprintf("%s at record 4001, row 4001, in file '%s': %s", case[[1]],
                                  path, shown), 4001, 4001, path)
  }
  # An empty record shows nothing; a byte-order mark on line 1 is a fault there.
  path <- lines_artifact(damaged(svm_rows, 4001, ""))
  expect_identical(conditionMessage(failure_of(vk_read_libsvm(path, feature_count = 5))),
                   sprintf(paste("LIBSVM records must be nonblank without leading whitespace",
                                 "at record 4001, row 4001, in file '%s'"), path))
  path <- lines_artifact(damaged(svm_rows, 1, "\ufeff1 1:0.5"))
  failure <- failure_of(vk_read_libsvm(path, feature_count = 5))
  expect_identical(c(failure$record, failure$row), c(1, 1))
})

test_that("a LIBSVM split names the set that fails", {
  good <- lines_artifact(svm_rows)
  bad <- lines_artifact(damaged(svm_rows, 3001, "1 2:0"), "gzip")
  expected <- paste("stored sparse zero is invalid at record 3001, row 3001,",
                    "in the %s set (file '%s'): 1 2:0")
  failure <- failure_of(vk_read_libsvm_split(good, bad, feature_count = 5))
  expect_place(failure, sprintf(expected, "test", bad), 3001, 3001, bad)
  failure <- failure_of(vk_read_libsvm_split(bad, good, feature_count = 5))
  expect_place(failure, sprintf(expected, "training", bad), 3001, 3001, bad)
  missing <- file.path(tempdir(), "no-such-test.svm")
  failure <- failure_of(vk_read_libsvm_split(good, missing, feature_count = 5))
  expect_s3_class(failure, "vellumkite_cache_error")
  expect_true(endsWith(conditionMessage(failure),
                       sprintf(", in the test set (file '%s')", missing)))
})

test_that("graph faults name the table, the row and the ID", {
  nodes <- c("id,name", sprintf("%d,node%d", 1:4999, 1:4999))
  edges <- c("source,target,id", sprintf("%d,%d,%d", 1:4999, c(2:4999, 1), 1:4999))
  cases <- list(
    list("edges", "4000,9999,4000", "unknown entity ID in topology reference",
         "target '9999' is not a node's id"),
    list("edges", "9999,1,4000", "unknown entity ID in topology reference",
         "source '9999' is not a node's id"),
    list("nodes", "7,again", "duplicate entity ID", "id '7' is already the id of row 7"),
    list("edges", "4000,4001,12", "duplicate entity ID", "id '12' is already the id of row 12"),
    list("nodes", "NA,unnamed", "topology IDs cannot be null", "its id is missing"),
    list("edges", "4000,,4000", "topology IDs cannot be null", "its target is missing"),
    # Faults of one table's text are found in the table that has them.
    list("edges", "4000,4001,\"4000", "unterminated quoted field", "4000,4001,\"4000"),
    list("nodes", "4000,no\"de", "quote inside unquoted field", "4000,no\"de")
  )
  for (case in cases) {
    tables <- list(nodes = nodes, edges = edges)
    tables[[case[[1]]]] <- damaged(tables[[case[[1]]]], 4001, case[[2]])
    paths <- lapply(tables, lines_artifact)
    failure <- failure_of(vk_read_graph_tables(
      paths$nodes, paths$edges, c(id = "int64", name = "string"),
      c(source = "int64", target = "int64", id = "int64")))
    table <- c(nodes = "node", edges = "edge")[[case[[1]]]]
    path <- paths[[case[[1]]]]
    expect_place(failure, sprintf("%s at record 4001, row 4000, in the %s table (file '%s'): %s",
                                  case[[3]], table, path, case[[4]]), 4001, 4000, path)
  }
})

test_that("a record is shown by its first 100 bytes, whole characters, escaped", {
  e_acute <- charToRaw("\u00e9")
  cases <- list(
    list(charToRaw("a,b\r\n"), "a,b"),
    list(c(charToRaw("a\tb"), as.raw(c(0x01, 0x00)), charToRaw("\\")), "a\\tb\\001\\000\\\\"),
    list(charToRaw(strrep("x", 120)), strrep("x", 100)),
    list(c(charToRaw(strrep("x", 99)), e_acute, charToRaw("y")), strrep("x", 99)),
    list(c(charToRaw(strrep("x", 98)), e_acute, charToRaw("y")), paste0(strrep("x", 98), "\u00e9"))
  )
  for (case in cases) {
    expect_identical(vellumkite:::record_excerpt(case[[1]]), case[[2]])
  }
})

test_that("a fault that cannot be confirmed is raised as the library gave it", {
  # The artifact changed between the decode and the search: no piece fails
  # as the decode did, or one fails otherwise.
  rows <- damaged(csv_rows, 4000, "3999,\"name,1.5")
  options <- list(columns = lapply(names(csv_types), function(name) {
    list(name = name, type = csv_types[[name]])
  }), delimiter = ",", missing_values = NULL)
  for (now in list(csv_rows, damaged(csv_rows, 4000, "3999,na\"me,1.5"))) {
    path <- lines_artifact(c("id,name,score", rows))
    envelope <- vk_decode("delimited-text", path, "none", options, FALSE)
    file.copy(lines_artifact(c("id,name,score", now)), path, overwrite = TRUE)
    request <- list(decoder = "delimited-text",
                    artifacts = list(vellumkite:::artifact_input(path)), options = options)
    failure <- failure_of(vellumkite:::raise_with_place(envelope, request, NULL))
    expect_place(failure, sprintf("unterminated quoted field, in file '%s'", path), NULL, NULL,
                 path)
  }
})

test_that("a line longer than a run is placed without being gathered, where it fails or not", {
  skip_on_cran()
  long <- strrep("y", 9e6)
  rows <- sprintf("%d,name%d,%d.5", 1:300, 1:300, 1:300)
  cases <- list(
    # The long line at fault: a quote left open, or a field too many.
    list(lines = c("id,name,score", rows, paste0("1,\"", long), rows), header = TRUE,
         message = "unterminated quoted field", record = 302, row = 301),
    list(lines = c("id,name,score", rows, paste0("1,", long, ",2.5,x"), rows), header = TRUE,
         message = "data record has the wrong number of fields", record = 302, row = 301),
    # A long line that passes, then the fault; without a header the long
    # first line goes in front of every later piece.
    list(lines = c("id,name,score", paste0("1,", long, ",2.5"), rows[1:10], "2,\"x", rows),
         header = TRUE, message = "unterminated quoted field", record = 13, row = 12),
    list(lines = c(paste0("1,", long, ",2.5"), rows[1:10], "2,\"x", rows), header = FALSE,
         message = "unterminated quoted field", record = 12, row = 12)
  )
  for (case in cases) {
    path <- lines_artifact(case$lines)
    failure <- failure_of(vk_read_delim(path, csv_types, header = case$header))
    shown <- substr(case$lines[[case$record]], 1, 100)
    expect_place(failure, sprintf("%s at record %d, row %d, in file '%s': %s", case$message,
                                  case$record, case$row, path, shown),
                 case$record, case$row, path)
  }
})
