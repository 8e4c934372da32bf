# The library hands int64 and string values to R as lazy character vectors:
# each R string is made when R asks for it, and asking for the whole data
# makes them all once. Nothing R code can see differs from an ordinary
# vector. `lazy = FALSE` asks for ordinary vectors instead.

check_lazy <- function(lazy) {
  if (!isTRUE(lazy) && !isFALSE(lazy)) stop("lazy must be TRUE or FALSE", call. = FALSE)
}

# An ordinary character vector with the strings of `values`. Setting an
# element of a lazy vector makes all of its strings in one pass, each
# distinct text once; c() then copies them into a vector of R's own kind.
ordinary_strings <- function(values) {
  if (length(values) > 0L) values[1L] <- values[1L]
  c(values)
}

# The components, with the character values that reach R as character made
# ordinary when `lazy` is FALSE (int64 values read as doubles need no text).
# Other elements, the columns of a frame_request(), are kept as they are.
made_components <- function(components, lazy, int64) {
  if (lazy) return(components)
  lapply(components, function(component) {
    # A column the library made for a frame is made as `lazy` says already.
    if (!is_component(component)) return(component)
    type <- component$logical_type
    if (type == "string" || (type == "int64" && int64 != "double")) {
      component$values <- ordinary_strings(component$values)
    }
    component
  })
}
