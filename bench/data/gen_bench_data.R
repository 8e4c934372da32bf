#!/usr/bin/env Rscript
# Writes the benchmarks' data sets, the same bytes on every run with the same
# R and gzip/bzip2:
#
#   csv_main.csv (.gz, .bz2)  1e6 rows x 8 columns: two int64 (values beyond
#                             2^31 and 2^53 among them), three float64 written
#                             in fixed, exponent and short forms, two strings
#                             (quoted fields with commas and doubled quotes,
#                             some UTF-8), one bool
#
#   csv_small.csv (.gz)       2e6 rows x 8 columns of short values, the case
#                             where making R strings dominates: one int64
#                             beyond 2^32 and seven strings of 1 to 6 bytes
#                             (26, 676, ~200k, 2, 250, ~1e6 and 1000 distinct
#                             values; the last with quoted commas and doubled
#                             quotes)
#
#   csv_numeric.csv           1e6 rows x 9 columns as R's writers write a
#                             measurement table: an id, a code of 5000 values,
#                             ISO dates, four doubles (1% NA in one), counts
#                             (1% NA), R's TRUE/FALSE, a grade of 5 letters
#
#   hif_main.json             an undirected HIF hypergraph of 2e5 nodes, 5e4
#                             hyperedges and 1e6 distinct weighted incidences
#                             (sorted by hyperedge, then node), one element a
#                             line, spaced as Python's json.dumps spaces them;
#                             nodes and hyperedges carry a weight and a "name"
#                             of 2 to 8 letters, some with a non-ASCII letter,
#                             an escaped quote or an escaped backslash
#
#   libsvm.svm                2e5 samples of 30 to 70 increasing feature
#                             indices below 1e5 each, a "%.4g" label and
#                             "%.3g" values
#
#   Rscript bench/data/gen_bench_data.R OUT_DIR [--scale=1] [--only=csv,small,numeric,hif,libsvm]

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1 || startsWith(args[[1]], "--")) {
  stop("usage: gen_bench_data.R OUT_DIR [--scale=1] [--only=csv,small,numeric,hif,libsvm]")
}
out_dir <- args[[1]]
option <- function(name, default) {
  given <- grep(paste0("^--", name, "="), args, value = TRUE)
  if (length(given) == 0) default else sub(paste0("^--", name, "="), "", tail(given, 1))
}
scale <- as.numeric(option("scale", "1"))
only <- strsplit(option("only", "csv"), ",")[[1]]
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
out <- function(name) file.path(out_dir, name)
RNGkind("Mersenne-Twister", "Inversion", "Rejection")

# A field quoted only when it must be: a delimiter, a quote or a line break.
csv_field <- function(text) {
  needs <- grepl("[\",\n]", text)
  text[needs] <- paste0("\"", gsub("\"", "\"\"", text[needs], fixed = TRUE), "\"")
  text
}

words <- function(count, shortest, longest) {
  lengths <- sample(shortest:longest, count, TRUE)
  letters_drawn <- sample(letters, sum(lengths), TRUE)
  ends <- cumsum(lengths)
  substring(paste(letters_drawn, collapse = ""), ends - lengths + 1L, ends)
}

compress <- function(name, bzip2 = TRUE) {
  system2("gzip", c("-n", "-6", "-c", shQuote(out(name))), stdout = out(paste0(name, ".gz")))
  if (bzip2) system2("bzip2", c("-9", "-c", shQuote(out(name))), stdout = out(paste0(name, ".bz2")))
}

# `count` distinct texts drawn by `draw(k)`, which gives k candidates.
distinct <- function(count, draw) {
  pool <- character()
  while (length(pool) < count) pool <- unique(c(pool, draw(count)))
  pool[seq_len(count)]
}

write_csv_main <- function() {
  n <- max(10L, as.integer(round(1e6 * scale)))
  set.seed(7)
  small <- runif(n) < 0.6
  magnitude <- ifelse(small, floor(runif(n, 0, 1e6)), floor(runif(n, 2^31, 2^40)))
  id_a <- sprintf("%.0f", ifelse(!small & runif(n) < 0.5, -magnitude, magnitude))
  # 1 to 19 digits: the widest values need all 64 bits.
  digits <- sample.int(19L, n, TRUE)
  lead <- ifelse(digits == 19L, sample.int(8L, n, TRUE), sample.int(9L, n, TRUE))
  tail_digits <- paste0(sprintf("%09d", sample.int(1e9, n, TRUE) - 1L),
                        sprintf("%09d", sample.int(1e9, n, TRUE) - 1L))
  id_b <- paste0(ifelse(runif(n) < 0.3, "-", ""), lead, substr(tail_digits, 1L, digits - 1L))
  limits <- c("9223372036854775807", "-9223372036854775808", "0", "9007199254740993")
  id_b[round(seq(1, n, length.out = length(limits)))] <- limits
  measure <- sprintf("%.17g", rnorm(n) * 10^sample(-6:6, n, TRUE))
  price <- sprintf("%.2f", runif(n, 0, 1e4))
  form <- sample.int(4L, n, TRUE)
  wide <- ifelse(runif(n) < 0.5, -1, 1) * 10^runif(n, -300, 300)
  mixed <- ifelse(form == 1L, sprintf("%.6e", wide),
           ifelse(form == 2L, sprintf("%.3E", wide),
           ifelse(form == 3L, sprintf("%.0f", round(runif(n, -1e6, 1e6))),
                  sprintf("%g", rnorm(n)))))
  pool <- words(5000L, 3L, 9L)
  pool[seq(1, 5000, by = 100)] <- paste0(pool[seq(1, 5000, by = 100)], "\u00e9")
  first <- pool[sample.int(5000L, n, TRUE)]
  second <- pool[sample.int(5000L, n, TRUE)]
  shape <- sample.int(100L, n, TRUE)
  label <- ifelse(shape <= 5L, paste0(first, ", ", second),
           ifelse(shape <= 7L, paste0(first, " \"", second, "\""), paste(first, second)))
  category <- sprintf("cat_%03d", sample.int(200L, n, TRUE))
  flag <- ifelse(runif(n) < 0.5, "true", "false")
  lines <- paste(id_a, id_b, measure, price, mixed, csv_field(label), category, flag, sep = ",")
  con <- file(out("csv_main.csv"), "wb")
  writeLines(enc2utf8("i64_a,i64_b,f64_a,f64_b,f64_c,str_a,str_b,bool_a"), con, useBytes = TRUE)
  writeLines(enc2utf8(lines), con, useBytes = TRUE)
  close(con)
  compress("csv_main.csv")
}

write_csv_small <- function() {
  n <- max(10L, as.integer(round(2e6 * scale)))
  set.seed(11)
  draw <- function(pool) pool[sample.int(length(pool), n, TRUE)]
  id <- sprintf("%.0f", floor(runif(n, 2^32 + 1, 2^50)))
  letter <- draw(LETTERS)
  pair <- draw(as.vector(outer(letters, letters, paste0)))
  word <- draw(distinct(200000L, function(k) words(k, 1L, 6L)))
  yes_no <- ifelse(runif(n) < 0.5, "Y", "N")
  code <- draw(distinct(250L, function(k) {
    substring(paste(sample(LETTERS, 3 * k, TRUE), collapse = ""), seq(1, 3 * k, 3), seq(3, 3 * k, 3))
  }))
  # 1.25e6 candidates give about 1e6 distinct values among 2e6 draws.
  hex <- draw(distinct(1250000L, function(k) {
    sprintf("%x", floor(runif(k) * 16^sample(1:6, k, TRUE, prob = c(1, 2, 5, 12, 30, 50))))
  }))
  tag_pool <- distinct(1000L, function(k) words(k, 1L, 5L))
  tag_pool[1:30] <- paste0(substr(tag_pool[1:30], 1, 2), ",", substring(tag_pool[1:30], 3))
  tag_pool[31:40] <- paste0(substr(tag_pool[31:40], 1, 2), "\"", substring(tag_pool[31:40], 3))
  tag <- draw(tag_pool)
  lines <- paste(id, letter, pair, word, yes_no, code, hex, csv_field(tag), sep = ",")
  con <- file(out("csv_small.csv"), "wb")
  writeLines("id,letter,pair,word,yes_no,code,hex,tag", con, useBytes = TRUE)
  writeLines(lines, con, useBytes = TRUE)
  close(con)
  compress("csv_small.csv", bzip2 = FALSE)
}

# The everyday table R's writers write: mostly numbers, a code of 5000
# values, ISO dates, R's TRUE/FALSE and a grade of five letters; one value in
# a hundred missing ("NA") in `value` and `count`.
write_csv_numeric <- function() {
  n <- max(10L, as.integer(round(1e6 * scale)))
  set.seed(17)
  value <- sprintf("%.3f", rlnorm(n, 2, 1))
  value[runif(n) < 0.01] <- "NA"
  count <- as.character(rpois(n, 40))
  count[runif(n) < 0.01] <- "NA"
  day <- format(as.Date("2015-01-01") + sample.int(3650L, n, TRUE) - 1L)
  lines <- paste(seq_len(n), sprintf("S%04d", sample.int(5000L, n, TRUE)), day,
                 sprintf("%.5f", runif(n, -60, 70)), sprintf("%.5f", runif(n, -180, 180)),
                 value, count, ifelse(runif(n) < 0.3, "TRUE", "FALSE"),
                 sample(c("A", "B", "C", "D", "E"), n, TRUE), sep = ",")
  con <- file(out("csv_numeric.csv"), "wb")
  writeLines("id,site,when,lat,lon,value,count,flag,grade", con, useBytes = TRUE)
  writeLines(lines, con, useBytes = TRUE)
  close(con)
}

# Names as JSON string bodies: one in 20 gets a non-ASCII letter, one in 50 an
# escaped quote and one in 50 an escaped backslash, somewhere inside.
json_names <- function(count) {
  name <- words(count, 2L, 8L)
  insert <- function(text, piece, chosen) {
    at <- sample.int(3L, sum(chosen), TRUE)
    text[chosen] <- paste0(substr(text[chosen], 1L, at), piece, substring(text[chosen], at + 1L))
    text
  }
  shape <- sample.int(100L, count, TRUE)
  name <- insert(name, "\u00e9", shape <= 5L)
  name <- insert(name, "\\\"", shape > 5L & shape <= 7L)
  name <- insert(name, "\\\\", shape > 7L & shape <= 9L)
  enc2utf8(name)
}

write_hif_main <- function() {
  nodes <- max(10L, as.integer(round(2e5 * scale)))
  edges <- max(10L, as.integer(round(5e4 * scale)))
  incidences <- max(10L, as.integer(round(1e6 * scale)))
  set.seed(13)
  # Distinct (edge, node) pairs as one number, edge-major, so sorting them
  # sorts by edge and then node.
  keys <- numeric()
  while (length(keys) < incidences) {
    keys <- unique(c(keys, floor(runif(incidences, 0, edges)) * nodes +
                             floor(runif(incidences, 0, nodes))))
  }
  keys <- sort(keys[seq_len(incidences)])
  incidence_lines <- sprintf("{\"edge\": %.0f, \"node\": %.0f, \"weight\": %.2f}",
                             keys %/% nodes, keys %% nodes, runif(incidences))
  node_lines <- sprintf("{\"node\": %d, \"weight\": %.3g, \"attrs\": {\"name\": \"%s\"}}",
                        seq_len(nodes) - 1L, runif(nodes, 0, 10), json_names(nodes))
  edge_lines <- sprintf("{\"edge\": %d, \"weight\": %.3g, \"attrs\": {\"name\": \"%s\"}}",
                        seq_len(edges) - 1L, runif(edges, 0, 10), json_names(edges))
  con <- file(out("hif_main.json"), "wb")
  writeLines(c("{\"network-type\": \"undirected\",",
               "\"metadata\": {\"title\": \"vellumkite benchmark\", \"seed\": 13},",
               "\"incidences\": [", paste0(incidence_lines, collapse = ",\n"), "],",
               "\"nodes\": [", paste0(node_lines, collapse = ",\n"), "],",
               "\"edges\": [", paste0(edge_lines, collapse = ",\n"), "]}"),
             con, useBytes = TRUE)
  close(con)
}

# The bytes bench/r/read_vs_decode.R wrote before it left this to here.
write_libsvm <- function() {
  samples <- max(10L, as.integer(round(2e5 * scale)))
  feature_count <- 100000L
  set.seed(11)
  lines <- vapply(seq_len(samples), function(i) {
    indices <- sort(sample.int(feature_count, sample(30:70, 1)))
    paste(sprintf("%.4g", rnorm(1, 0, 10)),
          paste0(indices, ":", sprintf("%.3g", runif(length(indices))), collapse = " "))
  }, "")
  writeLines(lines, out("libsvm.svm"))
}

if ("csv" %in% only) write_csv_main()
if ("small" %in% only) write_csv_small()
if ("numeric" %in% only) write_csv_numeric()
if ("hif" %in% only) write_hif_main()
if ("libsvm" %in% only) write_libsvm()
