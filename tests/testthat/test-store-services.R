test_that("binary64 texts parse by the decoders' grammar", {
  ok <- list(c("+1.5", 1.5), c("1e-400", 0), c("4.9e-324", 4.9e-324), c("0", 0),
             c("9007199254740993", 9007199254740992))
  for (case in ok) {
    expect_identical(expect_envelope_value(vk_parse_binary64(case[[1]])), as.numeric(case[[2]]))
  }
  expect_identical(1 / vk_parse_binary64("-0")$value, -Inf)
  expect_identical(1 / vk_parse_binary64("-1e-400")$value, -Inf)
  for (text in c("inf", "NaN", " 1", ".5", "1.", "01", "", "1e", "0x10", "--1")) {
    expect_envelope_failure(vk_parse_binary64(text), "decode",
                            paste0("invalid float64 value '", text, "'"))
  }
  for (text in c("1e400", "-1e309")) {
    expect_envelope_failure(vk_parse_binary64(text), "decode",
                            paste0("non-finite float64 value '", text, "'"))
  }
  expect_error(vk_parse_binary64(NA_character_), "Must not be NA.", fixed = TRUE)
  expect_error(vk_parse_binary64(1.5), "Expected Strings got", fixed = TRUE)
})

test_that("store paths are classified without following links", {
  dir <- tempfile("store")
  dir.create(dir)
  file <- file.path(dir, "artifact.csv")
  writeLines("a", file)
  link <- file.path(dir, "link")
  file.symlink(file, link)
  dir_link <- file.path(dir, "dir-link")
  file.symlink(dir, dir_link)
  expect_identical(vk_store_file_status(file), "file")
  expect_identical(vk_store_file_status(dir), "directory")
  expect_identical(vk_store_file_status(link), "unsupported file type")
  expect_identical(vk_store_file_status(dir_link), "unsupported file type")
  expect_identical(vk_store_file_status(file.path(dir, "no", "such")), "missing")
  expect_identical(vk_store_file_status(""), "missing")
  expect_identical(vk_store_file_status(file.path(file, "below-a-file")),
                   "cannot inspect file: Not a directory (os error 20)")
  expect_error(vk_store_file_status(NA_character_), "Must not be NA.", fixed = TRUE)
})

test_that("an unreadable directory on the way is reported, not called missing", {
  skip_if(Sys.info()[["effective_user"]] == "root", "root reads every directory")
  dir <- tempfile("locked")
  dir.create(dir)
  Sys.chmod(dir, "000")
  on.exit(Sys.chmod(dir, "700"))
  expect_match(vk_store_file_status(file.path(dir, "x")),
               "^cannot inspect file: Permission denied \\(os error 13\\)$")
})
