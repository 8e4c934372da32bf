canonical <- function(components, hash = TRUE) vk_canonical(components, hash)

test_that("hand-built component lists digest like decoded ones", {
  decoded <- expect_envelope_value(decode_text("x,y\n1,a\n2,b\n", hash = TRUE))
  by_hand <- list(component_list("x", "int64", c("1", "2")),
                  component_list("y", "string", c("a", "b")))
  expect_identical(expect_envelope_value(canonical(by_hand)), decoded$canonical_digest)
  # Class and extra fields play no part; field order does not matter.
  unclassed <- lapply(by_hand, function(x) rev(c(unclass(x), extra = "ignored")))
  expect_identical(canonical(unclassed)$value, decoded$canonical_digest)
  raw_bytes <- expect_envelope_value(canonical(by_hand, FALSE))
  expect_type(raw_bytes, "raw")
  expect_identical(rawToChar(raw_bytes[1:4]), "VKCF")
  expect_identical(canonical(NULL, FALSE)$value, canonical(list(), FALSE)$value)
})

test_that("int64 texts are read leniently but strictly in range", {
  read_one <- function(text) canonical(list(component_list("v", "int64", text)), FALSE)
  same <- function(a, b) expect_identical(read_one(a)$value, read_one(b)$value)
  same("+7", "7")
  same("007", "7")
  same("-0", "0")
  same("-9223372036854775808", "-9223372036854775808")
  for (text in c("1e3", " 1", "-", "", "+", "9223372036854775808", "-9223372036854775809",
                 "1.0", NA)) {
    expect_envelope_failure(read_one(text), "decoded-integrity", "int64 value is out of range")
  }
})

test_that("component fields are read in order with their messages", {
  good <- component_list("v", "float64", c(1, 2))
  without <- function(x, field) { x[[field]] <- NULL; x }
  sparse <- component_list("s", "float64", c(1.5, NaN), kind = "sparse_matrix", rows = 2,
                           columns = 3, row_offsets = c(0, 1, 2), column_indices = c(2, 0))
  cases <- list(
    list(list("not a list"), "expected a logical component"),
    list(list(NULL), "missing field 'name'"),
    list(list(without(good, "logical_type")), "missing field 'logical_type'"),
    list(list(modifyList(without(good, "values"), list(logical_type = "float"))),
         "missing field 'values'"),
    list(list(without(modifyList(good, list(logical_type = "float")), "kind")),
         "unsupported logical type"),
    list(list(modifyList(good, list(values = "1"))), "expected numeric values"),
    list(list(component_list("v", "string", 1)), "expected strings"),
    list(list(component_list("v", "bool", 1L)), "expected logical values"),
    list(list(component_list("v", "bool", NA)), "validity cannot be missing"),
    list(list(modifyList(good, list(valid = c(TRUE, NA)))), "validity cannot be missing"),
    list(list(modifyList(good, list(kind = "matrix"))), "unsupported component kind"),
    list(list(without(good, "valid")), "missing field 'valid'"),
    list(list(modifyList(good, list(name = c("a", "b")))), "expected a nonmissing string"),
    list(list(modifyList(sparse, list(rows = 2^53))),
         "dimension or index is outside R's exact integer range"),
    list(list(modifyList(sparse, list(rows = c(1, 2)))), "dimension must be a scalar"),
    list(list(modifyList(sparse, list(row_offsets = c(0, 1.5, 2)))),
         "dimension or index is outside R's exact integer range"),
    list(list(without(sparse, "column_indices")), "missing field 'column_indices'")
  )
  for (case in cases) {
    expect_envelope_failure(canonical(case[[1]]), "decoded-integrity", case[[2]])
  }
})

test_that("shapes at the edge of R's exact integers", {
  sparse <- function(rows) {
    list(component_list("s", "float64", numeric(), kind = "sparse_matrix", rows = rows,
                        columns = 2^53 - 1, row_offsets = rep(-0, rows + 1),
                        column_indices = numeric()))
  }
  expect_match(expect_envelope_value(canonical(sparse(2L))), "^[0-9a-f]{64}$")
  dense <- list(component_list("d", "bool", logical(), kind = "dense_matrix", rows = 0,
                               columns = 2^53 - 1))
  expect_match(expect_envelope_value(canonical(dense)), "^[0-9a-f]{64}$")
  dense[[1]]$columns <- 2^53
  expect_envelope_failure(canonical(dense), "decoded-integrity",
                          "dimension or index is outside R's exact integer range")
})

test_that("an integer NA among float64 values reads as its integer value", {
  as_integer <- canonical(list(component_list("v", "float64", c(1L, NA))), FALSE)$value
  as_double <- canonical(list(component_list("v", "float64", c(1, -2147483648))), FALSE)$value
  expect_identical(as_integer, as_double)
})

test_that("encoder checks reach R through the envelope", {
  twice <- list(component_list("a", "float64", 1), component_list("a", "float64", 2))
  expect_envelope_failure(canonical(twice), "decoded-integrity",
                          "component names must be nonempty and unique")
  short_valid <- list(component_list("a", "float64", c(1, 2), valid = TRUE))
  expect_envelope_failure(canonical(short_valid), "decoded-integrity",
                          "component values and validity disagree")
  expect_envelope_failure(canonical(list(component_list("a", "float64", Inf))),
                          "decoded-integrity", "canonical float64 value is infinite")
  expect_error(vk_canonical("x", TRUE), "Expected List got", fixed = TRUE)
  expect_error(vk_canonical(list(), NA), "Must not be NA.", fixed = TRUE)
})
