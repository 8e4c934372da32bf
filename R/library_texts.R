# The routines take string bytes as given: UTF-8 for texts, the system's own
# for paths. A name or token that R holds marked Latin-1 would then not match
# the UTF-8 bytes of the file, so the R face turns what it hands on first.

# `x` with every string in it, names included, in UTF-8: a character vector,
# or a list of them at any depth. Attributes and NA stay as they are.
utf8_texts <- function(x) {
  if (!is.null(names(x))) names(x) <- enc2utf8(names(x))
  if (is.character(x)) return(enc2utf8(x))
  if (is.list(x) && !is.object(x)) {
    for (i in seq_along(x)) x[i] <- list(utf8_texts(x[[i]]))
  }
  x
}
