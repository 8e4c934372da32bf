# vk_decode_many() and vk_read_delim() on a Slurm cluster: `make test-cluster`
# starts a one-node cluster on this machine and sets VELLUMKITE_TEST_CLUSTER.
# The cluster's jobs run in an R session that loaded the package with
# library(lib.loc = ), with no library path of its own that holds it, as a
# user's session on a login node would.

skip_unless_cluster <- function() {
  skip_if_not(identical(Sys.getenv("VELLUMKITE_TEST_CLUSTER"), "slurm"),
              "no Slurm cluster: make test-cluster starts one")
  skip_if_not_installed("future.batchtools")
}

# The 40 artifacts: every decoder, each compression the decoder's files are
# read in, from the package's samples.
cluster_requests <- function(dir) {
  sample <- function(name) system.file("extdata", name, package = "vellumkite")
  copy <- function(name, compression, i) {
    bytes <- readBin(sample(name), "raw", file.size(sample(name)))
    path <- file.path(dir, sprintf("%02d-%s-%s", i, compression, name))
    out <- switch(compression, none = file(path, "wb"), gzip = gzfile(path, "wb"),
                  bzip2 = bzfile(path, "wb"))
    writeBin(bytes, out)
    close(out)
    path
  }
  compressions <- rep(c("none", "gzip", "bzip2"), length.out = 40)
  stations <- c(station = "string", elevation_m = "float64", readings = "int64",
                active = "bool", note = "string")
  list(
    delimited = list(decoder = "delimited-text",
                     paths = lapply(1:16, function(i) copy("stations.csv", compressions[i], i)),
                     options = list(columns = stations, delimiter = ",",
                                    missing_values = c("NA", ""))),
    libsvm = list(decoder = "libsvm",
                  paths = lapply(17:28, function(i) copy("sample.svm", compressions[i], i)),
                  options = list(label_type = "float64", feature_count = 10, target_name = "y")),
    split = list(decoder = "libsvm-split",
                 paths = lapply(29:32, function(i) {
                   c(copy("sample.svm", compressions[i], i),
                     copy("sample-test.svm", compressions[i], i))
                 }),
                 options = list(label_type = "float64", feature_count = 10, target_name = "y")),
    hif = list(decoder = "hif",
               paths = lapply(33:36, function(i) copy("sample-hif.json", compressions[i], i)),
               options = list(directed = FALSE, node_id = "int64", edge_id = "string",
                              nodes = list(attributes = c(name = "string"), weight = TRUE),
                              hyperedges = list(attributes = c(km = "float64"), weight = FALSE),
                              incidences = list(attributes = character(), weight = TRUE))),
    graph = list(decoder = "graph-tables",
                 paths = lapply(37:40, function(i) {
                   c(copy("graph-nodes.csv", compressions[i], i),
                     copy("graph-edges.csv", compressions[i], i))
                 }),
                 options = list(nodes = list(columns = c(id = "int64", name = "string",
                                                         elevation_m = "float64"),
                                             delimiter = ",", missing_values = NULL),
                                edges = list(columns = c(source = "int64", target = "int64",
                                                         km = "float64"),
                                             delimiter = ",", missing_values = "NA"),
                                directed = FALSE))
  )
}

# What a call gave, without what travels differently: digests and failures.
outcomes <- function(records) {
  lapply(records, function(record) record[c("paths", "digest", "category", "message")])
}

# Runs `lines` of R in a fresh session on the cluster, the package loaded
# by lib.loc and the Slurm plan set, and returns the object it saved.
on_cluster <- function(lines, dir) {
  library_path <- dirname(getNamespaceInfo("vellumkite", "path"))
  script <- file.path(dir, "cluster.R")
  result <- file.path(dir, "result.rds")
  writeLines(c(
    sprintf("library(vellumkite, lib.loc = %s)", deparse(library_path)),
    sprintf("dir <- %s", deparse(dir)),
    # future.batchtools keeps its registries under the working directory.
    "setwd(dir)",
    "future::plan(future.batchtools::batchtools_slurm,",
    "             template = system.file('templates', 'slurm.tmpl', package = 'vellumkite'))",
    lines,
    sprintf("saveRDS(result, %s)", deparse(result))
  ), script)
  log <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
                 stdout = TRUE, stderr = TRUE,
                 env = c("R_LIBS=", "R_LIBS_USER=/nonexistent", "R_LIBS_SITE="))
  if (!file.exists(result)) stop(paste(c("the cluster session failed:", log), collapse = "\n"))
  readRDS(result)
}

test_that("40 artifacts of every decoder on Slurm jobs give the sequential records", {
  skip_unless_cluster()
  dir <- tempfile("cluster-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  requests <- cluster_requests(dir)
  saveRDS(requests, file.path(dir, "requests.rds"))
  sequential <- lapply(requests, function(request) {
    outcomes(vk_decode_many(request$paths, request$decoder, request$options,
                            backend = "sequential"))
  })
  expect_true(all(vapply(unlist(sequential, recursive = FALSE), function(record) {
    is.null(record$category) && !is.null(record$digest)
  }, NA)))
  for (chunk_size in c("NULL", "1", "10")) {
    on_slurm <- on_cluster(c(
      "requests <- readRDS(file.path(dir, 'requests.rds'))",
      "outcomes <- function(records) lapply(records, function(record) {",
      "  record[c('paths', 'digest', 'category', 'message')]",
      "})",
      sprintf("result <- lapply(requests, function(request) outcomes(vk_decode_many(%s)))",
              sprintf("request$paths, request$decoder, request$options, chunk_size = %s",
                      chunk_size))
    ), dir)
    expect_identical(on_slurm, sequential, info = paste("chunk_size", chunk_size))
  }
})

test_that("a cancelled job fails its own artifacts, and many files read as one frame", {
  skip_unless_cluster()
  skip_if(!nzchar(Sys.which("mkfifo")), "no mkfifo")
  dir <- tempfile("cluster-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE), add = TRUE)
  paths <- vapply(1:6, function(i) {
    path <- file.path(dir, sprintf("part-%d.csv", i))
    writeLines(c("n,ok", sprintf("%d,%s", i * 10 + 1:3, c("TRUE", "FALSE", "TRUE"))), path)
    path
  }, "")
  # A FIFO that no one writes keeps its job waiting until it is cancelled,
  # once every other job has finished.
  fifo <- file.path(dir, "waiting.csv")
  system2("mkfifo", shQuote(fifo))
  watcher <- file.path(dir, "cancel.sh")
  writeLines(c(
    "quiet=0",
    "for i in $(seq 1 600); do",
    "  jobs=$(squeue -h -o %i | wc -l)",
    "  if [ \"$jobs\" -eq 1 ]; then quiet=$((quiet + 1)); else quiet=0; fi",
    "  if [ $quiet -ge 10 ]; then scancel $(squeue -h -o %i); exit 0; fi",
    "  sleep 0.5",
    "done"
  ), watcher)
  result <- on_cluster(c(
    sprintf("paths <- %s", paste(deparse(c(paths[1:3], fifo, paths[4:6])), collapse = "")),
    sprintf("system2('sh', %s, wait = FALSE)", deparse(shQuote(watcher))),
    "records <- vk_decode_many(paths, 'delimited-text',",
    "  list(columns = c(n = 'int64', ok = 'string'), delimiter = ',', missing_values = NULL),",
    "  chunk_size = 1)",
    "frame <- vk_read_delim(paths[-4], c(n = 'integer', ok = 'logical'), id = 'file')",
    "result <- list(records = records, frame = frame)"
  ), dir)
  categories <- vapply(result$records, function(record) record$category %||% "ok", "")
  expect_identical(unname(categories), c("ok", "ok", "ok", "error", "ok", "ok", "ok"))
  expect_match(result$records[[4]]$message, "the job of this artifact ended without its result")
  expect_identical(result$frame, vk_read_delim(paths, c(n = "integer", ok = "logical"),
                                               id = "file"))
})
