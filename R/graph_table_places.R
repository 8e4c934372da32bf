# The place of a graph check's failure in a node or edge table: the
# library checks the decoded tables as one graph and says what is wrong,
# not where. The same checks, run in the library's order over the tables
# decoded one by one, find the first row at fault; it is reported only when
# the first fault found is the one the library reported.

# The first fault of the graph made of the decoded `nodes` and `edges`
# components, as list(message, table, row, shown), `table` 1 for the node
# table and 2 for the edge table, `row` NULL for a fault of a whole column;
# or NULL when the checks pass. `ends`, c(source = , target = ), are the
# names the table itself gives its endpoint columns, which `shown` uses.
first_graph_fault <- function(nodes, edges, ends = NULL) {
  ids <- component_named(nodes, "id")
  if (is.null(ids)) return(graph_fault(library_text("topology_missing_column", "id"), 1))
  fault <- entity_id_fault(ids, 1)
  if (!is.null(fault)) return(fault)
  for (end in c("source", "target")) {
    references <- component_named(edges, end)
    if (is.null(references)) return(graph_fault(library_text("topology_missing_column", end), 2))
    named <- if (is.null(ends)) end else escape_text(ends[[end]])
    if (!identical(references$logical_type, ids$logical_type)) {
      return(graph_fault(library_text("topology_reference_type"), 2, shown = sprintf(
        "column '%s' is %s where node IDs are %s", named, references$logical_type,
        ids$logical_type)))
    }
    missing <- which(!references$valid)
    if (length(missing) > 0) {
      return(graph_fault(library_text("topology_null_id"), 2, missing[1],
                         sprintf("its %s is missing", named)))
    }
    unknown <- which(!(references$values %in% ids$values))
    if (length(unknown) > 0) {
      row <- unknown[1]
      return(graph_fault(library_text("topology_unknown_reference"), 2, row, sprintf(
        "%s '%s' is not a node's id", named, escape_text(references$values[row]))))
    }
  }
  edge_ids <- component_named(edges, "id")
  if (!is.null(edge_ids)) return(entity_id_fault(edge_ids, 2))
  NULL
}

# The first fault of an ID column: a missing ID, then a type that is no ID
# type, then an ID that an earlier row already has.
entity_id_fault <- function(ids, table) {
  missing <- which(!ids$valid)
  if (length(missing) > 0) {
    return(graph_fault(library_text("topology_null_id"), table, missing[1],
                       "its id is missing"))
  }
  if (!ids$logical_type %in% c("int64", "string")) {
    return(graph_fault(library_text("topology_id_type"), table,
                       shown = sprintf("column 'id' is %s", ids$logical_type)))
  }
  repeated <- which(duplicated(ids$values))
  if (length(repeated) > 0) {
    row <- repeated[1]
    return(graph_fault(library_text("topology_duplicate_id"), table, row, sprintf(
      "id '%s' is already the id of row %d", escape_text(ids$values[row]),
      match(ids$values[row], ids$values))))
  }
  NULL
}

graph_fault <- function(message, table, row = NULL, shown = NULL) {
  list(message = message, table = table, row = row, shown = shown)
}

component_named <- function(components, name) {
  for (component in components) if (identical(component$name, name)) return(component)
  NULL
}
