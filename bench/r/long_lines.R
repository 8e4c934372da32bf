# The R face on very long lines, each call in a fresh R process so that its
# peak memory (VmHWM) is its own: the place search in a line of LINE_MB
# megabytes (500 by default) that has a field too many or a quote left open,
# against a successful read of the same file with the line intact; and the
# guess of a single-line file of GUESS_MB megabytes (200) and of a file
# with one data line of half that, against their reads. Rounds (3 by
# default) alternate the calls; medians are printed with their ratios.
#
#   R_LIBS=.rlib Rscript bench/r/long_lines.R [rounds]

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[[1]]) else 3L
line_mb <- as.numeric(Sys.getenv("LINE_MB", "500"))
guess_mb <- as.numeric(Sys.getenv("GUESS_MB", "200"))
dir <- tempfile("long-lines-")
dir.create(dir)
on.exit(unlink(dir, recursive = TRUE))

# A file of a header, 1000 short rows, the long line (`start`, then
# megabytes of y, then `end`) and 1000 more rows.
long_line_file <- function(name, start, end, mb, header = "a,b", rows = 1000) {
  path <- file.path(dir, name)
  out <- file(path, "wb")
  if (!is.null(header)) writeLines(header, out)
  if (rows > 0) writeLines(paste0(seq_len(rows), ",x"), out)
  writeBin(charToRaw(start), out)
  block <- charToRaw(strrep("y", 1e6))
  for (i in seq_len(mb)) writeBin(block, out)
  writeBin(charToRaw(paste0(end, "\n")), out)
  if (rows > 0) writeLines(paste0(seq_len(rows), ",z"), out)
  close(out)
  path
}

files <- list(
  intact = long_line_file("intact.csv", "1,", "", line_mb),
  fields = long_line_file("fields.csv", "1,", ",extra", line_mb),
  quote = long_line_file("quote.csv", "1,\"", "", line_mb),
  single = long_line_file("single.csv", "", "", guess_mb, header = NULL, rows = 0),
  data_line = long_line_file("data-line.csv", "1,", "", guess_mb / 2, rows = 1)
)

# The calls, as R code; each prints nothing and is timed with a gc() after.
calls <- list(
  read = "vk_read_delim(files$intact, c(a = 'int64', b = 'string'))",
  search_fields = "try(vk_read_delim(files$fields, c(a = 'int64', b = 'string')), silent = TRUE)",
  search_quote = "try(vk_read_delim(files$quote, c(a = 'int64', b = 'string')), silent = TRUE)",
  read_single = "vk_read_delim(files$single, stats::setNames('string', name))",
  guess_single = "vk_guess_columns(files$single)",
  read_data_line = "vk_read_delim(files$data_line, c(a = 'int64', b = 'string'))",
  guess_data_line = "vk_guess_columns(files$data_line)"
)

run_call <- function(name) {
  script <- file.path(dir, "call.R")
  writeLines(c(
    "suppressPackageStartupMessages(library(vellumkite))",
    sprintf("files <- %s", paste(deparse(files), collapse = "")),
    # The single line's one field names its column; made before the timing.
    if (name == "read_single") sprintf("name <- strrep('y', %.0f)", guess_mb * 1e6),
    "started <- Sys.time()",
    sprintf("invisible(%s)", calls[[name]]),
    "invisible(gc())",
    "seconds <- as.numeric(Sys.time() - started, units = 'secs')",
    "status <- readLines('/proc/self/status')",
    "peak <- as.numeric(gsub('[^0-9]', '', grep('^VmHWM', status, value = TRUE))) / 1024",
    "cat(seconds, peak)"
  ), script)
  out <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE)
  as.numeric(strsplit(out, " ")[[1]])
}

results <- lapply(names(calls), function(name) matrix(NA, rounds, 2))
names(results) <- names(calls)
for (round in seq_len(rounds)) {
  for (name in names(calls)) results[[name]][round, ] <- run_call(name)
}
median_of <- function(name) apply(results[[name]], 2, stats::median)
show <- function(name, against) {
  m <- median_of(name)
  a <- median_of(against)
  cat(sprintf("%-16s %6.2f s %7.0f MB peak   (%.2fx the time, %.2fx the peak of %s)\n", name,
              m[1], m[2], m[1] / a[1], m[2] / a[2], against))
}
cat(sprintf("medians of %d rounds; a %.0f MB line, a %.0f MB single line\n", rounds, line_mb,
            guess_mb))
show("search_fields", "read")
show("search_quote", "read")
show("guess_single", "read_single")
show("guess_data_line", "read_data_line")
