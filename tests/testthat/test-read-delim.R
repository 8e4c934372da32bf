# vk_read_delim() and vk_as_data_frame(): from a delimited file to the data
# frame another reader gives when told the same types and missing texts.

# A file at a path whose name ends in `ext`, written with `compression`.
write_named <- function(text, ext, compression = "none") {
  path <- tempfile(fileext = ext)
  file.copy(write_artifact(text, compression), path)
  path
}

# Each case: the CSV text, the column types, the missing texts. Every type
# has a missing value somewhere; quoted fields, a quoted NA, a doubled quote
# and a field with the delimiter are among them.
read_cases <- list(
  every_type = list(
    text = paste0("id,score,name,ok\n",
                  "9007199254740992,1.5,\"a,b\",true\n",
                  "NA,NA,NA,NA\n",
                  "-42,,,\n",
                  "0,-0.25,\"say \"\"hi\"\"\",false\n",
                  "3,1e5,\"NA\",true\n"),
    types = c(id = "int64", score = "float64", name = "string", ok = "bool"),
    missing = c("NA", "")
  ),
  semicolons_other_marker = list(
    text = "k;v\n-9007199254740992;x\n-;-\n7;\n",
    types = c(k = "int64", v = "string"),
    missing = "-",
    delimiter = ";"
  ),
  missing_only = list(
    text = "a,b,c,d\nNA,NA,NA,NA\nNA,NA,NA,NA\n",
    types = c(a = "bool", b = "float64", c = "int64", d = "string"),
    missing = "NA"
  ),
  no_rows = list(
    text = "a,b,c,d\n",
    types = c(a = "bool", b = "float64", c = "int64", d = "string"),
    missing = "NA"
  )
)

r_classes <- c(float64 = "numeric", bool = "logical", string = "character")

test_that("vk_read_delim gives the data frame read.csv gives with the same types", {
  for (name in names(read_cases)) {
    case <- read_cases[[name]]
    delimiter <- if (is.null(case$delimiter)) "," else case$delimiter
    path <- write_named(case$text, ".csv")
    for (int64 in c("character", "double")) {
      classes <- unname(c(r_classes, int64 = if (int64 == "double") "numeric" else
                                               "character")[case$types])
      expected <- utils::read.csv(path, colClasses = classes, na.strings = case$missing,
                                  sep = delimiter, stringsAsFactors = FALSE)
      actual <- vk_read_delim(path, case$types, delimiter = delimiter,
                              missing_values = case$missing, int64 = int64)
      expect_identical(without_read_attributes(actual), expected, info = paste(name, int64))
    }
  }
})

test_that("integer64 columns are bit64's reading of the text, NA where missing", {
  skip_if_not_installed("bit64")
  texts <- c("9223372036854775807", "-9223372036854775807", "NA", "0", "-1", "9007199254740993")
  path <- write_named(paste0("x,y\n", paste0(texts, ",", seq_along(texts), collapse = "\n"),
                             "\n"), ".csv")
  frame <- vk_read_delim(path, c(x = "int64", y = "int64"), int64 = "integer64")
  expected <- bit64::as.integer64(replace(texts, texts == "NA", NA))
  expect_identical(frame$x, expected)
  expect_identical(frame$y, bit64::as.integer64(seq_along(texts)))
})

test_that("int64 values that would lose exactness are refused, never rounded", {
  decode_one <- function(text, int64) {
    path <- write_named(paste0("n\n1\nNA\n", text, "\n"), ".csv")
    vk_read_delim(path, c(n = "int64"), int64 = int64)
  }
  for (text in c("9007199254740992", "-9007199254740992", "9007199254740991")) {
    expect_identical(decode_one(text, "double")$n, c(1, NA, as.numeric(text)), info = text)
  }
  for (text in c("9007199254740993", "-9007199254740993", "9007199254740994",
                 "9223372036854775807", "-9223372036854775808")) {
    failure <- expect_error(decode_one(text, "double"), class = "vellumkite_decode_error")
    expect_identical(failure$category, "decode")
    expect_match(conditionMessage(failure),
                 sprintf("int64 value '%s' at row 3, column 'n' is beyond 2^53", text),
                 fixed = TRUE)
  }
  skip_if_not_installed("bit64")
  failure <- expect_error(decode_one("-9223372036854775808", "integer64"),
                          class = "vellumkite_decode_error")
  expect_match(conditionMessage(failure), "at row 3, column 'n' has no integer64 form",
               fixed = TRUE)
})

test_that("int64 text that is no number is refused as a double, unless it is missing", {
  # as.numeric() warns of the NAs it makes; the refusal is what counts.
  parts <- list(component_list("n", "int64", c("1", "x", "y"), c(TRUE, FALSE, TRUE)))
  suppressWarnings(expect_error(vk_as_data_frame(parts, int64 = "double"),
                                "invalid int64 value 'y' at row 3, column 'n'", fixed = TRUE,
                                class = "vellumkite_decode_error"))
  parts[[1]]$valid[3] <- FALSE
  expect_identical(suppressWarnings(vk_as_data_frame(parts, int64 = "double"))$n, c(1, NA, NA))
})

test_that("compression comes from the first bytes, whatever the name, unless given", {
  text <- "x,y\n1,a\n2,NA\n"
  types <- c(x = "int64", y = "string")
  plain <- vk_read_delim(write_named(text, ".csv"), types)
  expect_identical(without_read_attributes(plain), data.frame(x = c(1, 2), y = c("a", NA)))
  files <- list(write_named(text, ".csv.gz", "gzip"), write_named(text, ".csv.bz2", "bzip2"),
                write_named(text, ".data", "gzip"), write_named(text, ".data", "bzip2"),
                write_named(text, ".csv.gz"))
  for (path in files) expect_identical(vk_read_delim(path, types), plain, info = path)
  packed <- write_named(text, ".data", "gzip")
  expect_identical(vk_read_delim(packed, types, compression = "gzip"), plain)
  # Told it is plain, the gzip bytes are no text.
  expect_error(vk_read_delim(packed, types, compression = "none"),
               class = "vellumkite_decode_error")
})

test_that("xz, zip and zstd artifacts are refused by name", {
  magic <- list(xz = c(0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00, 0x04),
                zip = c(0x50, 0x4B, 0x03, 0x04, 0x14, 0x00),
                zstd = c(0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x00))
  for (format in names(magic)) {
    path <- write_named(as.raw(magic[[format]]), ".csv")
    failure <- expect_error(vk_read_delim(path, c(x = "int64")),
                            class = "vellumkite_decode_error")
    expect_match(conditionMessage(failure),
                 sprintf("is %s-compressed, a format vellumkite does not read", format),
                 fixed = TRUE, info = format)
    expect_identical(failure$path, path)
  }
})

test_that("~ is expanded and the recipe's list form reads alike", {
  home <- tempfile("home-")
  dir.create(home)
  writeLines(c("a,b", "1,x"), file.path(home, "t.csv"))
  old <- Sys.getenv("HOME")
  on.exit(Sys.setenv(HOME = old), add = TRUE)
  Sys.setenv(HOME = home)
  listed <- list(column("a", "float64"), column("b", "string"))
  expect_identical(vk_read_delim("~/t.csv", listed),
                   vk_read_delim(file.path(home, "t.csv"), c(a = "float64", b = "string")))
})

test_that("header and skip_lines choose version 3", {
  types <- c(x = "int64", y = "bool")
  expected <- data.frame(x = c(5, NA), y = c(TRUE, FALSE))
  read <- function(...) without_read_attributes(vk_read_delim(...))
  preamble <- write_named("# exported\n# twice\nx,y\n5,true\nNA,false\n", ".csv")
  expect_identical(read(preamble, types, skip_lines = 2), expected)
  bare <- write_named("5,true\nNA,false\n", ".csv")
  expect_identical(read(bare, types, header = FALSE), expected)
  both <- write_named("# one\n5,true\nNA,false\n", ".csv")
  expect_identical(read(both, types, header = FALSE, skip_lines = 1), expected)
  expect_error(vk_read_delim(preamble, types), "artifact header does not match declared columns",
               class = "vellumkite_decode_error")
})

test_that("columns must be a named type vector or the list form", {
  path <- write_named("x\n1\n", ".csv")
  expect_error(vk_read_delim(path, "int64"), "columns must be named")
  expect_error(vk_read_delim(path, 1), "columns must be a named character vector")
  # An unknown type is refused before the file is read, naming its column.
  expect_error(vk_read_delim(path, c(x = "Int64")),
               "column 'x' has the unknown type 'Int64'; the types are \"bool\", \"int64\"",
               fixed = TRUE)
  expect_error(vk_read_delim(list(path), c(x = "int64")), "expected a file path")
  expect_error(vk_read_delim(path, c(x = "int64"), int64 = "numeric"), "should be one of")
})

test_that("vk_as_data_frame converts any vector result and leaves the result as it was", {
  envelope <- decode_text("x,y\n1,a\nNA,\n", csv_recipe(missing_values = c("NA", "")),
                          hash = TRUE)
  before <- envelope
  frame <- vk_as_data_frame(envelope)
  # int64 comes as doubles by default, as the readers give it.
  expect_identical(frame, data.frame(x = c(1, NA), y = c("a", NA)))
  expect_identical(envelope, before)
  expect_identical(vk_as_data_frame(envelope$value), frame)
  expect_identical(vk_as_data_frame(envelope$value$components), frame)
  # Hand-built components need no class.
  by_hand <- list(unclass(component_list("z", "float64", c(1, 0), c(TRUE, FALSE))))
  expect_identical(vk_as_data_frame(by_hand), data.frame(z = c(1, NA)))
  expect_identical(vk_as_data_frame(list()), data.frame())

  failed <- decode_text("x,y\nq,a\n")
  expect_error(vk_as_data_frame(failed), "invalid int64 value 'q'",
               class = "vellumkite_decode_error")
  sparse <- component_list("m", "float64", 1, kind = "sparse_matrix", rows = 1, columns = 1,
                           row_offsets = c(0, 1), column_indices = 0)
  expect_error(vk_as_data_frame(list(sparse)), "is a sparse_matrix, not a column")
  uneven <- list(component_list("a", "bool", TRUE), component_list("b", "bool", c(TRUE, FALSE)))
  expect_error(vk_as_data_frame(uneven), "different lengths")
  expect_error(vk_as_data_frame(list(1, 2)), "expected a decode result")
})

test_that("version-3 arguments of the wrong form reach the library's checks", {
  path <- write_named("x\n1\n", ".csv")
  cases <- list(list(list(skip_lines = "one"), "expected numeric values"),
                list(list(skip_lines = -1), "dimension or index is outside R's exact integer range"),
                list(list(header = "yes"), "expected header to be a boolean"))
  for (case in cases) {
    arguments <- c(list(path, c(x = "int64")), case[[1]])
    expect_error(expect_no_warning(do.call(vk_read_delim, arguments)), case[[2]], fixed = TRUE,
                 class = "vellumkite_decoded_integrity_error")
  }
})
