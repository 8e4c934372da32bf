# The R face reads the library's messages by the generated table: every
# message, with its slots filled and its place, is told back by id and place.

test_that("every library message is parsed back to its id, values and place", {
  table <- vellumkite:::library_messages
  parse <- vellumkite:::parse_library_message
  suffixes <- list(none = list(text = ""),
                   record = list(text = " at record 12", record = 12),
                   row_column = list(text = " at row 3, column 'x, \"y\"'", row = 3,
                                     column = "x, \"y\""),
                   line_column = list(text = " at line 4 column 7", line = 4, column = 7))
  place_of <- function(x) lapply(c(record = "record", row = "row", line = "line",
                                   column = "column"), function(key) x[[key]])
  for (i in seq_len(nrow(table))) {
    slots <- regmatches(table$text[i], gregexpr("\\{[a-z_]+\\}", table$text[i]))[[1]]
    values <- sprintf("v%d 'q'", seq_along(slots))
    message <- do.call(vellumkite:::library_text, c(list(table$id[i]), as.list(values)))
    place <- suffixes[[table$place[i]]]
    parsed <- parse(paste0(message, place$text), columns = c("x", "x, \"y\""))
    expect_identical(parsed$id, table$id[i], info = table$text[i])
    expect_identical(parsed$values, values, info = table$text[i])
    expect_identical(place_of(parsed), place_of(place), info = table$text[i])
  }
  expect_null(parse("no message of the library's"))
  # A nested message is told apart inside its outer one.
  outer <- parse("invalid LIBSVM label: invalid int64 value '#'")
  expect_identical(parse(outer$values)$values, "#")
})

test_that("a recipe key no decoder reads is refused with the keys it reads", {
  path <- write_artifact("a\n1\n")
  recipe <- list(columns = list(list(name = "a", type = "int64")), delimiter = ",",
                 missing_values = NULL)
  expect_error(vk_decode_many(path, "delimited-text", c(recipe, delimeter = ";")),
               paste0("the \"delimited-text\" recipe has no key 'delimeter'; its keys are ",
                      "'columns', 'delimiter', 'missing_values'"), fixed = TRUE)
  # header and skip_lines are the v3 decoder's: the v1 decoder would ignore them.
  expect_error(vk_decode_many(path, "delimited-text", c(recipe, header = FALSE)),
               "has no key 'header'", fixed = TRUE)
  hif <- list(directed = FALSE, node_id = "int64", edge_id = "int64",
              nodes = list(attributes = list(), weigth = TRUE))
  expect_error(vk_decode_many(path, "hif", hif),
               "the \"nodes\" table of the \"hif\" recipe has no key 'weigth'", fixed = TRUE)
  # The R face's own keys are read with as = "read".
  read <- vk_decode_many(path, "delimited-text", c(recipe, tz = "UTC"), as = "read")
  expect_identical(read[[1]]$value$a, 1)
})
