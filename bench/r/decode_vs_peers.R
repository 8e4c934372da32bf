# Every decoder against its peers, and the vk_read_* functions against the
# vk_decode they wrap, on the benchmark files:
#
#   csv_main, csv_main.gz, csv_main.bz2, csv_small
#       vk_decode against data.table::fread(nThread = 1), vroom and readr
#       (both single-threaded, without ALTREP), every peer told the column
#       types that give the R types of our components (int64 as character)
#   csv_main, defaults
#       vk_read_delim() as users call it (missing values "NA" and "", int64
#       as doubles; i64_b, beyond 2^53, declared a string), vk_decode of the
#       same recipe and fread reading the same R types
#   csv_main.gz, int64 as character
#       vk_read_delim(int64 = "character") and vk_decode of the same recipe
#   libsvm
#       vk_read_libsvm(), vk_decode (Matrix loaded beforehand by both) and
#       scikit-learn's load_svmlight_file (bench/python/load_svmlight.py)
#   hif
#       vk_read_hif(), vk_decode of the same recipe, and jsonlite::fromJSON
#       with and without simplification
#   numeric
#       csv_numeric, the everyday table: vk_read_delim() with the columns
#       vk_guess_columns() proposes, vk_decode of the recipe of the library's
#       types they stand for (dates and R's TRUE/FALSE as strings), and
#       fread(nThread = 1) as it reads the file by itself
#   defaults_touch, small_touch
#       a read and then a touch of every value (sum(nchar()) of every string
#       column, table() of a code column, sum() of every number column):
#       what lazy columns cost once everything is used, against fread and
#       the same touch
#   digest
#       vk_digest() of a frame vk_read_delim() read (with the defaults),
#       against that read itself
#
#   R_LIBS=.rlib Rscript bench/r/decode_vs_peers.R DATA_DIR [runs] \
#     [--before=LIB] [--png=FILE] [--save=FILE.rds] [--cpus=6,7] [--cases=hif,libsvm]
#
# Each run is one read in a fresh process, the readers alternating within
# each round so that a change in the machine's load meets them all. A read
# is timed with a gc() right after it (gc.collect() in Python): what it
# leaves for the collector is counted. Reported per reader: the median time
# of the runs and their range, its ratio to the case's peer and to
# vk_decode, the median peak of resident memory during the read (Linux
# resets the peak just before the call) and that peak less what the process
# held before it, R's full collections during the timing and the time R's
# collector took (gc.time()).
#
# --cpus spreads the cases over those cores, one case at a time on each, and
# pins every read of a case to its core. --cases runs only the cases named.
#
# --before=LIB adds "vk_before": vk_decode from the vellumkite installed in
# the R library LIB (e.g. an older commit's build), in the four peer cases.
#
# R strings made (peer cases): the calls of Rf_mkCharLenCE in one more read
# per reader, counted by a perf uprobe on libR (when perf can place one, i.e.
# as root), less those of a process that does everything but the read. They
# are calls, not new strings: a text already in R's string table is found,
# not made again.
#
# --png=FILE draws the time of every reader per case (bench/r/results.png is
# the README's; bench/r/draw_results.R), --save=FILE keeps the figures, from
# which draw_results.R can draw the chart again.

args <- commandArgs(trailingOnly = TRUE)
flags <- grep("^--", args, value = TRUE)
positional <- setdiff(args, flags)
usage <- paste("usage: decode_vs_peers.R DATA_DIR [runs] [--before=LIB] [--png=FILE]",
               "[--save=FILE.rds] [--cpus=N,M] [--cases=NAME,...]")
if (length(positional) < 1) stop(usage)
flag <- function(name) {
  given <- grep(paste0("^--", name, "="), flags, value = TRUE)
  if (length(given) == 0) NULL else sub(paste0("^--", name, "="), "", tail(given, 1))
}
data_dir <- normalizePath(positional[[1]])
runs <- if (length(positional) >= 2) as.integer(positional[[2]]) else 5L
before_lib <- flag("before")
png_file <- flag("png")
cpus <- if (is.null(flag("cpus"))) character() else strsplit(flag("cpus"), ",")[[1]]
script_dir <- dirname(normalizePath(sub("^--file=", "", grep("^--file=", commandArgs(),
                                                              value = TRUE))))

# R source text of a value, on one line.
code <- function(value) paste(deparse(value, width.cutoff = 500L), collapse = " ")

main_types <- c(i64_a = "int64", i64_b = "int64", f64_a = "float64", f64_b = "float64",
                f64_c = "float64", str_a = "string", str_b = "string", bool_a = "bool")
small_types <- c(id = "int64", letter = "string", pair = "string", word = "string",
                 yes_no = "string", code = "string", hex = "string", tag = "string")
# int64 = "double" refuses i64_b's values beyond 2^53.
double_types <- replace(main_types, "i64_b", "string")
peer_letters <- c(int64 = "c", string = "c", float64 = "d", bool = "l")
fread_classes <- c(int64 = "character", string = "character", float64 = "numeric",
                   bool = "logical")
# fread's spelling of vk_read_delim's default R types for double_types.
double_classes <- replace(setNames(fread_classes[double_types], names(double_types)), "i64_a",
                          "numeric")
feature_count <- 100000
hif_recipe <- list(
  directed = FALSE, node_id = "int64", edge_id = "int64",
  nodes = list(attributes = list(list(name = "name", type = "string")), weight = TRUE),
  hyperedges = list(attributes = list(list(name = "name", type = "string")), weight = TRUE),
  incidences = list(attributes = list(), weight = TRUE))

compression_of <- function(file) {
  if (endsWith(file, ".gz")) "gzip" else if (endsWith(file, ".bz2")) "bzip2" else "none"
}
delimited_recipe <- function(types, missing_values) {
  list(columns = unname(Map(function(n, t) list(name = n, type = t), names(types),
                            unname(types))),
       delimiter = ",", missing_values = missing_values)
}
# Child code that defines read() as a vk_decode of `decoder` with `recipe`.
decode_code <- function(decoder, file, recipe) {
  c(sprintf("recipe <- %s", code(recipe)),
    sprintf("read <- function() { r <- vellumkite::vk_decode(%s, path, %s, recipe, FALSE); if (!is.null(r$category)) stop(r$message); r }",
            code(decoder), code(compression_of(file))))
}
fread_code <- function(file, classes, na_strings) {
  command <- switch(compression_of(file), none = "",
                    gzip = paste("gzip -dc", shQuote(file.path(data_dir, file))),
                    bzip2 = paste("bzip2 -dc", shQuote(file.path(data_dir, file))))
  # Without R.utils fread reads a compressed file through a command: the
  # tool writes the text to a temporary file, which fread then reads.
  sprintf("read <- function() { arguments <- list(nThread = 1, colClasses = %s, na.strings = %s, showProgress = FALSE); if (nzchar(%s)) arguments$cmd <- %s else arguments$input <- path; do.call(data.table::fread, arguments) }",
          code(unname(classes)), code(na_strings), code(command), code(command))
}

# A case: its file, the reader its times are compared with, and per reader
# the child code that defines read() and the packages loaded beforehand
# (only those: every loaded namespace adds to what each collection marks).
reader <- function(read, packages) list(read = read, packages = packages)
peer_case <- function(file, types) {
  letters_ <- paste(peer_letters[types], collapse = "")
  readers <- list(
    vk_decode = reader(decode_code("delimited-text", file, delimited_recipe(types, NULL)),
                       "vellumkite"),
    vk_before = reader(decode_code("delimited-text", file, delimited_recipe(types, NULL)),
                       "vellumkite"),
    fread = reader(fread_code(file, fread_classes[types], NULL), "data.table"),
    vroom = reader(sprintf("read <- function() vroom::vroom(path, delim = ',', col_types = %s, altrep = FALSE, num_threads = 1, progress = FALSE, na = character())",
                           code(letters_)), "vroom"),
    readr = reader(sprintf("read <- function() readr::read_csv(path, col_types = %s, progress = FALSE, na = character(), lazy = FALSE, num_threads = 1)",
                           code(letters_)), "readr"))
  if (is.null(before_lib)) readers$vk_before <- NULL
  list(file = file, peer = "fread", readers = readers, count_strings = TRUE)
}
cases <- list(
  csv_main = peer_case("csv_main.csv", main_types),
  csv_main.gz = peer_case("csv_main.csv.gz", main_types),
  csv_main.bz2 = peer_case("csv_main.csv.bz2", main_types),
  csv_small = peer_case("csv_small.csv", small_types),
  defaults = list(file = "csv_main.csv", peer = "fread", readers = list(
    vk_read_delim = reader(sprintf("read <- function() vellumkite::vk_read_delim(path, %s)",
                                   code(double_types)), "vellumkite"),
    vk_decode = reader(decode_code("delimited-text", "csv_main.csv",
                                   delimited_recipe(double_types, c("NA", ""))), "vellumkite"),
    fread = reader(fread_code("csv_main.csv", double_classes, c("NA", "")), "data.table"))),
  character.gz = list(file = "csv_main.csv.gz", peer = "vk_decode", readers = list(
    vk_read_delim = reader(sprintf("read <- function() vellumkite::vk_read_delim(path, %s, int64 = 'character')",
                                   code(main_types)), "vellumkite"),
    vk_decode = reader(decode_code("delimited-text", "csv_main.csv.gz",
                                   delimited_recipe(main_types, c("NA", ""))), "vellumkite"))),
  libsvm = list(file = "libsvm.svm", peer = "sklearn", readers = list(
    vk_read_libsvm = reader(sprintf("read <- function() vellumkite::vk_read_libsvm(path, %s)",
                                    code(feature_count)), c("vellumkite", "Matrix")),
    vk_decode = reader(decode_code("libsvm", "libsvm.svm",
                                   list(label_type = "float64", feature_count = feature_count,
                                        target_name = "y")), c("vellumkite", "Matrix")),
    sklearn = reader(NULL, character()))),
  hif = list(file = "hif_main.json", peer = "jsonlite", readers = list(
    vk_read_hif = reader("read <- function() vellumkite::vk_read_hif(path, node_id = 'int64', edge_id = 'int64', node_attributes = c(name = 'string'), edge_attributes = c(name = 'string'), node_weight = TRUE, edge_weight = TRUE, incidence_weight = TRUE)",
                         "vellumkite"),
    vk_decode = reader(decode_code("hif", "hif_main.json", hif_recipe), "vellumkite"),
    jsonlite = reader("read <- function() jsonlite::fromJSON(path)", "jsonlite"),
    jsonlite_list = reader("read <- function() jsonlite::fromJSON(path, simplifyVector = FALSE)",
                           "jsonlite"))))
# The touch of every value of a frame read from csv_main or csv_small.
touch_code <- function(strings, code_column, numbers) {
  sprintf("touch <- function(x) { for (j in %s) sum(nchar(x[[j]])); table(x[[%s]]); for (j in %s) sum(x[[j]], na.rm = TRUE); x }",
          code(strings), code(code_column), code(numbers))
}
small_classes <- setNames(fread_classes[small_types], names(small_types))
cases <- c(cases, list(
  defaults_touch = list(file = "csv_main.csv", peer = "fread", readers = list(
    vk_read_delim = reader(c(touch_code(c("i64_b", "str_a", "str_b"), "str_b",
                                        c("i64_a", "f64_a", "f64_b", "f64_c", "bool_a")),
                             sprintf("read <- function() touch(vellumkite::vk_read_delim(path, %s))",
                                     code(double_types))), "vellumkite"),
    fread = reader(c(touch_code(c("i64_b", "str_a", "str_b"), "str_b",
                                c("i64_a", "f64_a", "f64_b", "f64_c", "bool_a")),
                     sub("^read <- function\\(\\) \\{", "read <- function() touch({",
                         sub("\\}$", "})", fread_code("csv_main.csv", double_classes, c("NA", ""))))),
                   "data.table"))),
  small_touch = list(file = "csv_small.csv", peer = "fread", readers = list(
    vk_read_delim = reader(c(touch_code(names(small_types)[-1], "letter", character()),
                             sprintf("read <- function() touch(vellumkite::vk_read_delim(path, %s, int64 = 'character', missing_values = NULL))",
                                     code(small_types))), "vellumkite"),
    fread = reader(c(touch_code(names(small_types)[-1], "letter", character()),
                     sub("^read <- function\\(\\) \\{", "read <- function() touch({",
                         sub("\\}$", "})", fread_code("csv_small.csv", small_classes, NULL)))),
                   "data.table"))),
  digest = list(file = "csv_main.csv", peer = "vk_read_delim", readers = list(
    vk_read_delim = reader(sprintf("read <- function() vellumkite::vk_read_delim(path, %s)",
                                   code(double_types)), "vellumkite"),
    vk_digest = reader(c(sprintf("frame <- vellumkite::vk_read_delim(path, %s)",
                                 code(double_types)),
                         "read <- function() vellumkite::vk_digest(frame)"), "vellumkite")))))
if (is.null(flag("cases")) || grepl("numeric", flag("cases"))) {
  numeric_path <- file.path(data_dir, "csv_numeric.csv")
  numeric_columns <- vellumkite::vk_guess_columns(numeric_path)
  numeric_types <- unclass(numeric_columns)
  attributes(numeric_types) <- NULL
  names(numeric_types) <- names(numeric_columns)
  library_types <- ifelse(numeric_types %in% c("date", "datetime"), "string", numeric_types)
  if (!identical(attr(numeric_columns, "bool_values"), c("true", "false"))) {
    library_types[library_types == "bool"] <- "string"
  }
  cases$numeric <- list(file = "csv_numeric.csv", peer = "fread", readers = list(
    vk_read_delim = reader(c(sprintf("columns <- %s", code(numeric_columns)),
                             "read <- function() vellumkite::vk_read_delim(path, columns)"),
                           "vellumkite"),
    vk_decode = reader(decode_code("delimited-text", "csv_numeric.csv",
                                   delimited_recipe(setNames(library_types, names(numeric_types)),
                                                    c("NA", ""))), "vellumkite"),
    fread = reader("read <- function() data.table::fread(path, nThread = 1, showProgress = FALSE)",
                   "data.table")))
}
if (!is.null(flag("cases"))) cases <- cases[strsplit(flag("cases"), ",")[[1]]]
if (anyNA(names(cases))) stop("unknown case in --cases")
missing <- unique(Filter(function(f) !file.exists(file.path(data_dir, f)),
                         vapply(cases, `[[`, "", "file")))
if (length(missing) > 0) stop("missing in ", data_dir, ": ", paste(missing, collapse = ", "))

rscript <- file.path(R.home("bin"), "Rscript")
python <- if (file.exists("/usr/bin/python3")) "/usr/bin/python3" else Sys.which("python3")
lib_env <- function(name) {
  libs <- .libPaths()
  if (name == "vk_before") libs <- c(normalizePath(before_lib), libs)
  paste0("R_LIBS=", paste(libs, collapse = ":"))
}

# What a child does before it measures: define read() and load packages.
child_setup <- function(case, name) {
  part <- case$readers[[name]]
  c(sprintf("path <- %s", code(file.path(data_dir, case$file))), part$read,
    sprintf("suppressPackageStartupMessages(for (p in %s) loadNamespace(p))", code(part$packages)))
}
# The child script of one read: it prints "RESULT seconds full_collections
# peak_mb added_mb gc_seconds".
child_script <- function(case, name) {
  c(child_setup(case, name),
    "status_mb <- function(field) as.numeric(gsub('[^0-9]', '', grep(paste0('^', field, ':'), readLines('/proc/self/status'), value = TRUE))) / 1024",
    "log <- tempfile(); sink_to <- file(log, open = 'wt')",
    "gc(); before <- status_mb('VmRSS')",
    "try(cat('5', file = '/proc/self/clear_refs'), silent = TRUE)",
    "collected <- gc.time()[[3]]",
    "gcinfo(TRUE); sink(sink_to, type = 'message')",
    "elapsed <- system.time({ x <- read(); gc() })[['elapsed']]",
    "sink(type = 'message'); gcinfo(FALSE); close(sink_to)",
    "collected <- gc.time()[[3]] - collected",
    "full <- sum(grepl('level 2', readLines(log)))",
    "peak <- status_mb('VmHWM')",
    "cat('RESULT', elapsed, full, peak, peak - before, collected, '\\n')")
}

# One read in a fresh process, pinned to `cpu` when given.
run_once <- function(case, name, cpu) {
  if (name == "sklearn") {
    command <- c(python, file.path(script_dir, "..", "python", "load_svmlight.py"),
                 file.path(data_dir, case$file), format(feature_count, scientific = FALSE))
    env <- character()
  } else {
    script <- tempfile(fileext = ".R")
    on.exit(unlink(script))
    writeLines(child_script(case, name), script)
    command <- c(rscript, "--vanilla", script)
    env <- lib_env(name)
  }
  if (length(cpu) == 1) command <- c("taskset", "-c", cpu, command)
  out <- suppressWarnings(system2(command[1], command[-1], stdout = TRUE, stderr = FALSE,
                                  env = env))
  line <- grep("^RESULT", out, value = TRUE)
  if (length(line) != 1) stop(name, " failed on ", case$file)
  values <- suppressWarnings(as.numeric(strsplit(trimws(line), " +")[[1]][-1]))
  c(time = values[1], full_gcs = values[2], peak_mb = values[3], added_mb = values[4],
    gc = if (length(values) >= 5) values[5] else NA_real_)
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
count_calls <- function(case, name, read) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c(child_setup(case, name), if (read) "x <- read()"), script)
  out <- system2("perf", c("stat", "-x,", "-e", paste0("probe_libR:", probe), rscript, "--vanilla",
                           shQuote(script)), stdout = TRUE, stderr = TRUE, env = lib_env(name))
  line <- grep(paste0("probe_libR:", probe), out, value = TRUE)
  as.numeric(strsplit(line[1], ",")[[1]][1])
}
strings_made <- function(case, name) {
  if (!probe_ready || !isTRUE(case$count_strings) || name %in% c("vroom", "readr")) {
    return(NA_real_)
  }
  count_calls(case, name, TRUE) - count_calls(case, name, FALSE)
}

measure_case <- function(case, cpu) {
  readers <- names(case$readers)
  measured <- array(NA_real_, c(runs, length(readers), 5),
                    list(NULL, readers, c("time", "full_gcs", "peak_mb", "added_mb", "gc")))
  for (round in seq_len(runs)) {
    for (name in readers) measured[round, name, ] <- run_once(case, name, cpu)
  }
  medians <- apply(measured, c(2, 3), median)
  relative <- function(to) if (to %in% readers) medians[, "time"] / medians[to, "time"] else NA
  peer <- if (case$peer == "vk_decode") NA else relative(case$peer)
  data.frame(reader = readers, time = medians[, "time"],
             fastest = apply(measured[, , "time", drop = FALSE], 2, min),
             slowest = apply(measured[, , "time", drop = FALSE], 2, max),
             per_peer = peer, per_decode = relative("vk_decode"),
             peak_mb = medians[, "peak_mb"], added_mb = medians[, "added_mb"],
             full_gcs = medians[, "full_gcs"], gc = medians[, "gc"],
             strings = vapply(readers, function(name) strings_made(case, name), 0),
             row.names = NULL)
}

# The cases, one core each at a time when --cpus is given.
if (length(cpus) > 0) {
  slots <- rep_len(cpus, length(cases))
  results <- parallel::mclapply(seq_along(cases), function(i) {
    measure_case(cases[[i]], slots[[i]])
  }, mc.cores = length(cpus), mc.preschedule = FALSE)
} else {
  results <- lapply(cases, measure_case, cpu = character())
}
names(results) <- names(cases)
failed <- vapply(results, inherits, NA, "try-error")
if (any(failed)) stop(paste(unlist(results[failed]), collapse = "\n"))
if (probe_ready) remove_probe()

number <- function(x, format) ifelse(is.na(x), "-", sprintf(format, x))
for (name in names(cases)) {
  case <- cases[[name]]
  table <- results[[name]]
  cat(sprintf("\n%s: %s (%.1f MB), median of %d runs, one read per fresh process\n", name,
              case$file, file.size(file.path(data_dir, case$file)) / 1e6, runs))
  peer <- if (case$peer == "vk_decode") "/peer" else paste0("/", case$peer)
  cat(sprintf("  %-15s %7s %15s %9s %10s %8s %8s %4s %6s %11s\n", "reader", "time s", "range",
              peer, "/vk_decode", "peak MB", "added", "fgc", "gc s", "R strings"))
  for (i in seq_len(nrow(table))) {
    row <- table[i, ]
    cat(sprintf("  %-15s %7.3f %15s %9s %10s %8.0f %8.0f %4s %6s %11s\n", row$reader, row$time,
                sprintf("%.3f-%.3f", row$fastest, row$slowest), number(row$per_peer, "%.2fx"),
                number(row$per_decode, "%.2fx"), row$peak_mb, row$added_mb,
                number(row$full_gcs, "%.0f"), number(row$gc, "%.2f"),
                if (is.na(row$strings)) "-" else format(row$strings, big.mark = ",")))
  }
}

cpu <- sub(".*: ", "", grep("^model name", readLines("/proc/cpuinfo"), value = TRUE)[1])
machine <- sprintf("%s, %d cores; %s; %s UTC", cpu, parallel::detectCores(),
                   R.version.string, format(Sys.time(), "%Y-%m-%d %H:%M", tz = "UTC"))
cat("\n", machine, "\n", sep = "")

files <- vapply(cases, `[[`, "", "file")
if (!is.null(flag("save"))) {
  saveRDS(list(results = results, files = files, machine = machine), flag("save"))
}
if (!is.null(png_file)) {
  source(file.path(script_dir, "draw_results.R"))
  draw_results(results, files, machine, png_file)
  cat("wrote", png_file, "\n")
}
