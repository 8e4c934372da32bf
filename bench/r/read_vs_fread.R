# vk_read_delim() against vk_decode() and data.table::fread(nThread = 1) on
# the benchmark CSV, in one R process, the readers alternating within each
# round: what the conversion to a data frame adds to the decode, and how the
# whole read compares with fread told the same column types. Reports the
# median of the rounds (five by default).
#
#   R_LIBS=.rlib Rscript bench/r/read_vs_fread.R DATA_DIR [rounds]
#
# DATA_DIR holds csv_main.csv from the benchmark data
# generator (bench/data/gen_bench_data.R --only=csv). Every reader takes
# "NA" and empty fields as missing, vk_read_delim()'s default, as users call
# it (the file has no missing values, so the values are those of a read
# without any). int64 columns stay text: csv_main holds values beyond 2^53.
# bench/r/read_vs_decode.R times the reads in fresh processes.
# The conversion is also timed alone, on the decoded components and on them
# with a tenth of every column marked missing.
#
# R's garbage collector takes a large and varying share of each read (the
# decode makes millions of strings), so the whole-read medians vary from run
# to run by more than the conversion costs; the script prints the collector's
# share. Starting R with a larger heap, R_NSIZE=20000000 R_VSIZE=3000000000,
# takes most of it away.

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: read_vs_fread.R DATA_DIR [rounds]")
data_dir <- normalizePath(args[[1]])
rounds <- if (length(args) >= 2) as.integer(args[[2]]) else 5L

suppressPackageStartupMessages({
  library(vellumkite)
  library(data.table)
})

types <- c(i64_a = "int64", i64_b = "int64", f64_a = "float64", f64_b = "float64",
           f64_c = "float64", str_a = "string", str_b = "string", bool_a = "bool")
recipe <- list(columns = unname(Map(function(name, type) list(name = name, type = type),
                                    names(types), unname(types))),
               delimiter = ",", missing_values = c("NA", ""))
fread_classes <- function(int64) {
  c(rep(int64, 2), rep("numeric", 3), rep("character", 2), "logical")
}

readers <- function(path, compression) {
  list(
    vk_decode = function() {
      result <- vk_decode("delimited-text", path, compression, recipe, FALSE)
      if (!is.null(result$category)) stop(result$message)
      result
    },
    vk_read_delim = function() vk_read_delim(path, types, int64 = "character"),
    fread = function() fread(path, nThread = 1, colClasses = fread_classes("character"),
                             na.strings = c("NA", ""), showProgress = FALSE)
  )
}

# Only the plain file: this fread needs R.utils, which is not installed, to
# read a gzip file.
for (file in "csv_main.csv") {
  path <- file.path(data_dir, file)
  compression <- if (endsWith(file, ".gz")) "gzip" else "none"
  read <- readers(path, compression)
  # The readers give tables of the same shape and column classes. Their
  # values may differ: this fread rounds some decimal texts to a neighbouring
  # double and keeps the doubled quotes of some quoted fields, which are
  # counted and reported.
  ours <- read$vk_read_delim()
  theirs <- as.data.frame(read$fread())
  stopifnot(identical(names(ours), names(theirs)), nrow(ours) == nrow(theirs),
            identical(lapply(ours, class), lapply(theirs, class)))
  differing <- vapply(names(ours), function(column) {
    a <- ours[[column]]
    b <- theirs[[column]]
    sum(a != b, na.rm = TRUE) + sum(xor(is.na(a), is.na(b)))
  }, 0)
  cat(sprintf("\n%s: values that differ from fread's: %s\n", file,
              paste(sprintf("%s %d", names(differing), differing), collapse = ", ")))
  rm(ours, theirs)
  # With int64 = "integer64" the file is refused: it holds -9223372036854775808,
  # which bit64 keeps for NA. fread reads that value as NA.
  refusal <- tryCatch(vk_read_delim(path, types, int64 = "integer64"),
                      vellumkite_decode_error = conditionMessage)
  cat("  int64 = \"integer64\":", refusal, "\n")
  fread64 <- fread(path, nThread = 1, colClasses = fread_classes("integer64"),
                   na.strings = c("NA", ""), showProgress = FALSE)
  row <- as.integer(sub(".* at row ([0-9]+),.*", "\\1", refusal))
  cat(sprintf("  fread with integer64 gives i64_b of class %s, row %d: %s\n",
              class(fread64$i64_b)[1], row, as.character(fread64$i64_b[row])))
  rm(fread64)

  times <- matrix(NA_real_, rounds, length(read), dimnames = list(NULL, names(read)))
  collecting <- times
  for (round in seq_len(rounds)) {
    for (reader in names(read)) {
      gc()
      before <- gc.time()[[3]]
      times[round, reader] <- system.time(x <- read[[reader]]())[["elapsed"]]
      collecting[round, reader] <- gc.time()[[3]] - before
      rm(x)
    }
  }
  medians <- apply(times, 2, median)
  cat(sprintf("\n%s (%.1f MB), median of %d rounds, readers alternating\n", file,
              file.size(path) / 1e6, rounds))
  for (reader in names(medians)) {
    cat(sprintf("  %-14s %7.3f s   %5.2fx fread   (R's garbage collector %5.3f s of it)\n",
                reader, medians[[reader]], medians[[reader]] / medians[["fread"]],
                median(collecting[, reader])))
  }
  cat(sprintf("  vk_read_delim against vk_decode: %+.1f%%\n",
              100 * (medians[["vk_read_delim"]] / medians[["vk_decode"]] - 1)))

  # The conversion alone, vk_as_data_frame() of the decoded components: as
  # decoded (no value missing), and with every tenth value of every column
  # marked missing, so that each column gets its NA.
  components <- read$vk_decode()$value$components
  holed <- components
  holes <- seq(1, length(components[[1]]$valid), by = 10)
  for (i in seq_along(holed)) holed[[i]]$valid[holes] <- FALSE
  convert <- function(parts) {
    median(vapply(seq_len(rounds), function(round) {
      gc()
      system.time(vk_as_data_frame(parts))[["elapsed"]]
    }, 0))
  }
  for (case in list(list("as decoded", components), list("10% missing", holed))) {
    alone <- convert(case[[2]])
    cat(sprintf("  conversion alone, %-11s %.3f s, %.1f%% of vk_decode\n", paste0(case[[1]], ":"),
                alone, 100 * alone / medians[["vk_decode"]]))
  }
  rm(components, holed)
}
