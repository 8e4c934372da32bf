# What the vk_read_* functions add to vk_decode() of the same recipe, each
# called as users call it: vk_read_delim() with its defaults (missing values
# "NA" and "", int64 as doubles) on csv_main.csv, with int64 = "character" on
# csv_main.csv.gz, and vk_read_libsvm() on libsvm.svm (written by the data
# generator on first use). Every read runs in a fresh R process, pinned to
# one core, the readers alternating within each round; a read is timed with a
# gc() right after it, so that what it leaves for the collector is counted. Reports the medians
# of the rounds (five by default): time, full collections, and the peak of
# resident memory above what the process held before the call.
#
#   R_LIBS=.rlib Rscript bench/r/read_vs_decode.R DATA_DIR [rounds] [--cpu=N]
#
# DATA_DIR holds csv_main.csv and csv_main.csv.gz from the benchmark data
# generator (bench/data/gen_bench_data.R --only=csv). csv_main's i64_b holds
# values beyond 2^53, which int64 = "double" refuses, so the defaults case
# declares it a string column, for both readers.

args <- commandArgs(trailingOnly = TRUE)

int64_types <- c(i64_a = "int64", i64_b = "int64", f64_a = "float64", f64_b = "float64",
                 f64_c = "float64", str_a = "string", str_b = "string", bool_a = "bool")
double_types <- replace(int64_types, "i64_b", "string")
recipe_of <- function(types) {
  list(columns = unname(Map(function(name, type) list(name = name, type = type),
                            names(types), unname(types))),
       delimiter = ",", missing_values = c("NA", ""))
}
feature_count <- 100000

cases <- list(
  defaults = list(
    file = "csv_main.csv",
    vk_decode = function(path) vk_decode("delimited-text", path, "none",
                                         recipe_of(double_types), FALSE),
    vk_read = function(path) vk_read_delim(path, double_types)),
  character = list(
    file = "csv_main.csv.gz",
    vk_decode = function(path) vk_decode("delimited-text", path, "gzip",
                                         recipe_of(int64_types), FALSE),
    vk_read = function(path) vk_read_delim(path, int64_types, int64 = "character")),
  libsvm = list(
    file = "libsvm.svm",
    vk_decode = function(path) {
      vk_decode("libsvm", path, "none", list(label_type = "float64",
                                             feature_count = feature_count,
                                             target_name = "y"), FALSE)
    },
    vk_read = function(path) vk_read_libsvm(path, feature_count)))

# Peak resident memory since the last reset, in MB: Linux resets the peak
# when 5 is written to clear_refs.
memory_mb <- function(field) {
  status <- readLines("/proc/self/status")
  line <- grep(paste0("^", field, ":"), status, value = TRUE)
  as.numeric(gsub("[^0-9]", "", line)) / 1024
}

# One read in this process: prints seconds, full collections and peak MB.
if (length(args) >= 1 && args[[1]] == "--child") {
  case <- cases[[args[[2]]]]
  reader <- case[[args[[3]]]]
  path <- file.path(args[[4]], case$file)
  suppressPackageStartupMessages({
    library(vellumkite)
    if (args[[2]] == "libsvm") library(Matrix)
  })
  log <- tempfile()
  sink_to <- file(log, open = "wt")
  gc()
  before <- memory_mb("VmRSS")
  try(cat("5", file = "/proc/self/clear_refs"), silent = TRUE)
  gcinfo(TRUE)
  sink(sink_to, type = "message")
  elapsed <- system.time({
    x <- reader(path)
    gc()
  })[["elapsed"]]
  sink(type = "message")
  gcinfo(FALSE)
  close(sink_to)
  if (is.list(x) && !is.null(x$category)) stop(x$message)
  full <- sum(grepl("level 2", readLines(log)))
  cat(elapsed, full, memory_mb("VmHWM") - before, "\n")
  quit(save = "no")
}

if (length(args) < 1) stop("usage: read_vs_decode.R DATA_DIR [rounds] [--cpu=N]")
data_dir <- normalizePath(args[[1]])
positional <- args[!startsWith(args, "--")]
rounds <- if (length(positional) >= 2) as.integer(positional[[2]]) else 5L
cpu <- sub("^--cpu=", "", grep("^--cpu=", args, value = TRUE))
script <- sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE))

# libsvm.svm is written by the benchmark data generator on first use.
svm <- file.path(data_dir, "libsvm.svm")
generator <- file.path(dirname(script), "..", "data", "gen_bench_data.R")
if (!file.exists(svm)) {
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(generator),
                                                 shQuote(data_dir), "--only=libsvm"))
}

rscript <- file.path(R.home("bin"), "Rscript")
run_one <- function(case, reader) {
  command <- c(rscript, "--vanilla", script, "--child", case, reader, data_dir)
  if (length(cpu) == 1) command <- c("taskset", "-c", cpu, command)
  out <- system2(command[1], command[-1], stdout = TRUE)
  as.numeric(strsplit(trimws(tail(out, 1)), " +")[[1]])
}

for (case in names(cases)) {
  readers <- c("vk_decode", "vk_read")
  figures <- array(NA_real_, c(rounds, 2, 3),
                   dimnames = list(NULL, readers, c("seconds", "full_gcs", "peak_mb")))
  for (round in seq_len(rounds)) {
    for (reader in readers) figures[round, reader, ] <- run_one(case, reader)
  }
  medians <- apply(figures, c(2, 3), median)
  cat(sprintf("\n%s (%s), median of %d fresh processes each%s\n", case, cases[[case]]$file,
              rounds, if (length(cpu) == 1) paste(", on core", cpu) else ""))
  for (reader in readers) {
    cat(sprintf("  %-10s %7.3f s  %2.0f full collections  peak %7.1f MB\n", reader,
                medians[reader, "seconds"], medians[reader, "full_gcs"],
                medians[reader, "peak_mb"]))
  }
  cat(sprintf("  vk_read / vk_decode: time %.3fx, peak memory %.3fx\n",
              medians["vk_read", "seconds"] / medians["vk_decode", "seconds"],
              medians["vk_read", "peak_mb"] / medians["vk_decode", "peak_mb"]))
}
