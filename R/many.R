# Many artifacts in one call, one artifact per task. The library itself
# stays single-threaded: parallelism is R's, through forked processes, a
# cluster of R processes or the workers of a future plan.

#' Decode many artifacts, optionally in parallel
#'
#' `vk_decode_many()` decodes a list of artifacts with one decoder and one
#' recipe and returns every outcome with its digest, and on request the
#' data frames, matrices or graph frames the `vk_read_*` functions give. A
#' failure in one artifact is reported for that artifact; the others are
#' decoded all the same. The artifacts are decoded in this process, on
#' forked R processes or a cluster through base R's parallel package, or on
#' whatever [future plan][future::plan()] has been set, when the
#' future.apply package is installed: local R processes, machines, or jobs
#' of an HPC scheduler. The library itself always decodes one artifact on
#' one thread.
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
#' @param compressions `NULL` (the default) to tell each file's compression
#'   from its first bytes, as [vk_read_delim()] does (an xz, zip or zstd file
#'   fails, alone, with a message that names its format); otherwise one
#'   compression for all files, or a list shaped like `paths`.
#' @param hash `TRUE` (the default) to compute each artifact's canonical
#'   digest.
#' @param cores The number of forked worker processes, through
#'   [parallel::mclapply()], one artifact per worker at a time; 1 (the
#'   default) asks for none. Forking is not available on Windows, where
#'   `cores` must be 1 (use `cluster`).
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
#'   back from a worker. For the delimited-text decoders each file is read
#'   as [vk_read_delim()] reads it, with all it takes: `columns` may be a
#'   [vk_guess_columns()] proposal (its delimiter, spelling of bools and row
#'   names with it) or use the R face's types, and `options` may also hold
#'   `bool_values`, `row_names` and `tz`; a failure's message is
#'   [vk_read_delim()]'s, with its place and file, and the digest is
#'   [vk_digest()] of the frame.
#' @param int64 With `as = "read"`, how int64 columns and labels come to R,
#'   as for the `vk_read_*` functions: `"double"` (the default),
#'   `"integer64"` or `"character"`. Unused with `as = "decode"`.
#' @param lazy With `as = "read"`, lazy character columns or ordinary ones,
#'   as for the `vk_read_*` functions. A lazy vector that travels back from
#'   another process arrives as an ordinary one, since serialization makes
#'   its strings. Unused with `as = "decode"`.
#' @param backend Where the artifacts are decoded; see the section
#'   *Backends*. `"auto"` (the default) chooses from `cores`, `cluster` and
#'   the future plan; `"sequential"` decodes in this process whatever plan
#'   is set; `"parallel"` uses `cores` or `cluster`; `"future"` the current
#'   future plan (future.apply must be installed). `"sequential"` and
#'   `"future"` take neither `cores` above 1 nor `cluster`.
#' @param chunk_size On a future plan, the number of artifacts each future
#'   (on a scheduler's plan, each job) decodes, one after another. `NULL`
#'   (the default) makes two chunks per worker of a local plan, and eight
#'   jobs on a scheduler's plan or one of more than 32 workers, since each
#'   job costs a start of R: 200 small files make 8 jobs of 25.
#'
#' @return A list with one element per artifact, in the order of `paths`
#'   and named by the first path of each. Each element is a list:
#'   * `paths`: the artifact's paths;
#'   * `value`: the decode value, `list(components, canonical_digest)`, or
#'     with `as = "read"` the converted object; `NULL` on failure;
#'   * `digest`: the canonical digest (`NULL` on failure or when `hash` is
#'     `FALSE`);
#'   * `category`, `message`: `NULL` on success; on failure the envelope's
#'     category and message; with `as = "read"`, the category and message
#'     the `vk_read_*` function gives (for a delimited file its message with
#'     place and file; for the others, a value the conversion refuses, such
#'     as an int64 beyond 2^53 as a double, gives `"decode"` and the message
#'     without the path); or the category `"error"` with R's message
#'     when R itself failed for that artifact (an argument of the wrong form,
#'     a worker process that died, a package the conversion needs missing).
#'
#' @section Backends:
#' With `backend = "auto"`, a `cluster` or `cores` above 1 choose the
#' parallel package. Otherwise, when future.apply is installed and a future
#' plan other than sequential has been set, for example with
#' `future::plan(future::multisession, workers = 4)`, the artifacts are
#' decoded on that plan in chunks of `chunk_size` artifacts, one future per
#' chunk; with no such plan, in this process. A plan set
#' once for a session is thus followed without a change to the call, and
#' `backend = "sequential"` decodes here regardless.
#'
#' An interrupt ends the whole call: in this process the artifacts after
#' the interrupted one are not started, and a worker that an interrupt
#' reached (with the interrupt key, every process of the session's group)
#' stops the call with the condition `"vellumkite_interrupted_error"`
#' rather than a record.
#'
#' Every backend gives the same records. Each worker needs vellumkite
#' installed (a worker without it fails each of its artifacts with the
#' category `"error"`), and reads the files at the paths given. A forked
#' worker that dies fails its artifact; a future whose worker dies or whose
#' job is cancelled fails the artifacts of its chunk, with the category
#' `"error"` and future's account of it, and the call returns every other
#' record; a worker of a parallel cluster that dies stops the call with
#' parallel's error.
#'
#' Only the paths travel to the workers, never the files' data: on a plan
#' whose workers may run on other machines (any plan but sequential,
#' multicore and multisession), the files must be on a file system every
#' node sees, at the same paths, and a relative path is refused, since it
#' would name another file there.
#'
#' @section Progress:
#' When the progressr package is installed, `vk_decode_many()` signals one
#' step per artifact through [progressr::progressor()], and shows nothing
#' unless progress has been asked for: wrap the call in
#' [progressr::with_progress()], or set `progressr::handlers(global = TRUE)`
#' (outside interactive sessions progressr also wants
#' `options(progressr.enable = TRUE)`).
#' In this process each step is signalled as its artifact is done; on a
#' future plan the steps of a chunk come as its future (or job) finishes;
#' with the parallel package, whose workers cannot signal back, the steps
#' come when the results do.
#'
#' @section On a cluster of machines:
#' Start the workers with one R process per core on each machine, use them,
#' and stop them when done. Each worker needs vellumkite installed and the
#' artifacts at the same paths (for example on a shared file system); only
#' the results travel back, so with `as = "read"` the conversion is done
#' beside the files. Two ways give the same records: a parallel cluster
#' passed as `cluster`, or future's cluster plan,
#' `future::plan(future::cluster, workers = c("node1", "node2"))`, followed
#' by `vk_decode_many()` as on one machine.
#'
#' On an HPC cluster with a scheduler (Slurm, SGE, PBS, LSF), the
#' future.batchtools package gives a future plan whose futures are the
#' scheduler's jobs, such as `future::plan(future.batchtools::batchtools_slurm,
#' template = system.file("templates", "slurm.tmpl", package = "vellumkite"))`;
#' the artifacts are then shared out over jobs of `chunk_size` artifacts,
#' each decoding its chunk one artifact after another, and each job's records
#' come back when it is done. The workers load vellumkite from the library
#' this session loaded it from, which must be on the shared file system too.
#'
#' On Spark, where the artifacts live beside the executors, the same pattern
#' runs through `sparklyr::spark_apply()`: distribute a table of paths, and
#' in the function applied to each partition call `vk_decode()` on the
#' partition's paths (vellumkite installed on every executor) and return one
#' row per path with its digest, category and message; the components
#' themselves are best converted or summarised on the executor rather than
#' collected.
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
#' # The data frames of vk_read_delim(), with the columns as a named vector.
#' types <- c(station = "string", elevation_m = "float64", readings = "int64",
#'            active = "bool", note = "string")
#' frames <- vk_decode_many(files, "delimited-text",
#'                          list(columns = types, delimiter = ",", missing_values = c("NA", "")),
#'                          as = "read")
#' frames[[1]]$value
#'
#' # Two local R processes through future, with a progress bar.
#' if (requireNamespace("future.apply", quietly = TRUE) &&
#'     requireNamespace("progressr", quietly = TRUE)) {
#'   old_plan <- future::plan(future::multisession, workers = 2)
#'   progressr::with_progress(
#'     future_results <- vk_decode_many(files, "delimited-text", recipe))
#'   future::plan(old_plan)
#'   identical(future_results, results)
#' }
#'
#' \dontrun{
#' # A cluster of two machines with four workers each.
#' cluster <- parallel::makePSOCKcluster(rep(c("node1", "node2"), each = 4))
#' results <- vk_decode_many(files, "delimited-text", recipe, cluster = cluster)
#' parallel::stopCluster(cluster)
#'
#' # The same machines through future.
#' future::plan(future::cluster, workers = rep(c("node1", "node2"), each = 4))
#' results <- vk_decode_many(files, "delimited-text", recipe)
#'
#' # One Slurm job per chunk of artifacts, from a batchtools template.
#' future::plan(future.batchtools::batchtools_slurm, template = "slurm.tmpl")
#' results <- vk_decode_many(files, "delimited-text", recipe, as = "read")
#' }
#' @export
vk_decode_many <- function(paths, decoder, options, compressions = NULL, hash = TRUE,
                           cores = 1L, cluster = NULL, as = c("decode", "read"),
                           int64 = c("double", "integer64", "character"),
                           backend = c("auto", "sequential", "parallel", "future"),
                           lazy = TRUE, chunk_size = NULL) {
  as <- match.arg(as)
  int64 <- match.arg(int64)
  check_lazy(lazy)
  backend <- choose_backend(match.arg(backend), cores, cluster)
  requests <- if (is.list(paths)) paths else as.list(paths)
  requests <- lapply(requests, expand_paths)
  options <- utf8_texts(options)
  if (is.null(compressions)) {
    # Told from each file's first bytes on the worker, so that a file in a
    # format that is not read fails alone.
    compressions <- rep(list(NULL), length(requests))
  } else if (!is.list(compressions)) {
    compressions <- lapply(requests, compressions_for, compression = compressions)
  } else if (length(compressions) != length(requests)) {
    stop("compressions must be shaped like paths", call. = FALSE)
  }
  if (as == "read") check_read_decoder(decoder)
  if (as == "decode") check_decode_settings(options)
  read_delimited <- as == "read" && decoder %in% c("delimited-text", "delimited-text-v3")
  check_recipe_keys(decoder, options, if (read_delimited) face_only_keys)
  settings <- if (read_delimited) {
    # Read as vk_read_delim() reads each file, with all it takes: a guessed
    # columns object with its delimiter, spelling and row names, dates, the
    # R face's types, and the same places in failures.
    list(as = "frame", arguments = delimited_read_arguments(decoder, options, int64, lazy),
         records = TRUE, hash = hash)
  } else {
    list(decoder = decoder, options = recipe_in_list_form(options), hash = hash,
         as = as, int64 = int64, lazy = lazy,
         types = if (as == "read") declared_types(options))
  }
  tasks <- lapply(seq_along(requests), function(i) {
    list(paths = requests[[i]], compressions = compressions[[i]])
  })
  # Made here, since it finishes when the call that made it returns.
  progress <- if (length(tasks) > 0 && requireNamespace("progressr", quietly = TRUE)) {
    progressr::progressor(steps = length(tasks))
  }
  check_chunk_size(chunk_size)
  results <- run_tasks(backend, tasks, settings, progress, cores, cluster, chunk_size)
  # A worker that an interrupt reached stops the whole call, as it would
  # have in this process.
  if (any(vapply(results, function(result) {
    is.list(result) && identical(result$category, "interrupted")
  }, NA))) {
    raise_interrupt()
  }
  indices <- seq_along(requests)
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

check_chunk_size <- function(chunk_size) {
  if (!is.null(chunk_size) && (!is.numeric(chunk_size) || length(chunk_size) != 1 ||
                               is.na(chunk_size) || chunk_size < 1 ||
                               chunk_size != round(chunk_size))) {
    stop("chunk_size must be NULL or a whole number from 1", call. = FALSE)
  }
}
