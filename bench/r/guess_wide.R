# vk_guess_columns() on wide files: the median time of a guess over the
# rounds (3 by default) for each column count, beside vk_read_delim() of the
# file with the proposal, in the same round. The columns cycle through the
# four types the library tells apart (int64, float64, text, bool), 100 rows
# each, so that three columns in four are refused by at least one type.
#
#   R_LIBS=.rlib Rscript bench/r/guess_wide.R [rounds] [column counts...]

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[[1]]) else 3L
counts <- if (length(args) >= 2) as.numeric(args[-1]) else c(1000, 3000, 10000, 100000)

suppressPackageStartupMessages(library(vellumkite))

rows <- 100
wide_file <- function(k) {
  set.seed(k)
  kinds <- rep_len(c("int", "float", "text", "bool"), k)
  columns <- lapply(kinds, function(kind) switch(kind,
    int = as.character(sample.int(1000, rows, TRUE)),
    float = as.character(round(runif(rows) * 100, 3)),
    text = sample(c("alpha", "beta", "gamma"), rows, TRUE),
    bool = sample(c("true", "false"), rows, TRUE)))
  path <- tempfile(fileext = ".csv")
  writeLines(c(paste0("c", seq_len(k), collapse = ","), do.call(paste, c(columns, sep = ","))),
             path)
  path
}

for (k in counts) {
  path <- wide_file(k)
  guess <- vk_guess_columns(path)
  times <- vapply(seq_len(rounds), function(i) {
    c(guess = system.time(vk_guess_columns(path))[["elapsed"]],
      read = system.time(vk_read_delim(path, guess))[["elapsed"]])
  }, c(guess = 0, read = 0))
  medians <- apply(times, 1, stats::median)
  cat(sprintf("%7.0f columns: guess %7.2f s, read %6.2f s (medians of %d)\n", k,
              medians[["guess"]], medians[["read"]], rounds))
  unlink(path)
}
