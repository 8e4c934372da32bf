# vk_guess_columns() on a 1000-row, 20-column file: the time of a guess (the
# median of the rounds, 20 by default) and how many decodes it makes, of
# the whole sample and of smaller pieces (the first rows, single records and
# the first record's split).
#
#   R_LIBS=.rlib Rscript bench/r/guess_columns.R [rounds]
#
# The columns are five of each type the guess tells apart (bool, int64,
# float64, string), one int64 column of each kind holding a fraction only at
# row 900 and one string column holding dates, so that some columns are
# settled only by the whole sample.

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[[1]]) else 20L

suppressPackageStartupMessages(library(vellumkite))

set.seed(42)
rows <- 1000
make_column <- function(j) {
  switch(j %% 4 + 1,
         ifelse(runif(rows) < 0.5, "true", "false"),
         as.character(sample(-5000:5000, rows, TRUE)),
         format(round(rnorm(rows, 100, 30), 3), trim = TRUE),
         paste0("item ", sample(letters, rows, TRUE), seq_len(rows)))
}
columns <- lapply(1:20, make_column)
columns[[1]][900] <- "0.5"
columns[[20]] <- format(as.Date("2020-01-01") + seq_len(rows))
columns <- lapply(columns, function(texts) replace(texts, sample(rows, 20), "NA"))
names(columns) <- sprintf("c%02d", 1:20)
path <- tempfile(fileext = ".csv")
writeLines(c(paste(names(columns), collapse = ","), do.call(paste, c(unname(columns),
                                                                       sep = ","))), path)

# The size of every artifact decoded during one guess.
sizes <- numeric()
suppressMessages(trace("vk_decode", where = asNamespace("vellumkite"), print = FALSE,
                       tracer = quote(.GlobalEnv$sizes <- c(.GlobalEnv$sizes,
                                                            file.size(paths[[1]])))))
guess <- vk_guess_columns(path)
suppressMessages(untrace("vk_decode", where = asNamespace("vellumkite")))
print(guess)
sample_size <- file.size(path)
cat(sprintf("decodes: %d, of the whole sample %d, of pieces %d\n", length(sizes),
            sum(sizes == sample_size), sum(sizes < sample_size)))

times <- vapply(seq_len(rounds), function(i) {
  system.time(vk_guess_columns(path), gcFirst = FALSE)[["elapsed"]]
}, 0)
cat(sprintf("guess: median %.1f ms over %d rounds\n", 1000 * stats::median(times), rounds))
