# vk_decode_many(): every artifact's outcome, a failure kept to its artifact.

many_recipe <- csv_recipe(missing_values = "NA")

many_files <- function() {
  c(good = write_artifact("x,y\n1,a\nNA,b\n"),
    bad = write_artifact("x,y\nq,a\n"),
    packed = sub("$", ".gz", write_artifact("x,y\n2,c\n", "gzip")))
}

# A cluster of two R processes that load the package from where this one
# does: a relative R_LIBS would resolve against the workers' directory.
two_worker_cluster <- function() {
  cluster <- parallel::makePSOCKcluster(2)
  parallel::clusterCall(cluster, function(paths) invisible(.libPaths(paths)), .libPaths())
  cluster
}

# write_artifact() names every file .csv; give the gzip one its .gz name.
rename_packed <- function(files) {
  file.rename(sub("\\.gz$", "", files[["packed"]]), files[["packed"]])
  unname(files)
}

test_that("three artifacts with one bad one: two results and one failure, on two workers", {
  skip_on_os("windows")
  files <- rename_packed(many_files())
  serial <- vk_decode_many(files, "delimited-text", many_recipe)
  forked <- vk_decode_many(files, "delimited-text", many_recipe, cores = 2)
  expect_identical(forked, serial)
  expect_identical(names(serial), files)
  for (i in c(1, 3)) {
    compression <- if (i == 3) "gzip" else "none"
    direct <- expect_envelope_value(vk_decode("delimited-text", files[[i]], compression,
                                              many_recipe, TRUE))
    expect_identical(serial[[i]], list(paths = files[[i]], value = direct,
                                       digest = direct$canonical_digest, category = NULL,
                                       message = NULL))
  }
  expect_identical(serial[[2]], list(paths = files[[2]], value = NULL, digest = NULL,
                                     category = "decode",
                                     message = "invalid int64 value 'q' at row 1, column 'x'"))
})

test_that("a cluster of R processes gives the same outcomes", {
  files <- rename_packed(many_files())
  cluster <- two_worker_cluster()
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  expect_identical(vk_decode_many(files, "delimited-text", many_recipe, cluster = cluster),
                   vk_decode_many(files, "delimited-text", many_recipe))
})

test_that("multi-file artifacts, given compressions, no digest and R errors per artifact", {
  nodes <- write_artifact("id\n1\n2\n")
  edges <- write_artifact("source,target\n1,2\n")
  options <- list(nodes = csv_recipe(list(column("id", "int64"))),
                  edges = csv_recipe(list(column("source", "int64"), column("target", "int64"))),
                  directed = TRUE)
  graphs <- vk_decode_many(list(c(nodes, edges), c(nodes, tempfile())), "graph-tables", options,
                           hash = FALSE)
  expect_identical(graphs[[1]]$paths, c(nodes, edges))
  expect_null(graphs[[1]]$digest)
  expect_length(graphs[[1]]$value$components, 4)
  expect_identical(graphs[[2]]$category, "cache")

  plain <- write_artifact("x,y\n1,a\n")
  outcomes <- vk_decode_many(c(plain, plain), "delimited-text", many_recipe,
                             compressions = "bzip2")
  expect_identical(vapply(outcomes, function(outcome) outcome$category, ""),
                   stats::setNames(c("decode", "decode"), c(plain, plain)))
  # An R error in one request (here an NA compression) is that artifact's failure.
  mixed <- vk_decode_many(list(plain, plain), "delimited-text", many_recipe,
                          compressions = list("none", NA_character_))
  expect_null(mixed[[1]]$category)
  expect_identical(mixed[[2]]$category, "error")
  expect_identical(mixed[[2]]$message, "Must not be NA.")
  expect_error(vk_decode_many(plain, "delimited-text", many_recipe, compressions = list()),
               "compressions must be shaped like paths")
  # Compression is told from each file's bytes; an xz file fails alone.
  xz <- write_artifact(as.raw(c(0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00)))
  gz_bytes <- write_artifact("x,y\n1,a\n", "gzip")
  sniffed <- vk_decode_many(c(gz_bytes, xz), "delimited-text", many_recipe)
  expect_null(sniffed[[1]]$category)
  expect_identical(sniffed[[2]]$category, "decode")
  expect_match(sniffed[[2]]$message, "is xz-compressed", fixed = TRUE)
})

test_that("columns in the named-vector form decode as their list form", {
  extdata <- function(name) system.file("extdata", name, package = "vellumkite")
  table <- write_artifact("x,when\n1,2024-01-31\nNA,NA\n")
  hif_recipe <- function(node_attributes, edge_attributes) {
    list(directed = FALSE, node_id = "int64", edge_id = "string",
         nodes = list(attributes = node_attributes, weight = TRUE),
         hyperedges = list(attributes = edge_attributes, weight = FALSE),
         incidences = list(attributes = list(), weight = TRUE))
  }
  cases <- list(
    delimited = list(
      paths = table, decoder = "delimited-text",
      named = csv_recipe(c(x = "integer", when = "date"), missing_values = "NA"),
      listed = csv_recipe(list(column("x", "int64"), column("when", "string")),
                          missing_values = "NA")),
    graph = list(
      paths = list(c(extdata("graph-nodes.csv"), extdata("graph-edges.csv"))),
      decoder = "graph-tables",
      named = list(nodes = csv_recipe(c(id = "int64", name = "character",
                                        elevation_m = "double")),
                   edges = csv_recipe(c(source = "int64", target = "int64", km = "float64"),
                                      missing_values = "NA"),
                   directed = FALSE),
      listed = list(nodes = csv_recipe(list(column("id", "int64"), column("name", "string"),
                                            column("elevation_m", "float64"))),
                    edges = csv_recipe(list(column("source", "int64"), column("target", "int64"),
                                            column("km", "float64")), missing_values = "NA"),
                    directed = FALSE)),
    hif = list(
      paths = extdata("sample-hif.json"), decoder = "hif",
      named = hif_recipe(c(name = "character"), c(km = "double")),
      listed = hif_recipe(list(column("name", "string")), list(column("km", "float64")))))
  for (name in names(cases)) {
    case <- cases[[name]]
    named <- vk_decode_many(case$paths, case$decoder, case$named)
    expect_null(named[[1]]$category, label = name)
    expect_identical(named, vk_decode_many(case$paths, case$decoder, case$listed), label = name)
  }
})

test_that("as = \"read\" gives what the vk_read_* function of the decoder returns", {
  extdata <- function(name) system.file("extdata", name, package = "vellumkite")
  stations <- c(station = "string", elevation_m = "float64", readings = "int64",
                active = "bool", note = "string")
  dated <- write_artifact("x,when\n1,2024-01-31\nNA,\n")
  svm <- extdata("sample.svm")
  svm_test <- extdata("sample-test.svm")
  svm_recipe <- list(label_type = "int64", feature_count = 10, target_name = "y")
  node_columns <- c(id = "int64", name = "string", elevation_m = "float64")
  edge_columns <- c(source = "int64", target = "int64", km = "float64")
  graph_nodes <- extdata("graph-nodes.csv")
  graph_edges <- extdata("graph-edges.csv")
  cases <- list(
    dated = list(dated, "delimited-text", csv_recipe(c(x = "int64", when = "date"),
                                                     missing_values = c("NA", "")),
                 "double", vk_read_delim(dated, c(x = "int64", when = "date"))),
    preamble = list(extdata("stations-export.tsv"), "delimited-text-v3",
                    list(columns = stations, delimiter = "\t", missing_values = c("NA", ""),
                         header = TRUE, skip_lines = 2),
                    "character", vk_read_delim(extdata("stations-export.tsv"), stations,
                                               delimiter = "\t", skip_lines = 2,
                                               int64 = "character")),
    graph = list(list(c(graph_nodes, graph_edges)), "graph-tables",
                 list(nodes = csv_recipe(node_columns, missing_values = c("NA", "")),
                      edges = csv_recipe(edge_columns, missing_values = c("NA", "")),
                      directed = TRUE),
                 "double", vk_read_graph_tables(graph_nodes, graph_edges, node_columns,
                                                edge_columns, directed = TRUE)),
    hif = list(extdata("sample-hif.json"), "hif",
               list(directed = FALSE, node_id = "int64", edge_id = "string",
                    nodes = list(attributes = c(name = "string"), weight = TRUE),
                    hyperedges = list(attributes = c(km = "float64"), weight = FALSE),
                    incidences = list(attributes = list(), weight = TRUE)),
               "character", vk_read_hif(extdata("sample-hif.json"), node_id = "int64",
                                        edge_id = "string", node_attributes = c(name = "string"),
                                        node_weight = TRUE, edge_attributes = c(km = "float64"),
                                        incidence_weight = TRUE, int64 = "character")))
  if (requireNamespace("Matrix", quietly = TRUE)) {
    cases$libsvm <- list(svm, "libsvm", svm_recipe, "double",
                         vk_read_libsvm(svm, 10, label_type = "int64"))
    cases$split <- list(list(c(svm, svm_test)), "libsvm-split", svm_recipe, "character",
                        vk_read_libsvm_split(svm, svm_test, 10, label_type = "int64",
                                             int64 = "character"))
  }
  for (name in names(cases)) {
    case <- cases[[name]]
    read <- vk_decode_many(case[[1]], case[[2]], case[[3]], as = "read", int64 = case[[4]])
    decoded <- vk_decode_many(case[[1]], case[[2]], case[[3]])
    expect_identical(read[[1]]$value, case[[5]], label = name)
    expect_identical(read[[1]]$digest, decoded[[1]]$digest, label = name)
  }
})

test_that("the read form takes what vk_read_delim() takes and fails as it does", {
  text <- "\"\",n,ok,day\n\"r1\",1,TRUE,2024-01-31\n\"r2\",2,FALSE,2024-02-29\n"
  files <- c(write_artifact(text), write_artifact(text))
  guess <- vk_guess_columns(files[[1]])
  read <- vk_decode_many(files, "delimited-text", list(columns = guess), as = "read")
  expect_identical(read[[1]]$value, vk_read_delim(files[[1]], guess))
  expect_identical(read[[2]]$digest, vk_digest(read[[2]]$value))
  writeLines(c("n,ok", "1,TRUE", "2"), files[[2]])
  failed <- vk_decode_many(files[[2]], "delimited-text",
                           list(columns = c(n = "integer", ok = "logical")), as = "read")
  expect_identical(failed[[1]]$message, paste0(
    "data record has the wrong number of fields at record 3, row 2, in file '", files[[2]],
    "': 2; expected 2 fields, found 1"))
})

test_that("a value the read form refuses fails its own artifact only", {
  columns <- c(x = "int64", when = "date")
  files <- c(wide = write_artifact("x,when\n9007199254740993,2024-01-31\n"),
             fine = write_artifact("x,when\n1,2024-01-31\n"),
             no_day = write_artifact("x,when\n1,2024-02-30\n"))
  outcomes <- vk_decode_many(files, "delimited-text", csv_recipe(columns), as = "read")
  expect_identical(outcomes[[2]]$value, vk_read_delim(files[["fine"]], columns))
  for (i in c(1, 3)) {
    refusal <- tryCatch(vk_read_delim(files[[i]], columns), vellumkite_error = identity)
    # The message is vk_read_delim()'s, with its place and its file.
    expect_identical(outcomes[[i]], list(paths = files[[i]], value = NULL, digest = NULL,
                                         category = "decode",
                                         message = conditionMessage(refusal)))
  }
  # As text the wide value is exact, and the artifact reads.
  wide <- vk_decode_many(files[["wide"]], "delimited-text", csv_recipe(columns), as = "read",
                         int64 = "character")
  expect_identical(wide[[1]]$value$x, "9007199254740993")
  expect_error(vk_decode_many(files, "csv", csv_recipe(columns), as = "read"),
               "as = \"read\" needs one of the decoders")
})

test_that("every backend gives the records of this process, failures kept to their artifacts", {
  skip_on_os("windows")
  files <- c(write_artifact("x,y\n1,a\n"), write_artifact("x,y\nq,a\n"),
             write_artifact("x,y\n9007199254740993,a\n"), write_artifact("x,y\n2,b\n"))
  decode <- function(...) {
    vk_decode_many(files, "delimited-text", csv_recipe(c(x = "int64", y = "string")),
                   compressions = list("none", "none", "none", NA_character_), as = "read",
                   ...)
  }
  serial <- decode(backend = "sequential")
  # A value, a decode failure, a refused conversion and an R error.
  expect_identical(unname(lapply(serial, function(record) record$category)),
                   list(NULL, "decode", "decode", "error"))
  expect_identical(decode(cores = 2), serial)
  cluster <- two_worker_cluster()
  on.exit(parallel::stopCluster(cluster), add = TRUE)
  expect_identical(decode(cluster = cluster), serial)

  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(decode(), serial)
  # The plan's workers decoded them, so they have loaded the package.
  expect_true(future::value(future::future("vellumkite" %in% loadedNamespaces())))
  expect_identical(decode(backend = "future"), serial)

  expect_error(decode(backend = "sequential", cores = 2),
               "backend = \"sequential\" takes neither cores nor cluster")
  expect_error(decode(backend = "future", cluster = list()),
               "backend = \"future\" takes neither cores nor cluster")
})

test_that("a future plan decodes in chunks, and a chunk whose worker dies fails alone", {
  skip_if_not_installed("future.apply")
  skip_on_os("windows")
  files <- vapply(1:7, function(i) write_artifact(sprintf("x,y\n%d,a\n", i)), "")
  recipe <- csv_recipe(c(x = "int64", y = "string"))
  serial <- vk_decode_many(files, "delimited-text", recipe, backend = "sequential")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  for (chunk_size in list(NULL, 1, 3, 10)) {
    expect_identical(vk_decode_many(files, "delimited-text", recipe, chunk_size = chunk_size),
                     serial, info = format(chunk_size))
  }
  expect_error(vk_decode_many(files, "delimited-text", recipe, chunk_size = 0),
               "chunk_size must be NULL or a whole number from 1")
  # A worker process that ends in the middle of its chunk takes only that
  # chunk's records with it.
  tasks <- lapply(c("a", "die", "b", "c"), function(path) list(paths = path))
  one <- function(task) {
    if (identical(task$paths, "die")) quit(save = "no", status = 1)
    list(paths = task$paths, value = NULL, digest = NULL, category = NULL, message = NULL)
  }
  records <- vellumkite:::run_future_chunks(tasks, one, chunk_size = 2, progress = NULL)
  expect_identical(vapply(records, function(record) record$category %||% "ok", ""),
                   c("error", "error", "ok", "ok"))
  expect_match(records[[2]]$message, "^the job of this artifact ended without its result: ")
})

test_that("a plan that may run elsewhere is given absolute paths only", {
  skip_if_not_installed("future.apply")
  skip_on_os("windows")
  old_plan <- future::plan(future::cluster, workers = 1)
  on.exit(future::plan(old_plan), add = TRUE)
  relative <- basename(write_artifact("x\n1\n"))
  expect_error(vk_decode_many(relative, "delimited-text", csv_recipe(c(x = "int64"))),
               sprintf("'%s' is a relative path, and this future plan may run its workers", relative),
               fixed = TRUE)
})

test_that("one progress step per artifact, failed or not, on every backend; silent unasked", {
  skip_if_not_installed("progressr")
  skip_on_os("windows")
  # Outside interactive sessions progressr reports nothing unless enabled.
  old_options <- options(progressr.enable = TRUE)
  on.exit(options(old_options), add = TRUE)
  files <- rename_packed(many_files())
  steps <- function(...) {
    taken <- 0
    withCallingHandlers(vk_decode_many(files, "delimited-text", many_recipe, ...),
                        progression = function(condition) {
                          if (identical(condition$type, "update")) {
                            taken <<- taken + condition$amount
                          }
                        })
    taken
  }
  expect_identical(steps(), 3)
  expect_identical(steps(cores = 2), 3)
  expect_silent(vk_decode_many(files, "delimited-text", many_recipe))
  skip_if_not_installed("future.apply")
  old_plan <- future::plan(future::multisession, workers = 2)
  on.exit(future::plan(old_plan), add = TRUE)
  expect_identical(steps(), 3)
})

test_that("the decode form refuses the R face's settings by name", {
  path <- write_artifact("a\nTRUE\n")
  recipe <- csv_recipe(list(column("a", "bool")))
  for (key in c("bool_values", "row_names", "tz")) {
    options <- recipe
    options[[key]] <- switch(key, bool_values = c("TRUE", "FALSE"), row_names = TRUE, tz = "UTC")
    expect_error(vk_decode_many(path, "delimited-text", options),
                 sprintf("%s is read by vk_decode_many(as = \"read\")", key), fixed = TRUE)
  }
  guessed <- vk_guess_columns(path)
  expect_error(vk_decode_many(path, "delimited-text", list(columns = guessed, missing_values = NULL,
                                                          delimiter = ",")),
               "the columns' bool_values is read", fixed = TRUE)
  read <- vk_decode_many(path, "delimited-text", list(columns = guessed), as = "read")
  expect_identical(read[[1]]$value$a, TRUE)
})
