# Decodes the generated CSV through vk_decode (without and with the digest)
# and reads it, in the same run, with data.table::fread, vroom and readr,
# each told the column types that give the same R types as our components
# (int64 columns as character). Reports the median of five runs, the ratio to
# single-threaded fread, and each reader's peak memory (measured in a fresh R
# process per reader, from the kernel's high-water mark).
#
#   R_LIBS=.rlib Rscript bench/r/decode_vs_peers.R DATA_DIR [runs]
#
# DATA_DIR holds csv_main.csv and csv_main.csv.gz from the benchmark data
# generator (gen_data.R --only=csv).

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: decode_vs_peers.R DATA_DIR [runs]")
data_dir <- normalizePath(args[[1]])
runs <- if (length(args) >= 2) as.integer(args[[2]]) else 5L

# Each reader is an expression that, evaluated in a fresh process with `path`
# set, returns a function doing one read.
vk_reader <- function(hash) bquote({
  recipe <- list(
    columns = list(list(name = "i64_a", type = "int64"), list(name = "i64_b", type = "int64"),
                   list(name = "f64_a", type = "float64"), list(name = "f64_b", type = "float64"),
                   list(name = "f64_c", type = "float64"), list(name = "str_a", type = "string"),
                   list(name = "str_b", type = "string"), list(name = "bool_a", type = "bool")),
    delimiter = ",", missing_values = NULL)
  compression <- if (endsWith(path, ".gz")) "gzip" else "none"
  function() {
    r <- vellumkite::vk_decode("delimited-text", path, compression, recipe, .(hash))
    if (!is.null(r$category)) stop(r$message)
    r
  }
})

readers <- list(
  vk_decode = vk_reader(FALSE),
  vk_decode_hash = vk_reader(TRUE),
  fread = quote({
    classes <- c("character", "character", "numeric", "numeric", "numeric", "character",
                 "character", "logical")
    function() data.table::fread(path, nThread = 1, colClasses = classes, na.strings = NULL,
                                 showProgress = FALSE)
  }),
  fread_integer64 = quote({
    classes <- c("integer64", "integer64", "numeric", "numeric", "numeric", "character",
                 "character", "logical")
    function() data.table::fread(path, nThread = 1, colClasses = classes, na.strings = NULL,
                                 showProgress = FALSE)
  }),
  vroom = quote({
    types <- "ccdddccl"
    function() vroom::vroom(path, delim = ",", col_types = types, altrep = FALSE,
                            num_threads = 1, progress = FALSE, na = character())
  }),
  readr = quote({
    types <- "ccdddccl"
    function() readr::read_csv(path, col_types = types, progress = FALSE, na = character(),
                                lazy = FALSE, num_threads = 1)
  })
)

# One fresh R process per reader and file: the timings of `runs` calls and
# the process's peak resident memory (VmHWM) after them.
measure <- function(reader, path) {
  script <- tempfile(fileext = ".R")
  writeLines(c(
    sprintf("path <- %s", deparse(path)),
    sprintf("runs <- %d", runs),
    paste("make <- function()", paste(deparse(readers[[reader]]), collapse = "\n")),
    "read <- make()",
    "times <- numeric(runs)",
    "for (i in seq_len(runs)) { gc(); times[i] <- system.time(x <- read())[['elapsed']]; rm(x) }",
    "status <- readLines('/proc/self/status')",
    "hwm <- as.numeric(gsub('[^0-9]', '', grep('^VmHWM', status, value = TRUE))) / 1024",
    "cat(times, hwm, '\\n')"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = ":")))
  values <- as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
  list(median = median(values[seq_len(runs)]), peak_mb = values[runs + 1])
}

for (file in c("csv_main.csv", "csv_main.csv.gz")) {
  path <- file.path(data_dir, file)
  cat(sprintf("\n%s (%.1f MB), median of %d runs\n", file, file.size(path) / 1e6, runs))
  results <- lapply(names(readers), measure, path = path)
  names(results) <- names(readers)
  fread_time <- results$fread$median
  for (reader in names(results)) {
    r <- results[[reader]]
    cat(sprintf("  %-16s %7.3f s   %5.2fx fread   peak %6.0f MB\n", reader, r$median,
                r$median / fread_time, r$peak_mb))
  }
  cat(sprintf("  digest adds %.1f%% to vk_decode\n",
              100 * (results$vk_decode_hash$median / results$vk_decode$median - 1)))
}
