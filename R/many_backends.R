# Where vk_decode_many() runs its artifacts: in this process, on the
# parallel package's forked workers or cluster, or on the future plan the
# user has set, which may be local processes, machines or jobs of an HPC
# scheduler (future.batchtools).

# The backend asked for, or under "auto" the parallel package when given
# cores or a cluster, else the user's future plan when it is not sequential,
# so that a plan set once for a session is followed without naming it here.
choose_backend <- function(backend, cores, cluster) {
  wants_parallel <- !is.null(cluster) || cores > 1
  if (backend == "auto") {
    if (wants_parallel) return("parallel")
    return(if (future_plan_is_set()) "future" else "sequential")
  }
  if (backend == "parallel") return(if (wants_parallel) "parallel" else "sequential")
  if (wants_parallel) {
    stop(sprintf("backend = \"%s\" takes neither cores nor cluster", backend), call. = FALSE)
  }
  if (backend == "future" && !requireNamespace("future.apply", quietly = TRUE)) {
    stop("backend = \"future\" needs the future.apply package, which is not installed",
         call. = FALSE)
  }
  backend
}

future_plan_is_set <- function() {
  requireNamespace("future.apply", quietly = TRUE) && !inherits(future::plan(), "sequential")
}

# The records of the tasks, in their order, with one step of `progress`
# (NULL for none) per artifact. Decoding draws no random numbers, so futures
# get no seeds and no check of the generator; and the worker function
# carries all it needs, so no globals are looked for.
run_tasks <- function(backend, tasks, settings, progress, cores, cluster, chunk_size = NULL) {
  if (backend == "sequential") {
    one <- artifact_worker(settings, progress)
    # An artifact that the interrupt stopped ends the call: the rest are
    # not started.
    return(lapply(tasks, function(task) {
      record <- one(task)
      if (identical(record$category, "interrupted")) raise_interrupt()
      record
    }))
  }
  if (backend == "future") {
    check_shared_paths(tasks)
    return(run_future_chunks(tasks, artifact_worker(settings), chunk_size, progress))
  }
  # The parallel package's workers have no way to signal back, so the steps
  # are taken here once the records are in.
  one <- artifact_worker(settings)
  records <- if (!is.null(cluster)) {
    parallel::parLapplyLB(cluster, tasks, one)
  } else {
    if (.Platform$OS.type != "unix") stop("cores > 1 needs forking; use cluster", call. = FALSE)
    parallel::mclapply(tasks, one, mc.cores = cores, mc.preschedule = FALSE)
  }
  if (!is.null(progress)) for (task in tasks) progress()
  records
}

# The tasks in chunks of `chunk_size`, one future each (on a scheduler's
# plan, one job), all created at once and collected as they finish, so that
# a progress step comes as each chunk is done. A future that fails as a
# whole (its job cancelled or its worker killed) fails only its own
# artifacts, with what future says of it; the others keep their records.
run_future_chunks <- function(tasks, one, chunk_size, progress) {
  chunk_size <- chunk_size %||% default_chunk_size(length(tasks))
  chunks <- split(seq_along(tasks), ceiling(seq_along(tasks) / chunk_size))
  futures <- lapply(chunks, function(chunk) {
    chunk_tasks <- tasks[chunk]
    future::future(lapply(chunk_tasks, one), globals = list(chunk_tasks = chunk_tasks, one = one),
                   packages = character(), seed = NULL, lazy = FALSE)
  })
  records <- vector("list", length(tasks))
  pending <- seq_along(futures)
  while (length(pending) > 0) {
    # A future whose worker is gone fails when asked whether it is done.
    states <- lapply(futures[pending], function(chunk_future) {
      tryCatch(future::resolved(chunk_future), error = function(condition) condition)
    })
    done <- pending[vapply(states, function(state) !isFALSE(state), NA)]
    for (k in done) {
      chunk <- chunks[[k]]
      state <- states[[match(k, pending)]]
      value <- if (inherits(state, "error")) {
        state
      } else {
        tryCatch(future::value(futures[[k]]), error = function(condition) condition)
      }
      if (inherits(value, "error")) {
        fate <- sprintf("the job of this artifact ended without its result: %s",
                        conditionMessage(value))
        value <- lapply(tasks[chunk], function(task) {
          artifact_record(task$paths, category = "error", message = fate)
        })
      }
      records[chunk] <- value
      if (!is.null(progress)) for (i in chunk) progress()
    }
    pending <- setdiff(pending, done)
    if (length(pending) > 0 && length(done) == 0) Sys.sleep(0.05)
  }
  records
}

# Chunks enough to keep a local plan's workers busy (two per worker), and on
# a scheduler's plan, whose workers are jobs that each cost a start, a
# handful of jobs: 200 small files make 8 jobs of 25.
default_chunk_size <- function(count) {
  workers <- future::nbrOfWorkers()
  jobs <- if (is.finite(workers) && workers <= 32 && !inherits(future::plan(), "batchtools")) {
    2 * workers
  } else {
    8
  }
  max(1L, as.integer(ceiling(count / jobs)))
}

# Only paths travel to the workers of a plan, not data: on a plan whose
# workers may run elsewhere, a relative path would name another file there.
check_shared_paths <- function(tasks) {
  if (inherits(future::plan(), c("sequential", "uniprocess", "multicore", "multisession"))) {
    return(invisible())
  }
  for (task in tasks) {
    relative <- task$paths[!is_absolute_path(task$paths)]
    if (length(relative) > 0) {
      stop(sprintf(paste(
        "'%s' is a relative path, and this future plan may run its workers on other machines,",
        "which are sent the paths and read the files themselves: give absolute paths on a",
        "file system every node sees"), relative[1]), call. = FALSE)
    }
  }
}

is_absolute_path <- function(paths) {
  grepl("^(/|[A-Za-z]:[/\\\\]|\\\\\\\\)", paths)
}
