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
run_tasks <- function(backend, tasks, settings, progress, cores, cluster) {
  if (backend != "parallel") {
    one <- artifact_worker(settings, progress)
    if (backend == "sequential") {
      # An artifact that the interrupt stopped ends the call: the rest are
      # not started.
      return(lapply(tasks, function(task) {
        record <- one(task)
        if (identical(record$category, "interrupted")) raise_interrupt()
        record
      }))
    }
    return(future.apply::future_lapply(tasks, one, future.seed = NULL, future.globals = FALSE))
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
