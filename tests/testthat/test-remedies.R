# Each damaged line gets the library's message, its place and what mends it;
# the library's exact text stays in library_message.

test_that("every message the R face knows comes with its remedy", {
  csv <- c(a = "int64", b = "float64")
  cases <- list(
    list(text = "a,b\n1,2\n3\n", remedy = "expected 2 fields, found 1"),
    list(text = "a,b\n1,2\n\n", remedy = "the line is empty, where 2 fields are declared"),
    list(text = "a,b\n1,2\n3,4,5\n", remedy = "expected 2 fields, found 3"),
    list(text = "a,b\n1,Inf\n", remedy = paste(
      "infinities and NaN have no written form here: write them as missing values")),
    list(text = "a,b\n1,-nan\n", remedy = paste(
      "infinities and NaN have no written form here: write them as missing values")),
    list(text = "a,b\n1,\"2\n", remedy = paste(
      "a quoted field runs past the end of its line: records are one line each")),
    list(text = "a,b\n1,2\"\n", remedy = paste(
      "a quote inside an unquoted field, as files written with quote = FALSE have")),
    list(text = c(as.raw(c(0xEF, 0xBB, 0xBF)), charToRaw("a,b\n1,2\n")),
         remedy = "write the file without a byte-order mark (UTF-8, not UTF-8-BOM)"),
    # The column of a byte that is not UTF-8, by the library's split: the
    # quoted comma before it does not end the field.
    list(text = c(charToRaw("a,b,c\n1,\"x,"), as.raw(0xE9), charToRaw("\",3\n")),
         columns = c(a = "int64", b = "string", c = "int64"),
         remedy = paste("column 'b' holds bytes that are not UTF-8: give the file's encoding,",
                        "as in encoding = \"latin1\"")),
    # No remedy where the message says it all.
    list(text = "a,b\nx,2\n", remedy = NULL)
  )
  for (case in cases) {
    bytes <- if (is.raw(case$text)) case$text else charToRaw(case$text)
    failure <- expect_error(vk_read_delim(bytes, case$columns %||% csv),
                            class = "vellumkite_decode_error")
    shown <- deparse(rawToChar(bytes[bytes != as.raw(0xEF) & bytes != as.raw(0xE9)]))
    expect_identical(failure$remedy, case$remedy, info = shown)
    if (!is.null(case$remedy)) {
      expect_true(endsWith(conditionMessage(failure), case$remedy), info = shown)
      expect_false(grepl(case$remedy, failure$library_message, fixed = TRUE), info = shown)
    }
  }
  # LIBSVM: a zero-based file, and qid: and comments.
  svm <- list(
    list(text = "1 0:1.5 2:3\n", remedy = paste(
      "index 0: the file looks zero-based (scikit-learn's default);",
      "write it with zero_based = False")),
    list(text = "1 qid:3 1:2\n", remedy = "qid: and comments are not read"),
    list(text = "1 1:2 # note\n", remedy = "qid: and comments are not read"),
    list(text = "# header\n1 1:2\n", remedy = "comments are not read")
  )
  for (case in svm) {
    path <- tempfile(fileext = ".svm")
    writeLines(case$text, path, sep = "")
    failure <- expect_error(vk_read_libsvm(path, feature_count = 5),
                            class = "vellumkite_decode_error")
    expect_identical(failure$remedy, case$remedy, info = case$text)
  }
})

test_that("a recipe the library refuses as a whole says why", {
  path <- write_artifact("a|b\n1|2\n")
  cases <- list(
    list(c(a = "int64", b = "int64"), "|",
         "the delimiter '|' is none of ',', '\\t' and ';', which vellumkite reads"),
    list(c(a = "int64", a = "int64"), ",", "the column name 'a' is declared twice"),
    list(stats::setNames(c("int64", "int64"), c("a", "")), ",", "column 2 has an empty name")
  )
  for (case in cases) {
    failure <- expect_error(vk_read_delim(path, case[[1]], delimiter = case[[2]]),
                            class = "vellumkite_unsupported_decoder_error")
    expect_identical(failure$library_message, "invalid delimited-text recipe")
    expect_identical(failure$remedy, case[[3]])
  }
})
