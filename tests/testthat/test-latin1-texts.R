# Names, tokens and missing values that R holds marked Latin-1 read like their
# UTF-8 twins: the files hold UTF-8 bytes, and the routines compare bytes.

latin1 <- function(text) {
  marked <- iconv(text, "UTF-8", "latin1")
  Encoding(marked) <- "latin1"
  marked
}

# `names` in UTF-8 and their Latin-1-marked twins, the bytes differing.
cafe <- "caf\u00e9"
gone <- "n\u00e9ant"
yes <- "s\u00ed"

test_that("the twins differ as bytes", {
  expect_identical(Encoding(latin1(cafe)), "latin1")
  expect_false(identical(charToRaw(latin1(cafe)), charToRaw(cafe)))
})

test_that("vk_read_delim reads Latin-1-marked names, missing values and bool tokens", {
  text <- I(paste0(cafe, ",n,ok\n1,", gone, ",", yes, "\n2,3,no"))
  cases <- list(
    "named vector" = function(f) c(stats::setNames("string", f(cafe)), n = "int64", ok = "bool"),
    "list form" = function(f) list(list(name = f(cafe), type = "string"),
                                   list(name = "n", type = "int64"),
                                   list(name = "ok", type = "bool"))
  )
  for (form in names(cases)) {
    read <- function(f) {
      vk_read_delim(text, cases[[form]](f), missing_values = f(gone),
                    bool_values = c(f(yes), "no"))
    }
    utf8 <- read(identity)
    expect_identical(read(latin1), utf8, label = form)
    expect_identical(utf8$n, c(NA, 3), label = form)
    expect_identical(utf8$ok, c(TRUE, FALSE), label = form)
  }
})

test_that("vk_read_graph_tables and vk_guess_columns take Latin-1-marked texts", {
  nodes <- I(paste0("id,", cafe, "\n1,", gone, "\n2,x"))
  edges <- I("source,target\n1,2")
  graph <- function(f) {
    vk_read_graph_tables(nodes, edges, node_columns = c(id = "int64", stats::setNames("string",
                                                                                      f(cafe))),
                         edge_columns = c(source = "int64", target = "int64"),
                         missing_values = f(gone))
  }
  utf8 <- graph(identity)
  expect_identical(graph(latin1), utf8)
  expect_identical(utf8$nodes[[cafe]], c(NA, "x"))

  guessed <- function(f) vk_guess_columns(I(paste0("n\n", gone, "\n3")), missing_values = f(gone))
  expect_identical(guessed(latin1), guessed(identity))
  expect_identical(as.character(guessed(identity)), "int64")
})

test_that("vk_decode_many takes Latin-1-marked recipes and paths", {
  skip_if_not(l10n_info()[["UTF-8"]], "a path in UTF-8 needs a UTF-8 locale")
  dir <- tempfile("many-")
  dir.create(dir)
  path <- file.path(dir, paste0(cafe, ".csv"))
  writeLines(c(cafe, "1", gone), path)
  recipe <- function(f) list(columns = list(list(name = f(cafe), type = "int64")),
                             delimiter = ",", missing_values = f(gone))
  utf8 <- vk_decode_many(path, "delimited-text", recipe(identity))
  latin <- vk_decode_many(latin1(path), "delimited-text", recipe(latin1))
  expect_null(utf8[[1]]$category)
  expect_identical(unname(latin), unname(utf8))
})

test_that("a file in another encoding reads when its encoding is given", {
  path <- tempfile(fileext = ".csv")
  writeBin(c(charToRaw("id,name\n1,caf"), as.raw(0xE9), charToRaw("\n2,na\n")), path)
  types <- c(id = "int64", name = "string")
  refused <- expect_error(vk_read_delim(path, types), class = "vellumkite_decode_error")
  expect_match(conditionMessage(refused), "encoding = \"latin1\"", fixed = TRUE)
  frame <- vk_read_delim(path, types, encoding = "latin1")
  expect_identical(frame$name, c("caf\u00e9", "na"))
  # Failures still name the file itself.
  failure <- expect_error(vk_read_delim(path, c(id = "bool", name = "string"),
                                        encoding = "latin1"), class = "vellumkite_decode_error")
  expect_identical(failure$path, path)
  # R's decompression of a truncated gzip file gives what it can without a
  # word; the library's reading of the file itself still refuses it, where
  # its lines read as UTF-8 too.
  rows <- c("id,name", sprintf("%d,cafe", 1:20000))
  gz <- tempfile(fileext = ".csv.gz")
  out <- gzfile(gz, "wb")
  writeLines(rows, out, useBytes = TRUE)
  close(out)
  bytes <- readBin(gz, "raw", file.size(gz))
  writeBin(bytes[seq_len(length(bytes) %/% 2)], gz)
  expect_error(vk_read_delim(gz, types, encoding = "latin1"), "incomplete deflate stream",
               class = "vellumkite_decode_error")
})
