# vk_decode against data.table::fread(nThread = 1), vroom and readr (both
# single-threaded, without ALTREP) on the benchmark files: csv_main.csv
# plain, gzip and bzip2, and the short-string csv_small.csv. Every peer is
# told the column types that give the R types of our components (int64 as
# character).
#
#   R_LIBS=.rlib Rscript bench/r/decode_vs_peers.R DATA_DIR [runs] \
#     [--before=LIB] [--png=FILE]
#
# Each run is one read in a fresh Rscript, so that its peak memory (VmHWM
# from /proc/self/status, R's start-up included) is that read's alone; the
# readers alternate within each round, so that a change in the machine's
# load meets them all. Reported per reader: the median time of the runs,
# its ratio to fread, the median peak memory and the median time R's
# garbage collector took (gc.time()). Every run starts with R's string
# table as a fresh R process has it.
#
# --before=LIB adds "vk_before": vk_decode from the vellumkite installed in
# the R library LIB (e.g. an older commit's build), run the same way.
#
# R strings made: the calls of Rf_mkCharLenCE in one more read per reader,
# counted by a perf uprobe on libR (when perf can place one, i.e. as root),
# less those of a process that does everything but the read. They are
# calls, not new strings: a text already in R's string table is found, not
# made again.
#
# --png=FILE draws time and peak memory per reader and file (bench/r/results.png
# is the README's).

args <- commandArgs(trailingOnly = TRUE)
flags <- grep("^--", args, value = TRUE)
positional <- setdiff(args, flags)
if (length(positional) < 1) stop("usage: decode_vs_peers.R DATA_DIR [runs] [--before=LIB] [--png=FILE]")
flag <- function(name) {
  given <- grep(paste0("^--", name, "="), flags, value = TRUE)
  if (length(given) == 0) NULL else sub(paste0("^--", name, "="), "", tail(given, 1))
}
data_dir <- normalizePath(positional[[1]])
runs <- if (length(positional) >= 2) as.integer(positional[[2]]) else 5L
before_lib <- flag("before")
png_file <- flag("png")

files <- c(csv_main = "csv_main.csv", csv_main_gzip = "csv_main.csv.gz",
           csv_main_bzip2 = "csv_main.csv.bz2", csv_small = "csv_small.csv")
missing <- !file.exists(file.path(data_dir, files))
if (any(missing)) stop("missing in ", data_dir, ": ", paste(files[missing], collapse = ", "))

# Column types per file: our logical types, and the peers' spelling of the
# same R types.
types_of <- function(file) {
  if (startsWith(file, "csv_small")) {
    c(id = "int64", letter = "string", pair = "string", word = "string", yes_no = "string",
      code = "string", hex = "string", tag = "string")
  } else {
    c(i64_a = "int64", i64_b = "int64", f64_a = "float64", f64_b = "float64", f64_c = "float64",
      str_a = "string", str_b = "string", bool_a = "bool")
  }
}
peer_letters <- c(int64 = "c", string = "c", float64 = "d", bool = "l")
fread_classes <- c(int64 = "character", string = "character", float64 = "numeric",
                   bool = "logical")

# R source text of a value, on one line.
code <- function(value) paste(deparse(value, width.cutoff = 500L), collapse = " ")

# The body of a child script that defines read(), for a reader and a file.
reader_code <- function(reader, path) {
  types <- types_of(basename(path))
  compression <- if (endsWith(path, ".gz")) "gzip" else if (endsWith(path, ".bz2")) "bzip2" else "none"
  lines <- c(sprintf("path <- %s", code(path)), sprintf("types <- %s", code(types)))
  switch(reader,
    vk_decode = , vk_before = c(lines,
      sprintf("compression <- %s", code(compression)),
      "recipe <- list(columns = unname(Map(function(n, t) list(name = n, type = t), names(types), unname(types))), delimiter = ',', missing_values = NULL)",
      "read <- function() { r <- vellumkite::vk_decode('delimited-text', path, compression, recipe, FALSE); if (!is.null(r$category)) stop(r$message); r }"),
    # Without R.utils fread reads a compressed file through a command: the
    # tool writes the text to a temporary file, which fread then reads.
    fread = c(lines,
      sprintf("classes <- %s", code(unname(fread_classes[types]))),
      sprintf("command <- %s", code(switch(compression, none = "",
                                              gzip = paste("gzip -dc", shQuote(path)),
                                              bzip2 = paste("bzip2 -dc", shQuote(path))))),
      "read <- function() if (nzchar(command)) data.table::fread(cmd = command, nThread = 1, colClasses = classes, na.strings = NULL, showProgress = FALSE) else data.table::fread(path, nThread = 1, colClasses = classes, na.strings = NULL, showProgress = FALSE)"),
    vroom = c(lines,
      sprintf("letters_ <- %s", code(paste(peer_letters[types], collapse = ""))),
      "read <- function() vroom::vroom(path, delim = ',', col_types = letters_, altrep = FALSE, num_threads = 1, progress = FALSE, na = character())"),
    readr = c(lines,
      sprintf("letters_ <- %s", code(paste(peer_letters[types], collapse = ""))),
      "read <- function() readr::read_csv(path, col_types = letters_, progress = FALSE, na = character(), lazy = FALSE, num_threads = 1)"))
}

readers <- c("vk_decode", if (!is.null(before_lib)) "vk_before", "fread", "vroom", "readr")
rscript <- file.path(R.home("bin"), "Rscript")
lib_env <- function(reader) {
  libs <- .libPaths()
  if (reader == "vk_before") libs <- c(normalizePath(before_lib), libs)
  paste0("R_LIBS=", paste(libs, collapse = ":"))
}
# Loads the reader's own package, and only it, before anything is measured:
# every loaded namespace adds to what each collection marks.
preload <- function(reader) {
  package <- c(vk_decode = "vellumkite", vk_before = "vellumkite", fread = "data.table",
               vroom = "vroom", readr = "readr")[[reader]]
  sprintf("suppressPackageStartupMessages(loadNamespace(%s))", code(package))
}

# One read in a fresh process: elapsed seconds, collector seconds, VmHWM MB.
run_once <- function(reader, path) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(reader_code(reader, path), preload(reader),
    "gc(); collected <- gc.time()[[3]]",
    "elapsed <- system.time(x <- read())[['elapsed']]",
    "collected <- gc.time()[[3]] - collected",
    "status <- readLines('/proc/self/status')",
    "hwm <- as.numeric(gsub('[^0-9]', '', grep('^VmHWM', status, value = TRUE))) / 1024",
    "cat('RESULT', elapsed, collected, hwm, '\\n')"), script)
  out <- system2(rscript, c("--vanilla", shQuote(script)), stdout = TRUE, stderr = FALSE,
                 env = lib_env(reader))
  line <- grep("^RESULT", out, value = TRUE)
  if (length(line) != 1) stop(reader, " failed on ", path)
  values <- as.numeric(strsplit(trimws(line), " +")[[1]][-1])
  c(time = values[1], gc = values[2], peak_mb = values[3])
}

# Rf_mkCharLenCE calls of one read, or NA where perf cannot count them.
libr <- file.path(R.home("lib"), "libR.so")
probe <- "vkbench_mkchar"
remove_probe <- function() {
  system2("perf", c("probe", "-q", "-d", paste0("probe_libR:", probe)), stdout = FALSE,
          stderr = FALSE)
}
probe_ready <- nzchar(Sys.which("perf")) && file.exists(libr)
if (probe_ready) {
  remove_probe()
  system2("perf", c("probe", "-q", "-x", shQuote(libr), "-a", paste0(probe, "=Rf_mkCharLenCE")),
          stdout = FALSE, stderr = FALSE)
  listed <- suppressWarnings(system2("perf", c("probe", "-l"), stdout = TRUE, stderr = FALSE))
  probe_ready <- any(grepl(probe, listed, fixed = TRUE))
}
count_calls <- function(reader, path, read) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(reader_code(reader, path), preload(reader), if (read) "x <- read()"), script)
  out <- system2("perf", c("stat", "-x,", "-e", paste0("probe_libR:", probe), rscript, "--vanilla",
                           shQuote(script)), stdout = TRUE, stderr = TRUE, env = lib_env(reader))
  line <- grep(paste0("probe_libR:", probe), out, value = TRUE)
  as.numeric(strsplit(line[1], ",")[[1]][1])
}
strings_made <- function(reader, path) {
  if (!probe_ready) return(NA_real_)
  count_calls(reader, path, TRUE) - count_calls(reader, path, FALSE)
}

results <- list()
for (name in names(files)) {
  path <- file.path(data_dir, files[[name]])
  measured <- array(NA_real_, c(runs, length(readers), 3),
                    list(NULL, readers, c("time", "gc", "peak_mb")))
  for (round in seq_len(runs)) {
    for (reader in readers) measured[round, reader, ] <- run_once(reader, path)
  }
  made <- vapply(readers, function(reader) {
    if (reader %in% c("vk_decode", "vk_before", "fread")) strings_made(reader, path) else NA_real_
  }, 0)
  medians <- apply(measured, c(2, 3), median)
  table <- data.frame(file = name, reader = readers, time = medians[, "time"],
                      ratio = medians[, "time"] / medians["fread", "time"],
                      peak_mb = medians[, "peak_mb"], gc = medians[, "gc"], strings = made,
                      row.names = NULL)
  results[[name]] <- table
  cat(sprintf("\n%s (%.1f MB), median of %d runs, one read per fresh process\n", files[[name]],
              file.size(path) / 1e6, runs))
  cat(sprintf("  %-10s %8s %7s %9s %8s %12s\n", "reader", "time s", "/fread", "peak MB",
              "gc s", "R strings"))
  for (i in seq_len(nrow(table))) {
    row <- table[i, ]
    cat(sprintf("  %-10s %8.3f %6.2fx %9.0f %8.3f %12s\n", row$reader, row$time, row$ratio,
                row$peak_mb, row$gc,
                if (is.na(row$strings)) "-" else format(row$strings, big.mark = ",")))
  }
}
if (probe_ready) remove_probe()

cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
machine <- sprintf("%s, %d cores; %s; %s UTC", cpu, parallel::detectCores(),
                   R.version.string, format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"))
cat("\n", machine, "\n", sep = "")

if (!is.null(png_file)) {
  png(png_file, width = 1400, height = 640, res = 110)
  par(mfrow = c(1, 2), mar = c(5, 4.5, 3, 1), oma = c(2.5, 0, 0, 0))
  colours <- c(vk_decode = "#1b6ca8", vk_before = "#8fb8de", fread = "#d95f02",
               vroom = "#7570b3", readr = "#66a61e")[readers]
  for (measure in c("time", "peak_mb")) {
    heights <- sapply(results, function(t) setNames(t[[measure]], t$reader))
    barplot(heights, beside = TRUE, col = colours, border = NA, las = 1,
            names.arg = names(files), cex.names = 0.85,
            ylab = if (measure == "time") "seconds (median)" else "peak resident MB (median)",
            main = if (measure == "time") "Time of one read" else "Peak memory of the reading process")
    if (measure == "time") legend("topleft", legend = readers, fill = colours, border = NA, bty = "n")
  }
  mtext(machine, side = 1, outer = TRUE, line = 1, cex = 0.8)
  invisible(dev.off())
  cat("wrote", png_file, "\n")
}
