# Printing a component shows a short summary, never every value.

printed <- function(x) capture.output(print(x))

test_that("a component prints its shape, invalid count and first values", {
  cases <- list(
    list(component_list("score", "float64", c(1.5, 0, 3), c(TRUE, FALSE, TRUE)),
         "<vellumkite component> score: vector, float64, 3 values, 1 invalid",
         "  1.5 NA 3.0"),
    list(component_list("id", "int64", c("9223372036854775807", "0"), c(TRUE, FALSE)),
         "<vellumkite component> id: vector, int64, 2 values, 1 invalid",
         "  9223372036854775807 NA"),
    list(component_list("note", "string", c("a \"b\"", "", "c"), c(TRUE, FALSE, TRUE)),
         "<vellumkite component> note: vector, string, 3 values, 1 invalid",
         "  \"a \\\"b\\\"\" NA \"c\""),
    list(component_list("ok", "bool", seq_len(1000) %% 2 == 0),
         "<vellumkite component> ok: vector, bool, 1000 values, 0 invalid",
         "  FALSE TRUE FALSE TRUE FALSE TRUE ..."),
    list(component_list("features", "float64", c(0.5, -2, 4), kind = "sparse_matrix",
                        rows = 3, columns = 10, row_offsets = c(0, 2, 2, 3),
                        column_indices = c(2, 6, 0)),
         "<vellumkite component> features: sparse_matrix, float64, 3 x 10, 3 stored",
         "  0.5 -2.0 4.0"),
    list(component_list("m", "int64", c("1", "2", "3", "4"), kind = "dense_matrix",
                        rows = 2, columns = 2),
         "<vellumkite component> m: dense_matrix, int64, 2 x 2, 0 invalid", "  1 2 3 4"),
    list(component_list("empty", "string", character()),
         "<vellumkite component> empty: vector, string, 0 values, 0 invalid")
  )
  for (case in cases) {
    expect_identical(printed(case[[1]]), unlist(case[-1]), info = case[[1]]$name)
  }
  long <- component_list("s", "string", strrep("x", 500))
  expect_true(all(nchar(printed(long)) <= getOption("width")))
  expect_match(printed(long)[1], "1 value, 0 invalid", fixed = TRUE)
  capture.output(visible <- withVisible(print(long))$visible)
  expect_false(visible)
})

test_that("printing a decode result shows one summary per component and the digest", {
  rows <- paste0(seq_len(5000), ",v", seq_len(5000), collapse = "\n")
  envelope <- decode_text(paste0("x,y\n", rows, "\n"), hash = TRUE)
  output <- printed(envelope)
  expect_lt(length(output), 30)
  expect_length(grep("^<vellumkite component>", output), 2)
  expect_true(any(grepl(envelope$value$canonical_digest, output, fixed = TRUE)))
  expect_false(any(grepl("v4999", output, fixed = TRUE)))
})
