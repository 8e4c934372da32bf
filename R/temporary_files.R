# The files a call writes for the library to read (inputs that are no file,
# samples, pieces). Each is named in the call's scope before it is written,
# and the scope is released by the call's on.exit(), so that no error or
# interrupt leaves one behind.

temporary_scope <- function() {
  scope <- new.env(parent = emptyenv())
  scope$paths <- character()
  scope
}

temporary_path <- function(scope, prefix) {
  path <- tempfile(prefix)
  scope$paths <- c(scope$paths, path)
  path
}

release_scope <- function(scope) {
  unlink(scope$paths)
  scope$paths <- character()
}
