# vk_http_gzip() against `gzip -dc` on two bodies held in memory: the
# benchmark CSV's gzip file, and the same text in stored blocks (zlib's level
# 0, as a server may send it), where the cost is the copying into a fresh R
# raw vector and the checksum rather than the decoding. The two alternate
# within each round, after a call of each that is not timed; reports the
# medians of the rounds (five by default).
#
#   R_LIBS=.rlib Rscript bench/r/http_gzip.R DATA_DIR [rounds]
#
# DATA_DIR holds csv_main.csv and csv_main.csv.gz from the benchmark data
# generator (bench/data/gen_bench_data.R --only=csv). Rates count inflated
# bytes. The result of each call is dropped and collected outside the timing,
# so that every call inflates into memory R has just been given.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: http_gzip.R DATA_DIR [rounds]")
data_dir <- normalizePath(args[[1]])
rounds <- if (length(args) >= 2) as.integer(args[[2]]) else 5L
suppressPackageStartupMessages(library(vellumkite))

stored <- tempfile(fileext = ".gz")
on.exit(unlink(stored))
plain <- file.path(data_dir, "csv_main.csv")
text <- readBin(plain, "raw", file.size(plain))
connection <- gzfile(stored, "wb", compression = 0)
writeBin(text, connection)
close(connection)
rm(text)

for (path in c(file.path(data_dir, "csv_main.csv.gz"), stored)) {
  body <- readBin(path, "raw", file.size(path))
  # A first call pays once for what a session pays once; it is not timed.
  invisible(vk_http_gzip(body))
  gc()
  times <- matrix(NA_real_, rounds, 2, dimnames = list(NULL, c("vk_http_gzip", "gzip -dc")))
  for (round in seq_len(rounds)) {
    gc()
    times[round, 1] <- system.time(inflated <- vk_http_gzip(body))[["elapsed"]]
    if (!is.null(inflated$category)) stop(inflated$message)
    size <- length(inflated$value)
    rm(inflated)
    gc()
    times[round, 2] <- system.time(system2("gzip", c("-dc", shQuote(path)),
                                           stdout = FALSE))[["elapsed"]]
  }
  medians <- apply(times, 2, median)
  cat(sprintf("%s (%.1f MB, %.1f MB inflated), median of %d rounds\n",
              if (path == stored) "stored blocks" else basename(path), length(body) / 1e6,
              size / 1e6, rounds))
  for (reader in names(medians)) {
    cat(sprintf("  %-12s %7.3f s (%.3f-%.3f)  %7.0f MB/s\n", reader, medians[[reader]],
                min(times[, reader]), max(times[, reader]), size / 1e6 / medians[[reader]]))
  }
  cat(sprintf("  vk_http_gzip / gzip -dc: %.2fx\n", medians[[1]] / medians[[2]]))
}
