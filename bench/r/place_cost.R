# What finding a failure's place costs: vk_read_delim() of the benchmark
# CSV, against the same call on a copy whose last line has one field too few,
# a fault that the library reports without a record, so that the whole file
# is searched. The failure is caught; each timing includes a gc() after the
# call, since the search leaves the garbage of the pieces it decoded. The
# two calls alternate within each round; the medians of the rounds (five by
# default) and their ratio are printed. The failing call is meant to cost at
# most 1.5 times a successful read.
#
#   R_LIBS=.rlib Rscript bench/r/place_cost.R DATA_DIR [rounds]
#
# DATA_DIR holds csv_main.csv from the benchmark data generator
# (bench/data/gen_bench_data.R --only=csv).

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: place_cost.R DATA_DIR [rounds]")
data_dir <- normalizePath(args[[1]])
rounds <- if (length(args) >= 2) as.integer(args[[2]]) else 5L

suppressPackageStartupMessages(library(vellumkite))

types <- c(i64_a = "int64", i64_b = "int64", f64_a = "float64", f64_b = "float64",
           f64_c = "float64", str_a = "string", str_b = "string", bool_a = "bool")
path <- file.path(data_dir, "csv_main.csv")

# The copy: the last line loses its last field (an unquoted bool), so the
# file fails only at its very end.
damaged <- tempfile("place-cost-", fileext = ".csv")
bytes <- readBin(path, "raw", file.size(path))
feeds <- which(bytes == as.raw(0x0A))
last_start <- feeds[length(feeds) - 1L] + 1L
commas <- which(bytes[last_start:length(bytes)] == as.raw(0x2C))
cut <- last_start + commas[length(commas)] - 2L
writeBin(c(bytes[seq_len(cut)], as.raw(0x0A)), damaged)
lines <- length(feeds)
rm(bytes, feeds)

# The call as a user makes it; int64 as text, since the file holds values
# beyond 2^53 that a double cannot keep.
read <- function(file) vk_read_delim(file, types, missing_values = NULL, int64 = "character")
reads <- list(
  success = function() read(path),
  failure = function() tryCatch(read(damaged), vellumkite_decode_error = function(e) e)
)

failure <- reads$failure()
stopifnot(inherits(failure, "vellumkite_decode_error"),
          identical(failure$record, as.numeric(lines)))
cat("The damaged copy fails with:\n ", substr(conditionMessage(failure), 1, 200), "\n")

times <- matrix(NA_real_, rounds, length(reads), dimnames = list(NULL, names(reads)))
for (round in seq_len(rounds)) {
  for (name in names(reads)) {
    gc()
    times[round, name] <- system.time({
      x <- reads[[name]]()
      rm(x)
      gc()
    })[["elapsed"]]
  }
}
medians <- apply(times, 2, median)
ratio <- medians[["failure"]] / medians[["success"]]
cat(sprintf("\ncsv_main.csv (%.1f MB, %d lines), median of %d rounds, calls alternating\n",
            file.size(path) / 1e6, lines, rounds))
cat(sprintf("  successful read          %7.3f s\n", medians[["success"]]))
cat(sprintf("  failure with its place   %7.3f s\n", medians[["failure"]]))
cat(sprintf("  ratio                    %7.2fx (at most 1.5x: %s)\n", ratio,
            if (ratio <= 1.5) "yes" else "NO"))
unlink(damaged)
