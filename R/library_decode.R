# Every decode the R face makes goes through here. An interrupt that the
# library caught comes back as an envelope like any failure; it ends the
# whole call at once, so that a probe, a piece of the place search or one
# artifact of many is never taken for a file's fault.

# vk_decode(), with an "interrupted" envelope raised as the interrupt.
library_decode <- function(decoder, paths, compressions, options, hash = FALSE) {
  envelope <- vk_decode(decoder, paths, compressions, options, hash)
  if (identical(envelope$category, "interrupted")) raise_interrupt()
  envelope
}

raise_interrupt <- function() stop(vk_failure("interrupted", "interrupted"))

is_interrupt <- function(condition) inherits(condition, "vellumkite_interrupted_error")

# A handler for tryCatch() that turns a failure into `value` but lets an
# interrupt go on ending the call.
unless_interrupted <- function(value) {
  function(condition) {
    if (is_interrupt(condition)) stop(condition)
    value
  }
}

# The decode of some bytes, as a plain artifact of their own: the envelope.
decode_bytes <- function(decoder, bytes, options, hash = FALSE) {
  path <- tempfile("vellumkite-piece-")
  on.exit(unlink(path))
  writeBin(bytes, path)
  library_decode(decoder, path, "none", options, hash)
}
