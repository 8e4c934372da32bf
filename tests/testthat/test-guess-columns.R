# vk_guess_columns(): the recipe proposed from a file's first records, and
# vk_read_delim() reading the file with it.

guess_text <- function(text, ...) vk_guess_columns(I(text), ...)

# The proposed types alone, as a named character vector.
types_of <- function(guess) c(unclass(guess))

# Twenty rows per column, so that the sixteen first rows settle most columns
# and the last row is seen only when the whole sample is decoded.
column_texts <- function(first, last = NULL) {
  texts <- rep_len(first, 20)
  if (!is.null(last)) texts[20] <- last
  texts
}

# Each case: a column's texts and the type proposed for it.
lattice_cases <- list(
  bools = list(column_texts(c("true", "false", "NA")), "bool"),
  integers = list(column_texts(c("1", "-7", "0", "")), "int64"),
  integer_then_fraction = list(column_texts("3", last = "2.5"), "float64"),
  bool_then_integer = list(column_texts("true", last = "1"), "string"),
  fractions = list(column_texts(c("1.5", "1e5", "-0.25")), "float64"),
  beyond_int64 = list(column_texts(c("9223372036854775808", "1")), "float64"),
  non_finite = list(column_texts(c("1", "1e309")), "string"),
  leading_zero = list(column_texts(c("1", "007")), "string"),
  leading_plus = list(column_texts("+1"), "string"),
  words = list(column_texts(c("a", "b c")), "string"),
  all_missing = list(column_texts(c("NA", "")), "bool"),
  dates = list(column_texts(c("2024-01-31", "NA", "2024-02-29")), "date"),
  not_a_day = list(column_texts("2024-01-31", last = "2024-02-30"), "string"),
  times = list(column_texts(c("2024-01-31T10:20:30Z", "2024-01-31T23:59:59-01:30")),
               "datetime"),
  dates_and_times = list(column_texts(c("2024-01-31", "2024-01-31T10:20:30Z")), "string")
)

test_that("each column gets the strictest type that accepts every sampled value", {
  columns <- lapply(lattice_cases, `[[`, 1)
  expected <- vapply(lattice_cases, `[[`, "", 2)
  text <- paste0(paste(c(paste(names(columns), collapse = ","),
                         do.call(paste, c(unname(columns), sep = ","))), collapse = "\n"), "\n")
  guess <- guess_text(text)
  expect_identical(types_of(guess), expected)
  expect_s3_class(guess, "vellumkite_columns")
  expect_identical(attr(guess, "delimiter"), ",")
  expect_identical(attr(guess, "bool_values"), c("true", "false"))

  frame <- vk_read_delim(I(text), guess)
  expect_identical(frame$integer_then_fraction[20], 2.5)
  expect_identical(frame$dates[1:3], as.Date(c("2024-01-31", NA, "2024-02-29")))
  expect_identical(format(frame$times[2], "%H:%M", tz = "UTC"), "01:29")
  expect_identical(frame$all_missing, rep(NA, 20))
})

test_that("a value past the sample breaks the proposal only when read, at its place", {
  text <- paste0("a,b\n", paste0(1:12, ",x", collapse = "\n"), "\nq,x\n")
  guess <- guess_text(text, n = 12)
  expect_identical(types_of(guess), c(a = "int64", b = "string"))
  expect_error(vk_read_delim(I(text), guess), "invalid int64 value 'q' at row 13, column 'a'",
               fixed = TRUE, class = "vellumkite_decode_error")
  expect_identical(types_of(guess_text(text, n = 13)), c(a = "string", b = "string"))
})

test_that("the delimiter is the library's that splits the header widest and reads every record", {
  cases <- list(
    list("a,b,c\n1,2,3\n", ","),
    # Both split every record; the comma splits it wider.
    list("a,b,c;d\n1,2,3;4\n", ",", c(a = "int64", b = "int64", `c;d` = "string")),
    list("a\tb\n1\t\"x,y;z\"\n", "\t"),
    # Decimal commas split no header: the semicolon does.
    list("id;score\n1;1,5\n2;2,25\n", ";", c(id = "int64", score = "string")),
    # Every delimiter splits the header of a single column alike.
    list("name\n\"a,b\"\nc\n", ",", c(name = "string")),
    # The commas of the header are quoted, so the tab reads it.
    list("\"a,b\"\tc\n1\t2\n", "\t", c(`a,b` = "int64", c = "int64"))
  )
  for (case in cases) {
    guess <- guess_text(case[[1]])
    expect_identical(attr(guess, "delimiter"), case[[2]], info = case[[1]])
    if (length(case) > 2) expect_identical(types_of(guess), case[[3]], info = case[[1]])
    expect_no_error(vk_read_delim(I(case[[1]]), guess))
  }
  expect_identical(attr(guess_text("a;b\n1;2\n", delimiter = ";"), "delimiter"), ";")
})

test_that("a pipe-separated file fails saying that its delimiter is not read", {
  expect_error(guess_text("a|b|c\n1|2|3\n"), "separated by '|', which vellumkite does not read",
               fixed = TRUE, class = "vellumkite_decode_error")
  expect_error(guess_text("a|b\n1|2\n", delimiter = "|"),
               "reads comma-, tab- and semicolon-separated files", fixed = TRUE)
  # A text column with a bar in it is no pipe-separated file.
  expect_identical(types_of(guess_text("a\nx|y\nz\n")), c(a = "string"))
})

test_that("bools are read in the spelling more columns use, one spelling per file", {
  cases <- list(
    list("a,b\nTRUE,FALSE\nNA,TRUE\n", NULL, c("TRUE", "FALSE"), c(a = "bool", b = "bool")),
    list("a,b,c\nTRUE,FALSE,true\nFALSE,NA,false\n", NULL, c("TRUE", "FALSE"),
         c(a = "bool", b = "bool", c = "string")),
    # A tie keeps the library's spelling; a column without values is a bool in either.
    list("a,b,c\nTRUE,true,NA\nFALSE,false,NA\n", NULL, c("true", "false"),
         c(a = "string", b = "bool", c = "bool")),
    list("a,b,c\nTRUE,true,NA\nFALSE,false,NA\n", c("TRUE", "FALSE"), c("TRUE", "FALSE"),
         c(a = "bool", b = "string", c = "bool")),
    list("a,b\nyes,1\nno,2\n", c("yes", "no"), c("yes", "no"), c(a = "bool", b = "int64")),
    # The spelling given is the file's, bools or none.
    list("a\n1\n", c("TRUE", "FALSE"), c("TRUE", "FALSE"), c(a = "int64")),
    # A column that starts as bools but holds other text is text.
    list("a\nTRUE\nmaybe\n", NULL, c("true", "false"), c(a = "string"))
  )
  for (case in cases) {
    guess <- guess_text(case[[1]], bool_values = case[[2]])
    expect_identical(types_of(guess), case[[4]], info = case[[1]])
    expect_identical(attr(guess, "bool_values"), case[[3]], info = case[[1]])
    frame <- vk_read_delim(I(case[[1]]), guess)
    for (name in names(which(case[[4]] == "bool"))) {
      expect_type(frame[[name]], "logical")
    }
  }
  frame <- vk_read_delim(I("a,b\nTRUE,FALSE\nNA,TRUE\n"), guess_text("a,b\nTRUE,FALSE\n"))
  expect_identical(frame, structure(data.frame(a = c(TRUE, NA), b = c(FALSE, TRUE)),
                                    vellumkite_types = c(a = "bool", b = "bool"),
                                    vellumkite_bool_values = c("TRUE", "FALSE")))
})

test_that("write.csv's row names, a headerless file and a preamble are read as laid out", {
  row_names <- "\"\",\"x\",\"when\"\n\"a\",1,2024-01-31\n\"b\",NA,2024-02-01\n"
  guess <- guess_text(row_names)
  expect_identical(types_of(guess), c(x = "int64", when = "date"))
  expect_true(attr(guess, "row_names"))
  frame <- vk_read_delim(I(row_names), guess)
  expect_identical(row.names(frame), c("a", "b"))

  headerless <- "# exported\n1,x\n2,y\n"
  guess <- guess_text(headerless, header = FALSE, skip_lines = 1)
  expect_identical(types_of(guess), c(V1 = "int64", V2 = "string"))
  expect_null(attr(guess, "row_names"))
  expect_identical(attr(guess, "read_arguments"), list(header = FALSE, skip_lines = 1))
  frame <- vk_read_delim(I(headerless), guess, header = FALSE, skip_lines = 1)
  expect_identical(frame$V2, c("x", "y"))
  # Without a header an empty first field is data, not write.csv's layout.
  expect_identical(types_of(guess_text(",1\n,2\n", header = FALSE)),
                   c(V1 = "bool", V2 = "int64"))
})

test_that("every input form gives the guess of the file's text", {
  text <- "id,ok\n1,true\n2,NA\n"
  expected <- guess_text(text)
  gz <- tempfile(fileext = ".gz")
  connection <- gzfile(gz, "wb")
  writeLines(c("id,ok", "1,true", "2,NA"), connection)
  close(connection)
  # A path is kept for the printed call, which names the file it was given.
  from_file <- vk_guess_columns(gz)
  expect_identical(attr(from_file, "path"), gz)
  # The call wraps when the path is long; either way the path comes first.
  code <- gsub(" ", "", paste(capture.output(print(from_file)), collapse = ""))
  expect_true(grepl(gsub(" ", "", sprintf("vk_read_delim(%s,columns)", deparse(gz))), code,
                    fixed = TRUE), label = code)
  attr(from_file, "path") <- NULL
  expect_identical(from_file, expected)
  expect_identical(vk_guess_columns(charToRaw(text)), expected)
  connection <- rawConnection(charToRaw(text))
  on.exit(close(connection))
  expect_identical(vk_guess_columns(connection), expected)
  expect_identical(guess_text(c("id,ok", "1,true", "2,NA")), expected)
})

test_that("a sample the library cannot read fails as vk_read_delim fails on it", {
  cases <- list(
    list("a,b\n\"x,1\n", "unterminated quoted field"),
    list("a,b\n1,2\n3\n", "data record has the wrong number of fields"),
    list("", "delimited artifact is empty"),
    list("a,b\r\n1,2\r3\n", "bare carriage return at record 2"),
    list("a,b\r1,2\r", "bare carriage return at record 1"),
    list(as.raw(c(0x80, 0x81, 0x0A, 0xFE, 0x0A)), "invalid UTF-8 at record 1"),
    list("\"\n", "unterminated quoted field at record 1"),
    list(c(as.raw(c(0xEF, 0xBB, 0xBF)), charToRaw("a,b\n1,2\n")),
         "artifact has a UTF-8 byte-order mark at record 1")
  )
  for (case in cases) {
    types <- c(a = "string", b = "string")
    path <- write_artifact(case[[1]])
    read <- expect_error(vk_read_delim(path, types), class = "vellumkite_decode_error")
    guessed <- expect_error(vk_guess_columns(path), class = "vellumkite_decode_error")
    shown <- deparse(case[[1]])
    expect_identical(conditionMessage(guessed), conditionMessage(read), info = shown)
    expect_identical(guessed[c("record", "row", "path")], read[c("record", "row", "path")],
                     info = shown)
    expect_match(conditionMessage(guessed), case[[2]], fixed = TRUE)
  }
  missing <- file.path(tempdir(), "no-such-file.csv")
  expect_identical(
    conditionMessage(expect_error(vk_guess_columns(missing), class = "vellumkite_cache_error")),
    conditionMessage(expect_error(vk_read_delim(missing, c(a = "string")),
                                  class = "vellumkite_cache_error")))
  expect_error(guess_text("a\n", skip_lines = 2), "delimited artifact ended in the preamble",
               class = "vellumkite_decode_error")
  # A header that cannot name the columns is a fault of the file, at its record.
  # When the next line would name them instead, the remedy is to skip one.
  as_data <- "give header = FALSE to read it as data"
  for (case in list(list("a,a\n1,2\n", 0, "header field 2 repeats 'a' at record 1", as_data),
                    list("# note\nx,,z\n1,2,3\n", 1, "header field 2 is empty at record 2",
                         as_data),
                    list("Exported,,\nid,name\n1,a\n", 0, "header field 2 is empty at record 1",
                         "the next line looks like the header: give skip_lines = 1"))) {
    named <- expect_error(guess_text(case[[1]], skip_lines = case[[2]]),
                          class = "vellumkite_decode_error")
    expect_identical(conditionMessage(named), paste0(case[[3]], ", in literal text: ",
                                                     case[[4]]))
    expect_identical(named$record, case[[2]] + 1)
  }
  # A title line of one field over the header is not write.table()'s header
  # of one field fewer: the next line names the columns above numbers.
  title <- expect_error(guess_text("Exported 2024\nid,score\n1,2.5\n2,3\n"),
                        class = "vellumkite_decode_error")
  expect_identical(conditionMessage(title), paste(
    "data record has the wrong number of fields at record 2, row 1, in literal text:",
    "the next line looks like the header: give skip_lines = 1"))
  expect_named(guess_text("Exported 2024\nid,score\n1,2.5\n2,3\n", skip_lines = 1),
               c("id", "score"))
  expect_error(guess_text("a\n1\n", n = 0), "n must be a whole number from 1")
  expect_error(guess_text("a\n1\n", header = NA), "header must be TRUE or FALSE")
})

test_that("the guess prints as code that reads the file as the guess does", {
  text <- "\"\",\"my id\",ok,if\n\"r1\",1,TRUE,a\n\"r2\",2,FALSE,b\n"
  path <- tempfile(fileext = ".tsv")
  writeLines(gsub(",", "\t", text, fixed = TRUE), path, sep = "")
  guess <- vk_guess_columns(path)
  code <- capture.output(print(guess))
  expect_identical(code[1:6], c("columns <- c(", "  `my id` = \"int64\",", "  ok = \"bool\",",
                                "  `if` = \"string\"", ")", "frame <- vk_read_delim("))
  run <- new.env()
  run$path <- path
  eval(parse(text = code), envir = run)
  expect_identical(run$frame, vk_read_delim(path, guess))
  expect_identical(row.names(run$frame), c("r1", "r2"))
  expect_identical(capture.output(print(guess_text("a\n1\n"))),
                   c("columns <- c(", "  a = \"int64\"", ")",
                     "frame <- vk_read_delim(path, columns)"))
})

test_that("subsets and unclassed guesses still carry the reading", {
  text <- "a;b;c\nTRUE;1;x\n"
  guess <- guess_text(text)
  for (part in list(guess[c("a", "b")], guess[-3], unclass(guess))) {
    expect_identical(attr(part, "delimiter"), ";")
    expect_identical(attr(part, "bool_values"), c("TRUE", "FALSE"))
  }
  expect_identical(vk_read_delim(I(text), unclass(guess)), vk_read_delim(I(text), guess))
  expect_identical(names(guess[-3]), c("a", "b"))
  edited <- guess
  edited[["b"]] <- "string"
  expect_identical(vk_read_delim(I(text), edited)$b, "1")
})

test_that("the guess's settings go with it: the read honours them and the printed call names them", {
  path <- write_artifact("# exported\na;b\n9007199254740993;x\n1;NA\n")
  guess <- vk_guess_columns(path, skip_lines = 1, missing_values = "NA")
  code <- capture.output(print(guess))
  expect_true(any(grepl("skip_lines = 1", code, fixed = TRUE)))
  expect_true(any(grepl("int64 = ", code, fixed = TRUE)))
  frame <- vk_read_delim(path, guess)
  expect_identical(as.character(frame$a), c("9007199254740993", "1"))
  expect_identical(frame$b, c("x", NA))
  run <- new.env()
  eval(parse(text = code), envir = run)
  expect_identical(run$frame, frame)
  # The whole file is sampled with n = Inf.
  long <- write_artifact(paste0("v\n", paste(c(1:3000, "x"), collapse = "\n"), "\n"))
  expect_identical(types_of(vk_guess_columns(long)), c(v = "int64"))
  expect_identical(types_of(vk_guess_columns(long, n = Inf)), c(v = "string"))
})

test_that("a damaged compressed file fails the guess as it fails the read", {
  path <- tempfile(fileext = ".csv.bz2")
  connection <- bzfile(path, "wb")
  writeLines(c("a,b", paste0(1:20000, ",x")), connection)
  close(connection)
  bytes <- readBin(path, "raw", file.size(path))
  writeBin(bytes[seq_len(length(bytes) %/% 2)], path)
  read <- expect_error(vk_read_delim(path, c(a = "int64", b = "string")),
                       class = "vellumkite_error")
  guessed <- expect_error(vk_guess_columns(path), class = "vellumkite_error")
  expect_identical(conditionMessage(guessed), conditionMessage(read))
})
