gzip_bytes <- function(payload) {
  path <- tempfile(fileext = ".gz")
  con <- gzfile(path, "wb")
  writeBin(payload, con)
  close(con)
  readBin(path, "raw", file.size(path))
}

prefix <- "malformed or truncated gzip stream: "

test_that("one complete member inflates to its payload", {
  payload <- charToRaw(strrep("vellumkite ", 2000))
  body <- gzip_bytes(payload)
  expect_identical(expect_envelope_value(vk_http_gzip(body)), payload)
  expect_identical(expect_envelope_value(vk_http_gzip(gzip_bytes(raw()))), raw())
})

test_that("bad bodies fail with the fixed texts", {
  body <- gzip_bytes(charToRaw("hello, world"))
  n <- length(body)
  flipped_crc <- body
  flipped_crc[n - 7] <- xor(flipped_crc[n - 7], as.raw(1))
  bad_method <- body
  bad_method[3] <- as.raw(7)
  # The stored length also sizes the vector the body is inflated into.
  with_length <- function(length) c(body[seq_len(n - 4)], as.raw(c(length, 0, 0, 0)))
  checksum <- paste0(prefix, "corrupt gzip stream does not have a matching checksum")
  cases <- list(
    list(raw(), paste0(prefix, "unexpected end of file")),
    list(body[-n], paste0(prefix, "unexpected end of file")),
    list(flipped_crc, checksum),
    list(with_length(13), checksum),
    list(with_length(11), checksum),
    list(bad_method, paste0(prefix, "invalid gzip header")),
    list(body[1:12], paste0(prefix, "incomplete deflate stream")),
    list(c(body, body), "gzip stream contains trailing bytes or additional members"),
    list(c(body, as.raw(0)), "gzip stream contains trailing bytes or additional members")
  )
  for (case in cases) expect_envelope_failure(vk_http_gzip(case[[1]]), "decode", case[[2]])
})

test_that("a non-raw body is an argument error", {
  expect_error(vk_http_gzip(rawToChar(gzip_bytes(charToRaw("x"))[1:2])), "Expected Raw got")
  expect_error(vk_http_gzip(NULL), "Expected Raw got NULL", fixed = TRUE)
})

test_that("inflation holds under a garbage collection at every allocation", {
  body <- gzip_bytes(charToRaw("protected"))
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  for (i in 1:3) {
    ok <- vk_http_gzip(body)
    bad <- vk_http_gzip(body[1:5])
  }
  gctorture(FALSE)
  expect_identical(rawToChar(ok$value), "protected")
  expect_identical(bad$message, paste0(prefix, "unexpected end of file"))
})
