# What a worker of vk_decode_many() does with one artifact: decode it and,
# when asked, convert it as the vk_read_* functions would. Every outcome, a
# success or a failure of the library, of the conversion or of R, is one
# record, so that a failure stays with its artifact.

# The function run for each task, list(paths, compressions). Only the
# settings every artifact shares travel with it, in an environment of its
# own under the base environment; each task brings its own paths. The work
# is decode_artifact()'s, looked up in the package where the function runs,
# so that a worker without the package fails each of its artifacts ("there
# is no package called 'vellumkite'") instead of the whole call.
artifact_worker <- function(settings, progress = NULL) {
  # Where this session loaded the package from, for workers whose library
  # paths lack it (the package loaded with library(lib.loc = )).
  library_path <- dirname(getNamespaceInfo("vellumkite", "path"))
  run <- function(task) {
    record <- tryCatch({
      namespace <- if (isNamespaceLoaded("vellumkite")) {
        asNamespace("vellumkite")
      } else {
        loadNamespace("vellumkite", lib.loc = c(library_path, .libPaths()))
      }
      decode <- get("decode_artifact", envir = namespace, inherits = FALSE)
      decode(task, settings)
    }, error = function(condition) {
      interrupted <- inherits(condition, "vellumkite_interrupted_error")
      list(paths = task$paths, value = NULL, digest = NULL,
           category = if (interrupted) "interrupted" else "error",
           message = conditionMessage(condition))
    })
    if (!is.null(progress)) progress()
    record
  }
  environment(run) <- list2env(list(settings = settings, progress = progress,
                                    library_path = library_path), parent = baseenv())
  run
}

artifact_record <- function(paths, value = NULL, digest = NULL, category = NULL,
                            message = NULL) {
  list(paths = paths, value = value, digest = digest, category = category, message = message)
}

# A conversion that refuses a value (an int64 beyond 2^53 as a double, a
# date that is no day) fails as the library's failures do, with a category
# and a message without the path, which the record holds.
decode_artifact <- function(task, settings) {
  if (identical(settings$as, "frame")) return(read_one_file(task, settings))
  compressions <- task$compressions
  if (is.null(compressions)) {
    compressions <- tryCatch(compressions_for(task$paths, NULL),
                             vellumkite_error = function(condition) condition)
    if (inherits(compressions, "vellumkite_error")) {
      return(artifact_record(task$paths, category = compressions$category,
                             message = compressions$message))
    }
  }
  envelope <- vk_decode(settings$decoder, task$paths, compressions, settings$options,
                        settings$hash)
  if (!is.null(envelope$category)) {
    return(artifact_record(task$paths, category = envelope$category,
                           message = envelope$message))
  }
  value <- envelope$value
  if (settings$as == "read") {
    components <- made_components(value$components, settings$lazy, settings$int64)
    value <- tryCatch(read_form(settings$decoder, components, settings$types, settings$int64),
                      vellumkite_error = function(condition) condition)
    if (inherits(value, "vellumkite_error")) {
      return(artifact_record(task$paths, category = value$category,
                             message = value$library_message))
    }
  }
  artifact_record(task$paths, value, envelope$value$canonical_digest)
}
