# vk_read_delim() on files as R and other tools write them: R's type names,
# R's spelling of bools, write.csv's row names, ISO dates and times, input
# that is not a file, and the digest a frame keeps from its file.

test_that("R's type names read as R's types", {
  text <- "a,b,c,d,e,f,g\n1,2,x,true,2.5,lo,q\n-7,NA,y,false,1,hi,r\n"
  r_names <- vk_read_delim(I(text), c(a = "integer", b = "double", c = "character",
                                      d = "logical", e = "numeric", f = "factor", g = "skip"))
  expect_identical(without_read_attributes(r_names),
                   data.frame(a = c(1L, -7L), b = c(2, NA), c = c("x", "y"), d = c(TRUE, FALSE),
                              e = c(2.5, 1), f = factor(c("lo", "hi"), levels = c("hi", "lo"))))
  expect_identical(attr(r_names, "vellumkite_types"),
                   c(a = "integer", b = "float64", c = "string", d = "bool", e = "float64",
                     f = "factor"))
  # The frame digests as the library's types of the same values.
  expect_identical(vk_digest(r_names),
                   vk_digest(data.frame(a = c(1, -7), b = c(2, NA), c = c("x", "y"),
                                        d = c(TRUE, FALSE), e = c(2.5, 1), f = c("lo", "hi")),
                             types = c(a = "int64", f = "string")))
  # A skipped column is still checked as text; an integer outside R's range fails.
  expect_error(vk_read_delim(I("a,g\n1,\"q\n"), c(a = "integer", g = "skip")),
               "unterminated quoted field")
  outside <- expect_error(vk_read_delim(I("a\n1\n3000000000\n"), c(a = "integer")),
                          class = "vellumkite_decode_error")
  expect_identical(outside$row, 2L)
  expect_match(conditionMessage(outside),
               "int64 value '3000000000' at row 2, column 'a' is outside R's integer range",
               fixed = TRUE)
})

test_that("bools read in the spelling asked for or found, and no other", {
  text <- "flag,n\nTRUE,1\nFALSE,2\nNA,3\n"
  frame <- vk_read_delim(I(text), c(flag = "logical", n = "integer"),
                         bool_values = c("TRUE", "FALSE"))
  expect_identical(frame$flag, c(TRUE, FALSE, NA))
  # Without a spelling, the first rows tell it: R's, Python's or the library's.
  for (spelling in list(c("TRUE", "FALSE"), c("True", "False"), c("true", "false"))) {
    found <- vk_read_delim(I(sprintf("flag\n%s\nNA\n%s\n", spelling[1], spelling[2])),
                           c(flag = "logical"))
    expect_identical(found$flag, c(TRUE, NA, FALSE), info = spelling[1])
  }
  cases <- list(
    # Two spellings in one column: none fits, and the library's refuses.
    list("flag,n\nTRUE,1\ntrue,2\n", NULL, "invalid bool value 'TRUE' at row 1, column 'flag'"),
    list("flag,n\nTRUE,1\ntrue,2\n", c("TRUE", "FALSE"),
         "invalid bool value 'true' at row 2, column 'flag'"),
    list("flag,n\nyes,1\nno,2\nmaybe,3\n", c("yes", "no"),
         "invalid bool value 'maybe' at row 3, column 'flag'")
  )
  for (case in cases) {
    failure <- expect_error(vk_read_delim(I(case[[1]]), c(flag = "bool", n = "int64"),
                                          bool_values = case[[2]]),
                            class = "vellumkite_decode_error")
    expect_identical(failure$library_message, case[[3]])
    expect_match(conditionMessage(failure), paste0(case[[3]], ", in literal text"),
                 fixed = TRUE)
  }
  expect_error(vk_read_delim(I(text), c(flag = "bool"), bool_values = c("T", "T")),
               "two different strings")
})

test_that("write.table's row names, a header one field short, read as write.csv's do", {
  frame <- data.frame(n = c(10L, 20L), label = c("a", NA))
  rownames(frame) <- c("first", "second")
  csv <- tempfile(fileext = ".csv")
  table <- tempfile(fileext = ".csv")
  utils::write.csv(frame, csv)
  utils::write.table(frame, table, sep = ",")
  guess <- vk_guess_columns(table)
  expect_true(isTRUE(attr(guess, "row_names")))
  expect_identical(vk_read_delim(table, guess), vk_read_delim(csv, vk_guess_columns(csv)))
  expect_identical(row.names(vk_read_delim(table, c(n = "integer", label = "string"),
                                           row_names = TRUE)), c("first", "second"))
  # One column: the header's one field against two in the data.
  utils::write.table(frame["n"], table, sep = ",")
  expect_identical(row.names(vk_read_delim(table, vk_guess_columns(table))),
                   c("first", "second"))
})

test_that("write.csv's row names become the frame's row names", {
  frame <- data.frame(n = c(10L, 20L, 30L), label = c("a", NA, "c,d"))
  rownames(frame) <- c("first", "second", "third")
  path <- tempfile(fileext = ".csv")
  utils::write.csv(frame, path)
  read <- vk_read_delim(path, c(n = "integer", label = "character"), row_names = TRUE)
  expected <- utils::read.csv(path, row.names = 1, colClasses = c("character", "integer",
                                                                  "character"))
  expect_identical(without_read_attributes(read), expected)
  # The rest of the header must still match the declared columns.
  failure <- expect_error(vk_read_delim(path, c(n = "integer", name = "character"),
                                        row_names = TRUE),
                          class = "vellumkite_decode_error")
  expect_identical(failure$library_message, "artifact header does not match declared columns")
  expect_identical(failure$record, 1)
  expect_match(conditionMessage(failure), "header field 3 is 'label' where column 'name'",
               fixed = TRUE)
  # Without row_names, the empty first header field does not match.
  expect_error(vk_read_delim(path, c(n = "integer", label = "character")),
               "artifact header does not match declared columns")
  repeated <- write_artifact("\"\",n\n\"a\",1\n\"a\",2\n")
  expect_error(vk_read_delim(repeated, c(n = "integer"), row_names = TRUE),
               "duplicate row name 'a' at row 2")
  # A header of the declared names alone is write.table's: its rows need a name.
  expect_error(vk_read_delim(write_artifact("n\n1\n"), c(n = "integer"), row_names = TRUE),
               "data record has the wrong number of fields at record 2, row 1")
  expect_error(vk_read_delim(write_artifact("m\n1\n"), c(n = "integer"), row_names = TRUE),
               "header field 1 is 'm' where column '' is declared")
  expect_error(vk_read_delim(write_artifact(""), c(n = "integer"), row_names = TRUE),
               "delimited artifact is empty")
})

test_that("times read as R's and data.table's writers write them, in the time zone asked", {
  written <- as.POSIXct(c("2024-01-31 10:20:30", "2024-07-01 00:00:00.25"), tz = "UTC")
  texts <- c(format(written[1]), "2024-01-31T10:20:30Z", "2024-01-31T12:20:30+02:00",
             "2024-07-01T00:00:00.250Z", "2024-07-01 02:00:00.25")
  frame <- vk_read_delim(I(paste(c("at", texts), collapse = "\n")), c(at = "datetime"))
  expect_identical(frame$at, written[c(1, 1, 1, 2, 2)] + c(0, 0, 0, 0, 7200))
  paris <- vk_read_delim(I("at\n2024-01-31 11:20:30\n2024-01-31T10:20:30Z\n"),
                         c(at = "datetime"), tz = "Europe/Paris")
  expect_identical(as.numeric(paris$at), as.numeric(written[c(1, 1)]))
  expect_identical(attr(paris$at, "tzone"), "Europe/Paris")
  # The digest keeps the fraction of a second, and only where there is one.
  expect_identical(vellumkite:::iso_utc_text(written), c("2024-01-31T10:20:30Z",
                                                         "2024-07-01T00:00:00.25Z"))
  # The guess proposes them as times.
  guessed <- vk_guess_columns(I(paste(c("at", texts), collapse = "\n")))
  expect_identical(c(unclass(guessed)), c(at = "datetime"))
})

test_that("ISO dates and times convert strictly, in UTC", {
  text <- paste0("day,at\n",
                 "2024-01-31,2024-01-31T10:20:30Z\n",
                 "NA,2024-01-31T12:20:30+02:00\n",
                 "2024-02-29,2023-12-31T23:30:00-01:00\n")
  frame <- vk_read_delim(I(text), c(day = "date", at = "datetime"))
  expect_identical(frame$day, as.Date(c("2024-01-31", NA, "2024-02-29")))
  expect_identical(frame$at, as.POSIXct(c("2024-01-31 10:20:30", "2024-01-31 10:20:30",
                                          "2024-01-01 00:30:00"), tz = "UTC"))
  refused <- list(
    list("date", "2024-02-30"), list("date", "2024-1-31"), list("date", "31/01/2024"),
    list("date", "2023-02-29"), list("datetime", "2024-01-31t10:20:30Z"),
    list("datetime", "2024-01-31T10:20:30."), list("datetime", "2024-01-31T24:00:00Z"),
    list("datetime", "2024-01-31T10:20Z"), list("datetime", "2024-01-31T10:20:30+2:00"),
    list("datetime", "2024-01-31  10:20:30"), list("datetime", "2024-02-30 10:20:30")
  )
  for (case in refused) {
    failure <- expect_error(vk_read_delim(I(paste0("v\n2024-01-01", if (case[[1]] ==
                                                   "datetime") "T00:00:00Z", "\n", case[[2]],
                                                   "\n")),
                                          stats::setNames(case[[1]], "v")),
                            class = "vellumkite_decode_error", info = case[[2]])
    expect_identical(failure$library_message,
                     sprintf("invalid %s value '%s' at row 2, column 'v'", case[[1]], case[[2]]))
  }
  # In a long column the texts are converted once each, also those that only
  # appear between the rows looked at first; a bad one is still found at its
  # first row.
  days <- format(as.Date("2024-01-01") + (seq_len(100) %% 7))
  days[c(50, 99)] <- c("2024-03-01", NA)
  column <- function(values) I(paste0("v
", paste(ifelse(is.na(values), "NA", values),
                                                   collapse = "
"), "
"))
  expect_identical(vk_read_delim(column(days), c(v = "date"))$v, as.Date(days))
  days[c(50, 77)] <- "2024-02-30"
  failure <- expect_error(vk_read_delim(column(days), c(v = "date")),
                          class = "vellumkite_decode_error")
  expect_identical(failure$library_message,
                   "invalid date value '2024-02-30' at row 50, column 'v'")
})

test_that("text, bytes and connections are read like the file they would be", {
  text <- "x,y\n1,a\n2,b\n"
  file <- vk_read_delim(write_artifact(text), c(x = "integer", y = "character"))
  gz <- readBin(write_artifact(text, "gzip"), "raw", 1000)
  connection <- rawConnection(charToRaw(text))
  on.exit(close(connection))
  inputs <- list(I(text), I(c("x,y", "1,a", "2,b")), charToRaw(text), gz, connection)
  for (input in inputs) {
    expect_identical(vk_read_delim(input, c(x = "integer", y = "character")), file)
  }
  before <- list.files(tempdir(), pattern = "^vellumkite-input-")
  expect_error(vk_read_delim(I("x\nq\n"), c(x = "integer")), "in literal text")
  expect_identical(list.files(tempdir(), pattern = "^vellumkite-input-"), before)
  expect_error(vk_read_delim(I(NA_character_), c(x = "integer")), "must not be NA")
})

test_that("a frame read by vk_read_delim gives the digest of its data, whatever the spelling", {
  text <- paste0("id,score,flag,name,day,at\n",
                 "9007199254740991,1.5,TRUE,a,2024-01-31,2024-01-31T10:20:30Z\n",
                 "-3,NA,FALSE,NA,NA,NA\n")
  path <- write_artifact(text)
  columns <- c(id = "int64", score = "double", flag = "logical", name = "character",
               day = "date", at = "datetime")
  frame <- vk_read_delim(path, columns, bool_values = c("TRUE", "FALSE"))
  # The same data in the library's spelling of bools, decoded by the library.
  library_path <- write_artifact(gsub("FALSE", "false", gsub("TRUE", "true", text)))
  library_types <- c(id = "int64", score = "float64", flag = "bool", name = "string",
                     day = "string", at = "string")
  recipe <- list(columns = unname(Map(function(n, t) list(name = n, type = t),
                                      names(library_types), unname(library_types))),
                 delimiter = ",", missing_values = c("NA", ""))
  decoded <- expect_envelope_value(vk_decode("delimited-text", library_path, "none", recipe,
                                             TRUE))
  expect_identical(vk_digest(vk_read_delim(library_path, columns)), decoded$canonical_digest)
  # And the frame's own columns, digested with its types.
  expect_identical(vk_digest(as.data.frame(lapply(frame, identity)),
                             types = attr(frame, "vellumkite_types")),
                   decoded$canonical_digest)
  expect_identical(vk_digest(frame), decoded$canonical_digest)
  for (int64 in c("character", "integer64")) {
    if (int64 == "integer64") skip_if_not_installed("bit64")
    expect_identical(vk_digest(vk_read_delim(path, columns, bool_values = c("TRUE", "FALSE"),
                                             int64 = int64)),
                     decoded$canonical_digest, info = int64)
  }
  # Subsetting drops the attribute; the types can then be given again.
  two <- vk_read_delim(write_artifact("id,day\n1,2024-01-31\n"), c(id = "int64", day = "date"))
  expect_identical(vk_digest(two[c("day", "id")], types = c(day = "date", id = "integer")),
                   vk_digest(data.frame(day = "2024-01-31", id = 1L)))
})
