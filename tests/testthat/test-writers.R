# Files written by R's and Python's common writers (fixtures/writers, made by
# make-writer-fixtures.R there): the guess proposes the columns each writer
# wrote, and vk_read_delim() with the guess gives the frame read.csv gives
# when told the same column classes.

writer_fixture <- function(name) test_path("fixtures", "writers", name)

r_spelling <- c("TRUE", "FALSE")
written_types <- c(id = "int64", score = "float64", ok = "bool", note = "string", day = "date")

# Each case: the file, what the guess is told, and what it must find. The
# types are those of the data set unless a writer's spelling keeps a column
# from its type.
writer_cases <- list(
  write.csv = list(file = "write-csv.csv", bool_values = r_spelling),
  write.csv_row_names = list(file = "write-csv-row-names.csv", bool_values = r_spelling,
                             row_names = TRUE),
  # Decimal commas are no float64 text: the scores stay text.
  write.csv2 = list(file = "write-csv2.csv", delimiter = ";", bool_values = r_spelling,
                    types = c(score = "string")),
  fwrite = list(file = "fwrite.csv", bool_values = r_spelling),
  readr_write_csv = list(file = "readr-write-csv.csv", bool_values = r_spelling),
  # Python writes its bools as True and False, which the guess finds, and
  # reads when told.
  python_csv = list(file = "python-csv.csv", bool_values = c("True", "False")),
  python_csv_told = list(file = "python-csv.csv", told = list(bool_values = c("True", "False")),
                         bool_values = c("True", "False"))
)

r_classes <- c(int64 = "numeric", float64 = "numeric", bool = "logical", string = "character",
               date = "Date")

# The frame's values and row names alone; read.csv keeps row names 1 to n
# as R's automatic ones, vellumkite as the texts they are.
comparable <- function(frame) {
  attr(frame, "vellumkite_types") <- NULL
  attr(frame, "vellumkite_bool_values") <- NULL
  attr(frame, "row.names") <- row.names(frame)
  frame
}

test_that("the guess reads every writer's file as read.csv reads it told the same classes", {
  for (name in names(writer_cases)) {
    case <- writer_cases[[name]]
    path <- writer_fixture(case$file)
    guess <- do.call(vk_guess_columns, c(list(path), case$told))
    types <- written_types
    types[names(case$types)] <- case$types
    expect_identical(c(unclass(guess)), types, info = name)
    delimiter <- case$delimiter %||% ","
    expect_identical(attr(guess, "delimiter"), delimiter, info = name)
    expect_identical(attr(guess, "bool_values"), case$bool_values, info = name)
    expect_identical(isTRUE(attr(guess, "row_names")), isTRUE(case$row_names), info = name)

    classes <- unname(r_classes[types])
    expected <- if (isTRUE(case$row_names)) {
      utils::read.csv(path, colClasses = c("character", classes), row.names = 1,
                      na.strings = c("NA", ""), sep = delimiter)
    } else {
      utils::read.csv(path, colClasses = classes, na.strings = c("NA", ""), sep = delimiter)
    }
    read <- vk_read_delim(path, guess)
    expect_identical(comparable(read), comparable(expected), info = name)

    # The frame digests as the library's decode of its file, where the
    # library can decode it (an empty header name it cannot) and spells its
    # bools as the library does; the other spellings are the next test's.
    if (isTRUE(case$row_names)) next
    library_types <- c(unclass(guess))
    library_types[library_types == "date"] <- "string"
    if (!identical(case$bool_values, c("true", "false")) && "bool" %in% library_types) next
    recipe <- list(columns = unname(Map(column, names(library_types), library_types)),
                   delimiter = delimiter, missing_values = c("NA", ""))
    decoded <- expect_envelope_value(vk_decode("delimited-text", path, "none", recipe, TRUE))
    expect_identical(vk_digest(read), decoded$canonical_digest, info = name)
  }
})

test_that("the same data read from every writer's file gives one digest", {
  # The writers that keep every column's type, the bools in their spellings.
  kept <- c("write.csv", "write.csv_row_names", "fwrite", "readr_write_csv", "python_csv_told")
  digests <- vapply(kept, function(name) {
    case <- writer_cases[[name]]
    path <- writer_fixture(case$file)
    vk_digest(vk_read_delim(path, do.call(vk_guess_columns, c(list(path), case$told))))
  }, "")
  expect_identical(unname(digests), rep(digests[[1]], length(kept)), info = toString(kept))
})
