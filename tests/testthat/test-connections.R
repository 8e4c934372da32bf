# Connections and literal text reach the library as a file the call writes:
# read whether the caller opened them or not, in binary or in text mode,
# with their bytes as they are, and never leaving that file behind.

call_files <- function() list.files(tempdir(), "^vellumkite-")

test_that("connections are read opened or not, binary or text, and leave no file", {
  skip_on_os("windows")
  text <- "a,b\n1,x\n2,y\n"
  path <- write_artifact(text)
  gz <- write_artifact(text, "gzip")
  types <- c(a = "int64", b = "string")
  expected <- vk_read_delim(path, types)
  cases <- list(
    file = function() file(path),
    `file opened` = function() file(path, "rb"),
    `file opened as text` = function() file(path, "r"),
    gzfile = function() gzfile(gz),
    `gzfile opened` = function() gzfile(gz, "rb"),
    pipe = function() pipe(paste("cat", shQuote(path))),
    textConnection = function() textConnection(strsplit(text, "\n")[[1]]),
    rawConnection = function() rawConnection(charToRaw(text))
  )
  before <- call_files()
  for (name in names(cases)) {
    for (reader in c("read", "guess", "failure")) {
      connection <- cases[[name]]()
      opened <- isOpen(connection)
      outcome <- switch(reader,
        read = vk_read_delim(connection, types),
        guess = vk_guess_columns(connection),
        failure = tryCatch(vk_read_delim(connection, c(a = "bool", b = "string")),
                           vellumkite_decode_error = function(condition) condition))
      if (reader == "read") expect_identical(outcome, expected, label = name)
      if (reader == "guess") expect_identical(c(unclass(outcome)), types, label = name)
      if (reader == "failure") {
        expect_match(conditionMessage(outcome), "^invalid bool value '1' at row 1, column 'a', in connection",
                     label = name)
      }
      # A connection the caller opened stays theirs; one opened here is closed.
      if (opened) {
        expect_true(isOpen(connection), label = name)
        close(connection)
      }
      expect_identical(call_files(), before, label = paste(name, reader))
    }
  }
})

test_that("literal text passes its bytes as they are", {
  types <- c(id = "int64", s = "string")
  bytes <- charToRaw("id,s\n1,a\xff\n")
  from_bytes <- expect_error(vk_read_delim(bytes, types), class = "vellumkite_decode_error")
  text <- rawToChar(bytes)
  for (literal in list(I(text), I(c("id,s", "1,a\xff")))) {
    from_text <- expect_error(vk_read_delim(literal, types), class = "vellumkite_decode_error")
    expect_identical(from_text$library_message, from_bytes$library_message)
    expect_identical(c(from_text$record, from_text$row), c(2, 1))
  }
  # Text whose encoding R knows is read as that text.
  latin1 <- "\xe9"
  Encoding(latin1) <- "latin1"
  frame <- vk_read_delim(I(paste0("id,s\n1,", latin1, "\n")), types)
  expect_identical(frame$s, "\u00e9")
})
