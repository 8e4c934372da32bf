# vk_decode_many() takes a recipe's columns in the named-vector form of the
# vk_read_* functions too, c(id = "int64", name = "character"). The library
# reads only its list form, so they are turned into it once, before the
# recipe goes out to the workers.

# The tables of the graph decoders, and the keys under which they declare
# their columns: "columns" for graph tables, "attributes" for HIF.
column_tables <- c("nodes", "edges", "hyperedges", "incidences")
column_keys <- c("columns", "attributes")

# Columns in the list form. A character vector is the named-vector form;
# anything else is the library's to accept or refuse.
columns_list_form <- function(columns) {
  if (!is.character(columns)) return(columns)
  if (length(columns) == 0) return(list())
  recipe_columns(columns)
}

# The recipe with every column declaration in the list form. Keys a decoder
# does not read are turned too: it ignores them either way.
recipe_in_list_form <- function(options) {
  if (!is.list(options)) return(options)
  if (!is.null(options[["columns"]])) {
    options[["columns"]] <- columns_list_form(options[["columns"]])
  }
  for (table in column_tables) {
    if (!is.list(options[[table]])) next
    for (key in column_keys) {
      if (!is.null(options[[table]][[key]])) {
        options[[table]][[key]] <- columns_list_form(options[[table]][[key]])
      }
    }
  }
  options
}

# A key that the decoder does not read is refused with the keys it does read
# (a typo would otherwise be ignored), at the top of the recipe and in each
# table's sublist. `face_keys` are read by the R face beside the library's.
check_recipe_keys <- function(decoder, options, face_keys = character()) {
  known <- recipe_keys[[decoder]]
  if (is.null(known) || !is.list(options)) return(invisible())
  refuse_unknown_keys(options, c(known, face_keys), sprintf("the \"%s\" recipe", decoder))
  table_keys <- recipe_table_keys[[decoder]]
  for (table in intersect(names(options), intersect(known, column_tables))) {
    if (is.list(options[[table]]) && !is.null(table_keys)) {
      refuse_unknown_keys(options[[table]], table_keys,
                          sprintf("the \"%s\" table of the \"%s\" recipe", table, decoder))
    }
  }
}

refuse_unknown_keys <- function(options, known, what) {
  given <- names(options) %||% rep("", length(options))
  unknown <- setdiff(given, known)
  if (length(unknown) == 0) return(invisible())
  quoted <- function(keys) paste0("'", keys, "'", collapse = ", ")
  stop(sprintf("%s has no key %s; its keys are %s", what, quoted(unknown), quoted(known)),
       call. = FALSE)
}
