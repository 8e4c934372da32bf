# vk_read_delim() of several files: each file read as vk_read_delim() reads
# one, on vk_decode_many()'s backends (in this process, or spread by the
# future plan the session has set), and the frames bound in the files'
# order. The first file to fail, in that order, fails the call with its
# own message and place.

read_delim_files <- function(paths, compression, arguments, id, call) {
  paths <- expand_paths(paths)
  compressions <- compression_per_input(compression, length(paths))
  tasks <- lapply(seq_along(paths), function(i) {
    list(paths = paths[[i]], compressions = compressions[[i]])
  })
  settings <- list(as = "frame", arguments = arguments)
  backend <- choose_backend("auto", 1L, NULL)
  records <- run_tasks(backend, tasks, settings, NULL, 1L, NULL)
  frames <- vector("list", length(records))
  for (i in seq_along(records)) {
    record <- records[[i]]
    if (identical(record$category, "interrupted")) raise_interrupt()
    failure <- record$value$failure
    if (!is.null(failure)) {
      failure$call <- call
      stop(failure)
    }
    if (is.null(record$value$frame)) {
      stop(sprintf("reading file '%s' failed: %s", paths[[i]], record$message), call. = FALSE)
    }
    frames[[i]] <- record$value$frame
  }
  bound_frames(frames, paths, id)
}

# One artifact of read_delim_files(), on a worker: the frame, or the
# vk_read_delim() failure as its condition.
read_one_file <- function(task, settings) {
  frame <- tryCatch(
    do.call(vk_read_delim, c(list(task$paths, compression = task$compressions),
                             settings$arguments)),
    vellumkite_error = function(condition) condition)
  if (inherits(frame, "vellumkite_interrupted_error")) {
    return(artifact_record(task$paths, category = "interrupted", message = "interrupted"))
  }
  if (isTRUE(settings$records)) {
    # A record of vk_decode_many(as = "read"): the frame and its digest, or
    # the failure's category and vk_read_delim()'s message, place included.
    if (inherits(frame, "vellumkite_error")) {
      return(artifact_record(task$paths, category = frame$category,
                             message = conditionMessage(frame)))
    }
    return(artifact_record(task$paths, frame, if (isTRUE(settings$hash)) vk_digest(frame)))
  }
  if (inherits(frame, "vellumkite_error")) {
    return(artifact_record(task$paths, list(failure = frame)))
  }
  artifact_record(task$paths, list(frame = frame))
}

# The frames one after the other, with the column `id` (first) naming each
# row's file when asked. Every frame has the declared columns, so they bind
# column by column; factors take the union of their levels, in order.
bound_frames <- function(frames, paths, id) {
  types <- attr(frames[[1]], "vellumkite_types", exact = TRUE)
  bound <- do.call(rbind, lapply(frames, function(frame) {
    attr(frame, "vellumkite_types") <- NULL
    attr(frame, "vellumkite_bool_values") <- NULL
    frame
  }))
  for (j in which(types == "factor")) {
    values <- bound[[j]]
    bound[[j]] <- factor(as.character(values), levels = sort(levels(values), method = "radix"))
  }
  if (!is.null(id)) {
    files <- rep(paths, vapply(frames, nrow, 0L))
    bound <- cbind(stats::setNames(data.frame(files), id), bound)
  }
  attr(bound, "vellumkite_types") <- types
  bound
}
