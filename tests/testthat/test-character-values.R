# Character values are made once per distinct text and in an order of R's
# choosing; whatever the column's repetition, every row must come back with
# its own text. The large cases pass the point where the first rows decide
# whether a column is looked up value by value.
character_cases <- function() {
  set.seed(3)
  pool <- c("", "a", "caf\u00e9", "x y", "Q", "zz", "\u00fcber")
  distinct <- sprintf("v%07d", sample.int(400000L))
  list(
    "short, repeating, with blanks" = list(
      ids = c("0", "-1", "0", "9223372036854775807", "-9223372036854775808", "0"),
      texts = pool[c(1, 2, 3, 2, 1, 7)]),
    "one row" = list(ids = "42", texts = "only"),
    "texts alike in their first bytes" = list(
      ids = c("7", "-7", "70", "7", "-70", "0"),
      texts = c("abcdefg", "abcdefgh", "abcdef", "abcdefg", "caf\u00e9!", "caf\u00e9!!")),
    "large, every value distinct" = list(
      ids = sprintf("%.0f", seq(2^40, by = 7919, length.out = 300000)),
      texts = distinct[1:300000]),
    "large, few values" = list(
      ids = sprintf("%d", sample(-3:3, 300000, TRUE)),
      texts = sample(pool, 300000, TRUE)),
    "distinct at first, repeating later" = list(
      ids = sprintf("%d", c(1:100000, sample.int(100000L, 200000, TRUE))),
      texts = c(distinct[1:100000], sample(distinct[1:100000], 200000, TRUE)))
  )
}

test_that("character values come back row for row whatever their repetition", {
  options <- csv_recipe(columns = list(column("id", "int64"), column("text", "string")))
  cases <- character_cases()
  for (name in names(cases)) {
    case <- cases[[name]]
    text <- paste0("id,text\n", paste0(case$ids, ",", case$texts, "\n", collapse = ""))
    value <- expect_envelope_value(decode_text(text, options))
    ids <- value$components[[1]]$values
    texts <- value$components[[2]]$values
    expect_identical(ids, case$ids, label = name)
    expect_identical(texts, enc2utf8(case$texts), label = name)
    expect_identical(value$components[[2]]$valid, rep(TRUE, length(case$texts)), label = name)
    expect_identical(Encoding(texts), ifelse(grepl("[^ -~]", texts), "UTF-8", "unknown"),
                     label = name)
  }
})

test_that("columns come back in their declared order whichever is made first", {
  # Declared: a column of long distinct numbers (made last), distinct texts,
  # then a column of few values (made first); two columns have missing
  # values in different rows.
  set.seed(5)
  rows <- 200000L
  ids <- sprintf("%.0f", seq(1e15, by = 104729, length.out = rows))
  texts <- sprintf("t%06d", sample.int(rows))
  few <- sample(c("x", "y", "NA"), rows, TRUE)
  texts[c(3, 70000)] <- "NA"
  options <- csv_recipe(columns = list(column("id", "int64"), column("text", "string"),
                                       column("few", "string")),
                        missing_values = "NA")
  text <- paste0("id,text,few\n", paste0(ids, ",", texts, ",", few, "\n", collapse = ""))
  value <- expect_envelope_value(decode_text(text, options))
  components <- value$components
  expect_identical(vapply(components, `[[`, "", "name"), c("id", "text", "few"))
  expect_identical(components[[1]]$values, ids)
  expect_identical(components[[2]]$valid, texts != "NA")
  expect_identical(components[[2]]$values, ifelse(texts == "NA", "", texts))
  expect_identical(components[[3]]$valid, few != "NA")
  expect_identical(components[[3]]$values, ifelse(few == "NA", "", few))
  expect_identical(components[[1]]$valid, rep(TRUE, rows))

  # Equal validity flags may be one R vector; changing one component's
  # copy must leave the others as they were.
  two <- expect_envelope_value(decode_text("x,y\n1,a\n2,b\n", csv_recipe()))$components
  changed <- two
  changed[[1]]$valid[1] <- FALSE
  expect_identical(two[[1]]$valid, c(TRUE, TRUE))
  expect_identical(two[[2]]$valid, c(TRUE, TRUE))
  expect_identical(changed[[2]]$valid, c(TRUE, TRUE))
})
