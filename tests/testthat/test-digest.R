# vk_digest(): a data frame built in R digests like the same data decoded.

stations_text <- paste0("station,elevation_m,readings,active,note\n",
                        "\"Ben Nevis\",1345,8123456789012,true,\"summit, with \"\"the\"\" hut\"\n",
                        "Aonach Mor,NA,42,NA,\n",
                        "Loch Ness,16.5e0,NA,true,NA\n")
stations_recipe <- csv_recipe(columns = list(column("station", "string"),
                                             column("elevation_m", "float64"),
                                             column("readings", "int64"),
                                             column("active", "bool"),
                                             column("note", "string")),
                              missing_values = c("NA", ""))

stations_frame <- function(readings) {
  data.frame(station = c("Ben Nevis", "Aonach Mor", "Loch Ness"),
             elevation_m = c(1345, NA, 16.5), readings = readings,
             active = c(TRUE, NA, TRUE), note = c("summit, with \"the\" hut", NA, NA))
}

test_that("a data frame built in R has the digest of the same data decoded, plain and gzip", {
  decoded <- lapply(c("none", "gzip"), function(compression) {
    expect_envelope_value(decode_text(stations_text, stations_recipe, compression = compression,
                                      hash = TRUE))$canonical_digest
  })
  expect_identical(decoded[[1]], decoded[[2]])
  as_text <- stations_frame(c("8123456789012", "42", NA))
  expect_identical(vk_digest(as_text, types = c(readings = "int64")), decoded[[1]])
  as_double <- stations_frame(c(8123456789012, 42, NA))
  expect_identical(vk_digest(as_double, types = c(readings = "int64")), decoded[[1]])
  # Read back through vk_read_delim, in each int64 form.
  path <- write_artifact(stations_text)
  types <- c(station = "string", elevation_m = "float64", readings = "int64", active = "bool",
             note = "string")
  expect_identical(vk_digest(vk_read_delim(path, types), types = c(readings = "int64")),
                   decoded[[1]])
  skip_if_not_installed("bit64")
  expect_identical(vk_digest(stations_frame(bit64::as.integer64(c("8123456789012", "42", NA)))),
                   decoded[[1]])
  expect_identical(vk_digest(vk_read_delim(path, types, int64 = "integer64")), decoded[[1]])
})

test_that("int64 columns held as doubles digest as their texts, in every range", {
  texts <- list(small = c("7", "-2147483647", NA, "2147483647"),
                wide = c("2147483648", "-8123456789012", NA, "0"),
                edge = c("9007199254740992", "-9007199254740992", "1", NA),
                repeated = rep(c("4294967296", "-1", NA), 20))
  for (range in names(texts)) {
    as_text <- data.frame(n = texts[[range]])
    as_double <- data.frame(n = as.numeric(texts[[range]]))
    expect_identical(vk_digest(as_double, types = c(n = "int64")),
                     vk_digest(as_text, types = c(n = "int64")), label = range)
  }
})

test_that("R types map to the logical types, NA to an invalid value", {
  frame <- data.frame(d = c(1.5, NA, NaN), i = c(7L, NA, -1L), l = c(NA, TRUE, FALSE),
                      s = c("x", NA, ""))
  components <- list(
    component_list("d", "float64", c(1.5, 0, 0), c(TRUE, FALSE, FALSE)),
    component_list("i", "int64", c("7", "0", "-1"), c(TRUE, FALSE, TRUE)),
    component_list("l", "bool", c(FALSE, TRUE, FALSE), c(FALSE, TRUE, TRUE)),
    component_list("s", "string", c("x", "", ""), c(TRUE, FALSE, TRUE))
  )
  expected <- expect_envelope_value(vk_canonical(components, TRUE))
  expect_identical(vk_digest(frame), expected)
  # An integer column digested as float64 is the digest of the doubles.
  expect_identical(vk_digest(data.frame(x = 1:3), types = c(x = "float64")),
                   vk_digest(data.frame(x = c(1, 2, 3))))
  expect_false(identical(vk_digest(data.frame(x = 1:3)), vk_digest(data.frame(x = c(1, 2, 3)))))
  expect_identical(vk_digest(data.frame()), expect_envelope_value(vk_canonical(list(), TRUE)))
})

test_that("columns R cannot map are refused with the column named", {
  cases <- list(
    list(data.frame(f = factor("a")), "column 'f' (factor) has no logical type"),
    list(data.frame(t = as.Date("2024-01-01")), "column 't' (Date) has no logical type"),
    list(data.frame(t = as.POSIXct("2024-01-01", tz = "UTC")),
         "column 't' (POSIXct/POSIXt) has no logical type"),
    list(data.frame(z = 1i), "column 'z' (complex) has no logical type"),
    list(data.frame(r = as.raw(1)), "column 'r' (raw) has no logical type"),
    list(structure(list(l = list(1, 2)), class = "data.frame", row.names = 1:2),
         "column 'l' (list) has no logical type"),
    list(data.frame(x = c(1, Inf)), "column 'x' holds an infinite value at row 2"),
    list(list(data.frame(x = c(1, 2.5)), c(x = "int64")),
         "column 'x' holds 2.5 at row 2, which is no exact int64 value"),
    list(list(data.frame(x = 2^53 + 2), c(x = "int64")), "which is no exact int64 value"),
    list(list(data.frame(x = "a"), c(x = "bool")), "column 'x' (character) cannot be digested as bool"),
    list(list(data.frame(x = TRUE), c(x = "int64")), "cannot be digested as int64"),
    list(list(data.frame(x = 1), c(x = "real")), "column 'x' has the unknown type 'real'"),
    list(list(data.frame(x = 1), c(y = "int64")), "types names a column that x does not have"),
    list(list(list(x = 1)), "vk_digest() digests a data frame")
  )
  for (case in cases) {
    arguments <- if (is.data.frame(case[[1]])) list(case[[1]]) else case[[1]]
    expect_error(do.call(vk_digest, arguments), case[[2]], fixed = TRUE, info = case[[2]])
  }
  bad_text <- expect_error(vk_digest(data.frame(x = "1.5"), types = c(x = "int64")),
                           class = "vellumkite_decoded_integrity_error")
  expect_identical(conditionMessage(bad_text), "int64 value is out of range")
  duplicated <- expect_error(vk_digest(data.frame(a = 1, a = 2, check.names = FALSE)),
                             class = "vellumkite_decoded_integrity_error")
  expect_identical(conditionMessage(duplicated), "component names must be nonempty and unique")
})
