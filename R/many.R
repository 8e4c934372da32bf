# Many artifacts in one call, one artifact per worker. The library itself
# stays single-threaded: parallelism is R's, through forked processes or a
# cluster of R processes.

#' Decode many artifacts, optionally in parallel
#'
#' `vk_decode_many()` decodes a list of artifacts with one decoder and one
#' recipe and returns every outcome with its digest. A failure in one
#' artifact is reported for that artifact; the others are decoded all the
#' same. With `cores` above 1 the artifacts are shared out over forked R
#' processes through base R's parallel package, one artifact per worker at a
#' time; with `cluster`, over the R processes of a cluster, which may run
#' on other machines. The library itself always decodes one artifact on one
#' thread.
#'
#' @param paths The artifacts: a character vector, one path per artifact;
#'   or a list of character vectors, one per artifact, for decoders that
#'   read several files at once (`"libsvm-split"`, `"graph-tables"`). `~` is
#'   expanded.
#' @param decoder The decoder name, as for [vk_decode()].
#' @param options The recipe, the same for every artifact. Its `columns` (for
#'   graph tables the `columns` of `nodes` and `edges`, for HIF the
#'   `attributes` of `nodes`, `hyperedges` and `incidences`) may be in the
#'   list form of [vk_decode()] or in the named-vector form the `vk_read_*`
#'   functions take, such as `c(id = "int64", name = "character")`.
#' @param compressions `NULL` (the default) to take each file's compression
#'   from its name (`.gz` gzip, `.bz2` bzip2, else none); otherwise one
#'   compression for all files, or a list shaped like `paths`.
#' @param hash `TRUE` (the default) to compute each artifact's canonical
#'   digest.
#' @param cores The number of forked worker processes, through
#'   [parallel::mclapply()]; 1 decodes in this process. Forking is not
#'   available on Windows, where `cores` must be 1 (use `cluster`).
#' @param cluster A cluster from [parallel::makeCluster()] or
#'   [parallel::makePSOCKcluster()]; when given, `cores` is not used, and
#'   the artifacts are given out one at a time with load balancing. vellumkite
#'   must be installed on every worker, and the paths must name the files as
#'   the workers see them.
#' @param as `"decode"` (the default) to give each artifact's decode value,
#'   or `"read"` to give what the `vk_read_*` function of the decoder
#'   returns: a data frame as from [vk_read_delim()] for the delimited-text
#'   decoders, `list(x, y)` as from [vk_read_libsvm()] for `"libsvm"`,
#'   `list(train, test)` as from [vk_read_libsvm_split()] for
#'   `"libsvm-split"`, and the graph frames of [vk_read_graph_tables()] and
#'   [vk_read_hif()] for `"graph-tables"` and `"hif"`. The conversion runs
#'   where the artifact is decoded, so that only the converted object travels
#'   back from a worker.
#' @param int64 With `as = "read"`, how int64 columns and labels come to R,
#'   as for the `vk_read_*` functions: `"double"` (the default),
#'   `"integer64"` or `"character"`. Unused with `as = "decode"`.
#'
#' @return A list with one element per artifact, in the order of `paths`
#'   and named by the first path of each. Each element is a list:
#'   * `paths`: the artifact's paths;
#'   * `value`: the decode value, `list(components, canonical_digest)`, or
#'     with `as = "read"` the converted object; `NULL` on failure;
#'   * `digest`: the canonical digest (`NULL` on failure or when `hash` is
#'     `FALSE`);
#'   * `category`, `message`: `NULL` on success; on failure the envelope's
#'     category and message; for a value the conversion of `as = "read"`
#'     refuses (an int64 beyond 2^53 as a double, a date that is no day) the
#'     category `"decode"` and the message the `vk_read_*` function would
#'     give, without the path; or the category `"error"` with R's message
#'     when R itself failed for that artifact (an argument of the wrong form,
#'     a worker process that died, a package the conversion needs missing).
#'
#' @section On a cluster of machines:
#' Start the cluster with one R worker per core on each machine, pass it as
#' `cluster`, and stop it when done. Each worker needs vellumkite installed
#' and the artifacts at the same paths (for example on a shared file
#' system); only the results travel back. On Spark, where the artifacts live
#' beside the executors, the same pattern runs through
#' `sparklyr::spark_apply()`: distribute a table of paths, and in the
#' function applied to each partition call `vk_decode()` on the partition's
#' paths (vellumkite installed on every executor) and return one row per path
#' with its digest, category and message; the components themselves are
#' best converted or summarised on the executor rather than collected.
#'
#' @seealso [vk_decode()], [vk_read_delim()].
#' @examples
#' files <- c(system.file("extdata", "stations.csv", package = "vellumkite"),
#'            system.file("extdata", "stations.csv.gz", package = "vellumkite"),
#'            system.file("extdata", "stations-revised.csv", package = "vellumkite"),
#'            file.path(tempdir(), "no-such-file.csv"))
#' recipe <- list(columns = list(list(name = "station", type = "string"),
#'                               list(name = "elevation_m", type = "float64"),
#'                               list(name = "readings", type = "int64"),
#'                               list(name = "active", type = "bool"),
#'                               list(name = "note", type = "string")),
#'                delimiter = ",", missing_values = c("NA", ""))
#' results <- vk_decode_many(files, "delimited-text", recipe)
#' vapply(results, function(r) if (is.null(r$category)) r$digest else r$message, "")
#'
#' # Two forked workers (not on Windows).
#' if (.Platform$OS.type == "unix") {
#'   parallel_results <- vk_decode_many(files, "delimited-text", recipe, cores = 2)
#'   identical(parallel_results, results)
#' }
#'
#' \dontrun{
#' # A cluster of two machines with four workers each.
#' cluster <- parallel::makePSOCKcluster(rep(c("node1", "node2"), each = 4))
#' results <- vk_decode_many(files, "delimited-text", recipe, cluster = cluster)
#' parallel::stopCluster(cluster)
#' }
#' @export
vk_decode_many <- function(paths, decoder, options, compressions = NULL, hash = TRUE,
                           cores = 1L, cluster = NULL, as = c("decode", "read"),
                           int64 = c("double", "integer64", "character")) {
  as <- match.arg(as)
  int64 <- match.arg(int64)
  requests <- if (is.list(paths)) paths else as.list(paths)
  requests <- lapply(requests, expand_paths)
  if (is.null(compressions) || !is.list(compressions)) {
    compressions <- lapply(requests, compressions_for, compression = compressions)
  } else if (length(compressions) != length(requests)) {
    stop("compressions must be shaped like paths", call. = FALSE)
  }
  if (as == "read") check_read_decoder(decoder)
  settings <- list(decoder = decoder, options = recipe_in_list_form(options), hash = hash,
                   as = as, int64 = int64, types = if (as == "read") declared_types(options))
  tasks <- lapply(seq_along(requests), function(i) {
    list(paths = requests[[i]], compressions = compressions[[i]])
  })
  one <- artifact_worker(settings)
  indices <- seq_along(requests)
  results <- if (!is.null(cluster)) {
    parallel::parLapplyLB(cluster, tasks, one)
  } else if (cores > 1) {
    if (.Platform$OS.type != "unix") stop("cores > 1 needs forking; use cluster", call. = FALSE)
    parallel::mclapply(tasks, one, mc.cores = cores, mc.preschedule = FALSE)
  } else {
    lapply(tasks, one)
  }
  results <- lapply(indices, function(i) {
    result <- results[[i]]
    if (is.list(result) && identical(names(result), c("paths", "value", "digest", "category",
                                                      "message"))) {
      return(result)
    }
    message <- if (inherits(result, "try-error")) {
      conditionMessage(attr(result, "condition"))
    } else {
      "the worker returned no result"
    }
    list(paths = requests[[i]], value = NULL, digest = NULL, category = "error",
         message = message)
  })
  names(results) <- vapply(requests, function(request) request[[1]], "")
  results
}
