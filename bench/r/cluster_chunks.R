# vk_decode_many() of 200 small files on a Slurm plan by chunk size (1, 10
# and the default), against the same files decoded in this process and on a
# 4-worker multisession plan. Each figure is one call's wall time, with the
# rounds alternating; medians are printed. Run it on a cluster, for example
# the one-node cluster of the cluster tests:
#
#   sh scripts/cluster.sh run env R_LIBS=.rlib Rscript bench/r/cluster_chunks.R [rounds]

args <- commandArgs(trailingOnly = TRUE)
rounds <- if (length(args) >= 1) as.integer(args[[1]]) else 3L
suppressPackageStartupMessages(library(vellumkite))

dir <- tempfile("cluster-chunks-")
dir.create(dir)
old <- setwd(dir)
paths <- vapply(1:200, function(i) {
  path <- file.path(dir, sprintf("part-%03d.csv", i))
  writeLines(c("n,x,ok", sprintf("%d,%.3f,%s", i * 100 + 1:100, 1:100 / 7, c("true", "false"))),
             path)
  path
}, "")
recipe <- list(columns = c(n = "int64", x = "float64", ok = "bool"), delimiter = ",",
               missing_values = NULL)
template <- system.file("templates", "slurm.tmpl", package = "vellumkite")

runs <- list(
  sequential = function() vk_decode_many(paths, "delimited-text", recipe, backend = "sequential"),
  multisession_4 = function() {
    future::plan(future::multisession, workers = 4)
    on.exit(future::plan(future::sequential))
    vk_decode_many(paths, "delimited-text", recipe)
  },
  slurm_chunk_1 = NULL, slurm_chunk_10 = NULL, slurm_default = NULL)
slurm <- function(chunk_size) {
  force(chunk_size)
  function() {
    future::plan(future.batchtools::batchtools_slurm, template = template)
    on.exit(future::plan(future::sequential))
    vk_decode_many(paths, "delimited-text", recipe, chunk_size = chunk_size)
  }
}
runs$slurm_chunk_1 <- slurm(1)
runs$slurm_chunk_10 <- slurm(10)
runs$slurm_default <- slurm(NULL)

reference <- vapply(runs$sequential(), `[[`, "", "digest")
times <- matrix(NA_real_, rounds, length(runs), dimnames = list(NULL, names(runs)))
for (round in seq_len(rounds)) {
  for (name in names(runs)) {
    records <- NULL
    times[round, name] <- system.time(records <- runs[[name]]())[["elapsed"]]
    stopifnot(identical(vapply(records, `[[`, "", "digest"), reference))
  }
}
cat(sprintf("200 files of 100 rows, median of %d rounds (seconds):\n", rounds))
print(round(apply(times, 2, median), 2))
setwd(old)
unlink(dir, recursive = TRUE)
