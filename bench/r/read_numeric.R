# vk_read_delim() of csv_numeric as a user reads it, its columns guessed
# (vk_guess_columns() inside the timing), against data.table::fread(nThread
# = 1) reading the file by itself, and against the same read from another
# build of the package:
#
#   R_LIBS=.rlib Rscript bench/r/read_numeric.R DATA_DIR [runs] [--before=LIB] [--cpu=N]
#
# Each run is one read in a fresh process, the readers alternating within
# each round, the reader that starts a round turning with the rounds. A
# read is timed with a gc() right after it, inside the timing, so what it
# leaves to the collector counts. Reported per reader: the median time of
# the runs and their range, the ratio to fread's median, R's collections
# during the timing (all, and full ones) and the time they took, and, from
# one more run under Rprofmem(), the R vectors of more than 128 bytes
# allocated (count and megabytes) and the pages of small ones.
#
# --before=LIB adds "vk_before": the same read with the vellumkite installed
# in the R library LIB (e.g. an earlier commit's build). --cpu pins every
# read to that core.

args <- commandArgs(trailingOnly = TRUE)
flags <- grep("^--", args, value = TRUE)
positional <- setdiff(args, flags)
if (length(positional) < 1) {
  stop("usage: read_numeric.R DATA_DIR [runs] [--before=LIB] [--cpu=N]")
}
flag <- function(name) {
  given <- grep(paste0("^--", name, "="), flags, value = TRUE)
  if (length(given) == 0) NULL else sub(paste0("^--", name, "="), "", tail(given, 1))
}
path <- file.path(normalizePath(positional[[1]]), "csv_numeric.csv")
if (!file.exists(path)) stop("missing: ", path)
runs <- if (length(positional) >= 2) as.integer(positional[[2]]) else 5L
before_lib <- flag("before")
cpu <- flag("cpu")

vk_read <- list(packages = "vellumkite",
                read = paste0("function() vellumkite::vk_read_delim(path, ",
                              "vellumkite::vk_guess_columns(path))"))
readers <- list(
  fread = list(packages = "data.table",
               read = "function() data.table::fread(path, nThread = 1, showProgress = FALSE)"),
  vk_read_delim = vk_read,
  vk_before = c(vk_read, list(lib = before_lib)))
if (is.null(before_lib)) readers$vk_before <- NULL

# The child: it prints "RESULT seconds collections full_collections
# gc_seconds large_vectors large_mb small_pages"; the allocation counts are
# NA unless `profile`.
child_script <- function(reader, profile) {
  c(sprintf("path <- %s", deparse(path)),
    sprintf("read <- %s", reader$read),
    sprintf("suppressPackageStartupMessages(for (p in %s) loadNamespace(p))",
            paste(deparse(reader$packages), collapse = "")),
    "log <- tempfile(); sink_to <- file(log, open = 'wt')",
    "gc(); collected <- gc.time()[[3]]",
    if (profile) "memory <- tempfile(); Rprofmem(memory, threshold = 0)",
    "gcinfo(TRUE); sink(sink_to, type = 'message')",
    "elapsed <- system.time({ x <- read(); gc() })[['elapsed']]",
    "sink(type = 'message'); gcinfo(FALSE); close(sink_to)",
    if (profile) "Rprofmem(NULL)",
    "collected <- gc.time()[[3]] - collected",
    "lines <- readLines(log)",
    # The gc() inside the timing is a full collection of its own.
    "all <- sum(grepl('^Garbage collection', lines)) + 1",
    "full <- sum(grepl('level 2', lines)) + 1",
    if (profile) c(
      "records <- unlist(strsplit(readLines(memory), '(?<=:)(?=new page|[0-9])', perl = TRUE))",
      "large <- as.numeric(sub(' ?:.*', '', grep('^[0-9]+ ?:', records, value = TRUE)))",
      "counts <- c(length(large), sum(large) / 1e6, sum(grepl('^new page', records)))")
    else "counts <- c(NA, NA, NA)",
    "cat('RESULT', elapsed, all, full, collected, counts, '\\n')")
}

run_once <- function(name, profile = FALSE) {
  reader <- readers[[name]]
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(child_script(reader, profile), script)
  command <- c(file.path(R.home("bin"), "Rscript"), "--vanilla", script)
  if (!is.null(cpu)) command <- c("taskset", "-c", cpu, command)
  libs <- c(if (!is.null(reader$lib)) normalizePath(reader$lib), .libPaths())
  out <- system2(command[1], command[-1], stdout = TRUE, stderr = FALSE,
                 env = paste0("R_LIBS=", paste(libs, collapse = ":")))
  line <- grep("^RESULT", out, value = TRUE)
  if (length(line) != 1) stop(name, " failed")
  values <- suppressWarnings(as.numeric(strsplit(trimws(line), " +")[[1]][-1]))
  stats::setNames(values, c("time", "collections", "full", "gc", "large", "large_mb", "pages"))
}

names_ <- names(readers)
measured <- array(NA_real_, c(runs, length(names_), 7),
                  list(NULL, names_, c("time", "collections", "full", "gc", "large", "large_mb",
                                       "pages")))
for (round in seq_len(runs)) {
  order <- names_[(seq_along(names_) + round - 2) %% length(names_) + 1]
  for (name in order) measured[round, name, ] <- run_once(name)
}
allocated <- t(vapply(names_, function(name) run_once(name, profile = TRUE)[5:7], numeric(3)))
medians <- apply(measured, c(2, 3), median)

cat(sprintf("\ncsv_numeric.csv (%.1f MB), median of %d runs, one read per fresh process%s\n",
            file.size(path) / 1e6, runs, if (is.null(cpu)) "" else paste(", core", cpu)))
cat(sprintf("  %-14s %7s %13s %7s %5s %5s %6s %13s %9s %6s\n", "reader", "time s", "range",
            "/fread", "gcs", "full", "gc s", "large vectors", "large MB", "pages"))
for (name in names_) {
  times <- measured[, name, "time"]
  cat(sprintf("  %-14s %7.3f %13s %6.2fx %5.0f %5.0f %6.3f %13.0f %9.1f %6.0f\n", name,
              medians[name, "time"], sprintf("%.3f-%.3f", min(times), max(times)),
              medians[name, "time"] / medians["fread", "time"], medians[name, "collections"],
              medians[name, "full"], medians[name, "gc"], allocated[name, 1], allocated[name, 2],
              allocated[name, 3]))
}
cat(sprintf("\n%s; %s UTC\n", R.version.string, format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC")))
