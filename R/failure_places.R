# Where a failed decode went wrong. The library's messages say what is wrong
# and, for some faults, at which record; a failure is raised with the rest:
# the artifact it is in (of the two a request may have), the record and row,
# and what shows the fault. The search runs only after a failure, and asks
# the library by decoding parts of the request again.

# Raises the failure `envelope` of the decode `request`, list(decoder,
# artifacts, options), with its place. Only decode failures have one to
# find; of an I/O failure the artifact is told, of the rest nothing more.
# The search reads the artifacts again, so it runs only where that gives
# the same bytes without waiting (see reopenable()).
raise_with_place <- function(envelope, request, call) {
  artifacts <- request$artifacts
  if (!envelope$category %in% c("decode", "cache") ||
      !all(vapply(artifacts, reopenable, NA))) {
    artifact <- if (length(artifacts) == 1) artifacts[[1]] else either_artifact(artifacts)
    raise_in_artifact(envelope$category, envelope$message, artifact, call,
                      remedy = recipe_remedy(envelope$message, request$options))
  }
  switch(request$decoder,
         "delimited-text" = , "delimited-text-v3" = , libsvm = raise_line_failure(
           envelope, artifacts[[1]], line_layout(request$decoder, request$options), call),
         "libsvm-split" = raise_split_failure(envelope, artifacts, request$options, call),
         "graph-tables" = raise_graph_failure(envelope, artifacts, request$options, call),
         hif = raise_hif_failure(envelope, artifacts[[1]], request$options, call))
  raise_in_artifact(envelope$category, envelope$message, artifacts[[1]], call)
}

# A LIBSVM split fails in its training or its test set, which the message
# does not say: the training set decoded alone tells.
raise_split_failure <- function(envelope, artifacts, options, call) {
  sets <- in_roles(artifacts, c("the training set", "the test set"))
  layout <- line_layout("libsvm", options)
  outcome <- decode_outcome(decode_alone("libsvm", sets[[1]], options), envelope)
  if (outcome == "same") raise_line_failure(envelope, sets[[1]], layout, call)
  if (outcome == "pass") raise_line_failure(envelope, sets[[2]], layout, call)
  raise_in_artifact(envelope$category, envelope$message, either_artifact(sets), call)
}

# A graph fails in one of its tables, or in the checks of both as one
# graph. Each table is decoded alone, the node table first as the library
# reads it: the first to fail as the request did holds the fault; when both
# pass, the graph checks are run over them to find the row at fault.
raise_graph_failure <- function(envelope, artifacts, options, call) {
  tables <- in_roles(artifacts, c("the node table", "the edge table"))
  recipes <- list(options$nodes, options$edges)
  decoded <- list()
  for (i in 1:2) {
    result <- decode_alone("delimited-text", tables[[i]], recipes[[i]])
    outcome <- decode_outcome(result, envelope)
    if (outcome == "same") {
      raise_line_failure(envelope, tables[[i]], line_layout("delimited-text", recipes[[i]]),
                         call)
    }
    if (outcome == "other") break
    decoded[[i]] <- result$value$components
  }
  if (length(decoded) == 2 && identical(envelope$category, "decode")) {
    fault <- first_graph_fault(decoded[[1]], decoded[[2]], tables[[2]]$ends)
    if (!is.null(fault) && identical(fault$message, envelope$message)) {
      # A table's records are its header and then one per row.
      row <- if (!is.null(fault$row)) as.numeric(fault$row)
      record <- if (!is.null(row)) row + 1
      raise_in_artifact(envelope$category, envelope$message, tables[[fault$table]], call,
                        record = record, row = row, shown = fault$shown)
    }
  }
  raise_in_artifact(envelope$category, envelope$message, either_artifact(tables), call)
}

decode_alone <- function(decoder, artifact, options) {
  library_decode(decoder, artifact$path, artifact$compression, options)
}

# The artifacts of a request, each named by its role in it.
in_roles <- function(artifacts, roles) {
  Map(function(artifact, role) {
    artifact$label <- sprintf("%s (%s)", role, artifact$label)
    artifact
  }, artifacts, roles)
}

# One of the artifacts, when which one cannot be told.
either_artifact <- function(artifacts) {
  kept <- Filter(function(artifact) !isTRUE(artifact$temporary), artifacts)
  paths <- vapply(kept, function(artifact) artifact$reported_path %||% artifact$path, "")
  list(label = paste(vapply(artifacts, function(artifact) artifact$label, ""),
                     collapse = " or "),
       path = if (length(paths) > 0) paths, temporary = FALSE)
}
