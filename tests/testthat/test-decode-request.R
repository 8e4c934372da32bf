test_that("request inputs are checked before anything is opened", {
  missing <- file.path(tempdir(), "does-not-exist.csv")
  cases <- list(
    list("delimited-text", character(), character(), "decoded-integrity", "invalid artifact inputs"),
    list("no-such-decoder", character(), character(), "decoded-integrity", "invalid artifact inputs"),
    list("delimited-text", c(missing, missing), "none", "decoded-integrity", "invalid artifact inputs"),
    list("no-such-decoder", missing, "none", "unsupported-decoder", "unsupported decoder or inputs"),
    list("DELIMITED-TEXT", missing, "none", "unsupported-decoder", "unsupported decoder or inputs"),
    list("libsvm_split", missing, "none", "unsupported-decoder", "unsupported decoder or inputs")
  )
  for (case in cases) {
    expect_envelope_failure(vk_decode(case[[1]], case[[2]], case[[3]], list(), FALSE),
                            case[[4]], case[[5]])
  }
})

test_that("opening comes before the recipe, and a missing file is a cache failure", {
  missing <- file.path(tempdir(), "does-not-exist.csv")
  expect_envelope_failure(vk_decode("delimited-text", missing, "none", list(), FALSE),
                          "cache", "No such file or directory (os error 2)")
  expect_envelope_failure(vk_decode("delimited-text", missing, "zip:member.csv", list(), FALSE),
                          "unsupported-decoder", "ZIP members require an updated native library")
  existing <- write_artifact("x,y\n")
  expect_envelope_failure(vk_decode("delimited-text", existing, "xz", list(), FALSE),
                          "unsupported-decoder", "unsupported artifact compression")
  expect_envelope_failure(vk_decode("delimited-text", existing, "none", list(), FALSE),
                          "decoded-integrity", "missing field 'columns'")
})

test_that("paths beyond the first are ignored and never opened", {
  path <- write_artifact("x,y\n1,a\n")
  missing <- file.path(tempdir(), "never-opened.csv")
  value <- expect_envelope_value(
    vk_decode("delimited-text", c(path, missing), c("none", "bogus"), csv_recipe(), FALSE))
  expect_identical(value$components[[1]]$values, "1")
})

test_that("the delimited recipe is read in order with its messages", {
  path <- write_artifact("x\n1\n")
  recipe <- csv_recipe(columns = list(column("x", "int64")))
  cases <- list(
    list(list(columns = "x", delimiter = ","), "expected columns"),
    list(list(columns = list(column("x", "int64"), "y"), delimiter = 1), "invalid column"),
    list(list(columns = list(list(name = "x")), delimiter = ","), "missing field 'type'"),
    list(list(columns = list(column("x", "Int64"))), "unsupported logical type"),
    list(list(columns = list(column(NA_character_, "int64"))), "expected a nonmissing string"),
    list(list(columns = list(column("x", "int64"))), "missing field 'delimiter'"),
    list(modifyList(recipe, list(delimiter = "")), "invalid delimiter"),
    list(modifyList(recipe, list(delimiter = ",,")), "invalid delimiter"),
    list(modifyList(recipe, list(delimiter = "\u00e9")), "invalid delimiter"),
    list(list(columns = recipe$columns, delimiter = ","), "missing field 'missing_values'"),
    list(modifyList(recipe, list(missing_values = 1)), "expected strings")
  )
  for (case in cases) {
    expect_envelope_failure(vk_decode("delimited-text", path, "none", case[[1]], FALSE),
                            "decoded-integrity", case[[2]])
  }
  tab <- write_artifact("x\ty\n1\t2\n")
  value <- expect_envelope_value(vk_decode("delimited-text", tab, "none",
                                           csv_recipe(delimiter = "\t"), FALSE))
  expect_identical(value$components[[2]]$values, "2")
})

test_that("version 3 reads header and skip_lines before opening the artifact", {
  missing <- file.path(tempdir(), "does-not-exist.csv")
  base <- csv_recipe()
  cases <- list(
    list(base, "missing field 'header'"),
    list(c(base, header = 1), "expected header to be a boolean"),
    list(c(base, header = TRUE), "missing field 'skip_lines'"),
    list(c(base, header = TRUE, skip_lines = 4294967296), "skip_lines exceeds uint32"),
    list(c(base, header = TRUE, skip_lines = 2.5),
         "dimension or index is outside R's exact integer range"),
    list(c(base, header = TRUE, skip_lines = -1),
         "dimension or index is outside R's exact integer range"),
    list(c(base, header = TRUE, skip_lines = NA_integer_),
         "dimension or index is outside R's exact integer range"),
    list(c(base, list(header = TRUE, skip_lines = c(1, 2))), "dimension must be a scalar"),
    list(c(base, header = TRUE, skip_lines = "1"), "expected numeric values")
  )
  for (case in cases) {
    expect_envelope_failure(vk_decode("delimited-text-v3", missing, "none", case[[1]], FALSE),
                            "decoded-integrity", case[[2]])
  }
  expect_identical(
    vk_decode("delimited-text-v3", missing, "none", c(base, header = TRUE, skip_lines = 4294967295),
              FALSE)$category, "cache")
  path <- write_artifact("# preamble, with \"quotes\"\nx,y\n7,a\n")
  options <- c(base, header = TRUE, skip_lines = 1L)
  value <- expect_envelope_value(vk_decode("delimited-text-v3", path, "none", options, FALSE))
  expect_identical(value$components[[1]]$values, "7")
})

test_that("decoded components come back as classed lists with a digest on request", {
  text <- "x,y\n9223372036854775807,\"a,b\"\nNA,\n-5,c\n"
  options <- csv_recipe(missing_values = c("NA", ""))
  plain <- expect_envelope_value(decode_text(text, options))
  expect_identical(names(plain), c("components", "canonical_digest"))
  expect_null(plain$canonical_digest)
  x <- plain$components[[1]]
  expect_s3_class(x, "vellumkite_logical_component")
  expect_identical(names(x), c("name", "kind", "logical_type", "values", "valid"))
  expect_identical(x$values, c("9223372036854775807", "0", "-5"))
  expect_identical(x$valid, c(TRUE, FALSE, TRUE))
  expect_identical(plain$components[[2]]$values, c("a,b", "", "c"))
  expect_identical(Encoding(plain$components[[2]]$values[1]), "unknown")  # ASCII needs no mark

  hashed <- expect_envelope_value(decode_text(text, options, hash = TRUE))
  expect_match(hashed$canonical_digest, "^[0-9a-f]{64}$")
  expect_identical(hashed$components, plain$components)
  for (compression in c("gzip", "bzip2")) {
    again <- expect_envelope_value(decode_text(text, options, compression = compression,
                                               hash = TRUE))
    expect_identical(again$canonical_digest, hashed$canonical_digest)
  }
  expect_identical(vk_canonical(hashed$components, TRUE)$value, hashed$canonical_digest)
})

test_that("decode failures travel in the envelope", {
  expect_envelope_failure(decode_text("x,y\nq,a\n"), "decode",
                          "invalid int64 value 'q' at row 1, column 'x'")
  expect_envelope_failure(decode_text(""), "decode", "delimited artifact is empty")
})

test_that("a string holding NUL cannot reach R", {
  path <- tempfile()
  writeBin(c(charToRaw("x,y\n1,a"), as.raw(0), charToRaw("b\n")), path)
  expect_envelope_failure(vk_decode("delimited-text", path, "none", csv_recipe(), FALSE),
                          "decode", "R cannot represent embedded NUL in strings")
})

test_that("non-ASCII text is marked UTF-8", {
  value <- expect_envelope_value(decode_text("x,y\n1,caf\u00e9\n"))
  expect_identical(value$components[[2]]$values, "caf\u00e9")
  expect_identical(Encoding(value$components[[2]]$values), "UTF-8")
})

test_that("option readers take the first of duplicate keys, factors and NA texts", {
  path <- write_artifact("x,y\nNA,-\n")
  options <- list(columns = list(column("x", "string"), column("y", "string")),
                  delimiter = ",", delimiter = ";", missing_values = factor("-"))
  value <- expect_envelope_value(vk_decode("delimited-text", path, "none", options, FALSE))
  expect_identical(value$components[[2]]$valid, FALSE)
  expect_identical(value$components[[1]]$valid, TRUE)
  options$missing_values <- c("x", NA)
  value <- expect_envelope_value(vk_decode("delimited-text", path, "none", options, FALSE))
  expect_identical(value$components[[1]]$valid, FALSE)
  options$missing_values <- factor(c("-", NA))
  expect_error(vk_decode("delimited-text", path, "none", options, FALSE),
               "the factor integer has an invalid value in it", fixed = TRUE)
})
