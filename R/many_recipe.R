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
