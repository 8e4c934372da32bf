# Where a failed decode went wrong. The library's messages say what is wrong
# and, for some faults, at which record; a failure is raised with the rest:
# the artifact it is in, the record and row, and what shows the fault. The search runs only after a failure, and asks
# the library by decoding parts of the request again.

# Raises the failure `envelope` of the decode `request`, list(decoder,
# artifacts, options), with its place. Only decode failures have one to
# find; of an I/O failure the artifact is told, of the rest nothing more.
raise_with_place <- function(envelope, request, call) {
  artifacts <- request$artifacts
  if (!envelope$category %in% c("decode", "cache")) {
    raise_in_artifact(envelope$category, envelope$message, artifacts[[1]], call)
  }
  switch(request$decoder,
         "delimited-text" = , "delimited-text-v3" = , libsvm = raise_line_failure(
           envelope, artifacts[[1]], line_layout(request$decoder, request$options), call),
         NULL)
  raise_in_artifact(envelope$category, envelope$message, artifacts[[1]], call)
}

