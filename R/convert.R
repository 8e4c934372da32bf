# Conversions of decode results to the objects R users analyse: data frames,
# sparse matrices, graph tables and igraph objects.
#
# The conversions read the components and build new objects; they never
# change a decode result in place, and they never add a class or an
# attribute to it. They are vectorised: a column costs a few passes over its
# values, never an R loop per value.

# The components of whatever the caller holds: an envelope, the value of a
# decoding (list(components, canonical_digest)), or a list of components.
components_of <- function(x, call = NULL) {
  if (is.list(x) && identical(names(x), c("value", "category", "message"))) {
    x <- vk_value(x, call = call)
  }
  if (is.list(x) && "components" %in% names(x) && !is_component(x)) x <- x$components
  if (!is.list(x) || !all(vapply(x, is_component, NA))) {
    stop("expected a decode result or a list of components", call. = FALSE)
  }
  x
}

is_component <- function(x) {
  is.list(x) && all(c("name", "kind", "logical_type", "values") %in% names(x))
}

component_names <- function(components) {
  vapply(components, function(component) component$name, "")
}

# The row of the first value of `bad` (a logical vector), in the library's
# wording of a place.
first_row <- function(bad, name) {
  cell_place(which(bad)[1], name)
}

# A decode-category condition for a value R cannot hold exactly.
refuse_value <- function(message, call = NULL) {
  stop(vk_failure("decode", message, call = call))
}

# int64 text to doubles, refused when any valid value lies beyond 2^53 in
# magnitude (where doubles are no longer exact). as.numeric() rounds each text
# once, so only values that come out at 2^53 or more need their text checked:
# 2^53 itself and 2^53 + 1 both round to 2^53. The result is the only vector
# of the column's length made when every value is readable and within 2^53:
# the extremes and anyNA() look at the numbers without a temporary, and the
# masks of the failure's place are built only when there is something to find.
int64_as_double <- function(values, valid, name, call) {
  numbers <- as.numeric(values)
  # -Inf and Inf keep max() and min() of a column without numbers quiet.
  if (max(numbers, -Inf, na.rm = TRUE) >= 2^53 || min(numbers, Inf, na.rm = TRUE) <= -2^53) {
    wide <- abs(numbers) >= 2^53
    wide[is.na(wide)] <- FALSE
    digits <- sub("^[+-]?0*", "", values[wide])
    beyond <- wide
    beyond[wide] <- digits != "9007199254740992"
    beyond <- beyond & valid
    if (any(beyond)) {
      refuse_value(sprintf(
        "int64 value '%s' %s is beyond 2^53 in magnitude and has no exact double; use int64 = \"character\" or \"integer64\"",
        values[which(beyond)[1]], first_row(beyond, name)), call)
    }
  }
  if (anyNA(numbers)) {
    unreadable <- is.na(numbers) & valid
    if (any(unreadable)) {
      refuse_value(paste(library_text("invalid_int64", values[which(unreadable)[1]]),
                         first_row(unreadable, name)), call)
    }
  }
  numbers
}

# int64 text to bit64's integer64, with bit64's own parser. bit64 keeps the
# lowest 64-bit value, -9223372036854775808, for its NA, so that value is
# refused instead of turning silently into a missing one.
int64_as_integer64 <- function(values, valid, name, call) {
  if (!requireNamespace("bit64", quietly = TRUE)) {
    stop("int64 = \"integer64\" needs the bit64 package, which is not installed",
         call. = FALSE)
  }
  numbers <- bit64::as.integer64(values)
  unreadable <- is.na(numbers) & valid
  if (any(unreadable)) {
    refuse_value(sprintf(
      "int64 value '%s' %s has no integer64 form (bit64 uses -9223372036854775808 for NA); use int64 = \"character\"",
      values[which(unreadable)[1]], first_row(unreadable, name)), call)
  }
  numbers
}

# One vector component as an R column: NA where the value is not valid.
component_column <- function(component, int64, call = NULL) {
  values <- component$values
  valid <- component$valid
  if (component$logical_type == "int64") {
    if (int64 == "double") return(mark_missing(int64_as_double(values, valid, component$name,
                                                               call), valid))
    if (int64 == "integer64") {
      values <- mark_missing(values, valid)
      return(int64_as_integer64(values, valid, component$name, call))
    }
  }
  mark_missing(values, valid)
}

# Integer positions assign faster than a logical mask, and a column with
# nothing missing is returned without a copy and without a mask: all() reads
# the flags in place, where !valid would make a vector of the column's length.
mark_missing <- function(values, valid) {
  if (isTRUE(all(valid))) return(values)
  missing <- which(!valid)
  if (length(missing) > 0) values[missing] <- NA
  values
}

# A data frame of vector components of one length, named by `names`. Built
# directly: data.frame() would check and copy what is already in order.
frame_of <- function(components, names, int64, call) {
  # One int64 form for all, or one per component.
  int64 <- rep_len(int64, length(components))
  columns <- lapply(seq_along(components), function(j) {
    component_column(components[[j]], int64 = int64[[j]], call = call)
  })
  rows <- if (length(columns) == 0) 0L else length(columns[[1]])
  structure(columns, names = names, row.names = .set_row_names(rows), class = "data.frame")
}

check_vectors <- function(components, hint) {
  for (component in components) {
    if (component$kind != "vector") {
      stop(sprintf("component '%s' is a %s, not a column; %s", component$name,
                   component$kind, hint), call. = FALSE)
    }
  }
  lengths <- vapply(components, function(component) length(component$values), 0)
  if (length(unique(lengths)) > 1) {
    stop(sprintf("the components have different lengths; %s", hint), call. = FALSE)
  }
}

#' Decoded columns as a data frame
#'
#' `vk_as_data_frame()` turns the vector components of a decode result into
#' a data frame with one column per component, in the components' order and
#' under their names. It is what [vk_read_delim()] returns, for results
#' already at hand. The result itself is left as it is.
#'
#' @param x A decode result: the envelope returned by [vk_decode()] (a
#'   failed one is raised as an error, see [vk_value()]), its `value`, or a
#'   list of components (decoded or built by hand, see
#'   [vellumkite_logical_component]). All components must be vectors of one
#'   length; graph results convert with [vk_as_graph_frames()], LIBSVM
#'   results with [vk_as_libsvm()].
#' @param int64 How int64 columns come to R, as in the `vk_read_*`
#'   functions: `"double"` (the default) gives doubles and refuses, with an
#'   error of category `"decode"`, any value beyond 2^53 in magnitude, where
#'   doubles would round it; `"integer64"` gives bit64's `integer64` class,
#'   exact (bit64 must be installed); `"character"` keeps the decimal text,
#'   exact.
#'
#' @return A data frame with one row per value. Every value that is not
#'   valid is `NA`; float64 columns are doubles, bool columns logical,
#'   string columns character, int64 columns as `int64` says.
#'
#' @section Types:
#' | Logical type | Column                                                     |
#' |--------------|------------------------------------------------------------|
#' | `"float64"`  | double                                                     |
#' | `"bool"`     | logical                                                    |
#' | `"string"`   | character (UTF-8 where not ASCII)                          |
#' | `"int64"`    | character, `bit64::integer64` or double, by `int64`        |
#'
#' With `int64 = "integer64"`, the value -9223372036854775808 is refused:
#' bit64 uses it to mean `NA`. With `int64 = "double"`, the limit is exact:
#' 9007199254740992 (2^53) converts and 9007199254740993 is refused, with
#' the row and column of the first such value.
#'
#' @seealso [vk_read_delim()] reads a file straight into a data frame;
#'   [vk_digest()] digests a data frame.
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' recipe <- list(columns = list(list(name = "station", type = "string"),
#'                               list(name = "elevation_m", type = "float64"),
#'                               list(name = "readings", type = "int64"),
#'                               list(name = "active", type = "bool"),
#'                               list(name = "note", type = "string")),
#'                delimiter = ",", missing_values = c("NA", ""))
#' result <- vk_decode("delimited-text", stations, "none", recipe, TRUE)
#' frame <- vk_as_data_frame(result)
#' frame
#' mean(frame$elevation_m)
#' str(vk_as_data_frame(result, int64 = "double"))
#' @export
vk_as_data_frame <- function(x, int64 = c("double", "integer64", "character")) {
  int64 <- match.arg(int64)
  call <- sys.call()
  components <- components_of(x, call)
  check_vectors(components, "vk_as_graph_frames() and vk_as_libsvm() convert graph and LIBSVM results")
  frame_of(components, component_names(components), int64, call)
}

#' Graph results as data frames, and as igraph objects
#'
#' `vk_as_graph_frames()` splits the components of a graph result into one
#' data frame per table: for `"graph-tables"` the nodes and the edges, for
#' `"hif"` the nodes, the hyperedges and the incidences, each with its
#' attribute columns. `vk_as_igraph()` builds an igraph object from a
#' graph-tables result. `vk_hif_incidence()` gives a HIF result's
#' node-by-hyperedge incidence matrix as a sparse `Matrix`.
#'
#' @param x For `vk_as_graph_frames()` and `vk_hif_incidence()`: a decode
#'   result of the decoder `"graph-tables"` or `"hif"` (the envelope, its
#'   value, or the list of components). For `vk_as_igraph()`, also the list
#'   that `vk_as_graph_frames()` or [vk_read_graph_tables()] returns.
#' @param int64 How int64 columns come to R, as in [vk_as_data_frame()].
#' @param weights For `vk_hif_incidence()`: `TRUE` to fill the matrix with
#'   the incidences' `"weight"` column where the result has one (`NA` where a
#'   weight is missing), `FALSE` for 1 per incidence.
#'
#' @return
#' * `vk_as_graph_frames()`: a list whose first element `directed` is `TRUE`
#'   or `FALSE`, followed by one data frame per table in the order of the
#'   components: `nodes` and `edges` for graph tables; `nodes`,
#'   `hyperedges` and `incidences` for HIF. A component named
#'   `"<table>/<column>"` becomes the column `<column>` of the data frame
#'   `<table>`; missing values are `NA`, as in [vk_as_data_frame()].
#' * `vk_as_igraph()`: an `igraph` object (the igraph package must be
#'   installed) with one vertex per node, in the node table's order, and one
#'   edge per edge row, in order, directed or not as the result says. Every
#'   node column becomes a vertex attribute of its name and every edge column
#'   but `source` and `target` (or the two that [vk_read_graph_tables()] was
#'   told to read as them, such as `from` and `to`) an edge attribute; when
#'   the node table has no column `"name"`, the vertex attribute `"name"`
#'   holds the IDs as text, so that vertices can be looked up by ID. int64 attributes are taken as
#'   `int64` says.
#' * `vk_hif_incidence()`: a `dgCMatrix` (Matrix must be installed) with one
#'   row per node and one column per hyperedge, in the result's order, named
#'   by their IDs as text; entry (i, j) is the weight (or 1) of the
#'   incidence of node i in hyperedge j and 0 where there is none. An
#'   incidence listed more than once (for example a node at the head and at
#'   the tail of one directed hyperedge) adds up; the incidences' direction
#'   is in `vk_as_graph_frames(x)$incidences$direction`.
#'
#' @seealso [vk_read_graph_tables()] reads the two tables in one call.
#' @examples
#' nodes <- system.file("extdata", "graph-nodes.csv", package = "vellumkite")
#' edges <- system.file("extdata", "graph-edges.csv", package = "vellumkite")
#' options <- list(
#'   nodes = list(columns = list(list(name = "id", type = "int64"),
#'                               list(name = "name", type = "string"),
#'                               list(name = "elevation_m", type = "float64")),
#'                delimiter = ",", missing_values = NULL),
#'   edges = list(columns = list(list(name = "source", type = "int64"),
#'                               list(name = "target", type = "int64"),
#'                               list(name = "km", type = "float64")),
#'                delimiter = ",", missing_values = "NA"),
#'   directed = FALSE)
#' result <- vk_decode("graph-tables", c(nodes, edges), c("none", "none"), options, FALSE)
#' vk_as_graph_frames(result)
#' if (requireNamespace("igraph", quietly = TRUE)) {
#'   graph <- vk_as_igraph(result)
#'   print(graph)
#'   igraph::E(graph)$km
#' }
#'
#' # A HIF result (built by hand here): three nodes, two hyperedges.
#' part <- function(name, type, values) {
#'   list(name = name, kind = "vector", logical_type = type, values = values,
#'        valid = rep(TRUE, length(values)))
#' }
#' hif <- list(part("directed", "bool", FALSE),
#'             part("nodes/id", "string", c("a", "b", "c")),
#'             part("hyperedges/id", "int64", c("1", "2")),
#'             part("incidences/node", "string", c("a", "b", "b", "c")),
#'             part("incidences/edge", "int64", c("1", "1", "2", "2")))
#' vk_as_graph_frames(hif)$incidences
#' if (requireNamespace("Matrix", quietly = TRUE)) vk_hif_incidence(hif)
#' @name vk_as_graph_frames
#' @export
vk_as_graph_frames <- function(x, int64 = c("double", "integer64", "character")) {
  int64 <- match.arg(int64)
  call <- sys.call()
  components <- components_of(x, call)
  names <- component_names(components)
  if (length(components) == 0 || names[[1]] != "directed" ||
      components[[1]]$logical_type != "bool" || length(components[[1]]$values) != 1) {
    stop("expected a graph result, whose first component is the flag 'directed'",
         call. = FALSE)
  }
  tables <- sub("/.*", "", names[-1])
  if (!all(grepl("/", names[-1], fixed = TRUE))) {
    stop("expected graph components named '<table>/<column>'", call. = FALSE)
  }
  frames <- lapply(unique(tables), function(table) {
    in_table <- which(tables == table) + 1L
    check_vectors(components[in_table], sprintf("table '%s' is not a table of columns", table))
    frame_of(components[in_table], sub("^[^/]*/", "", names[in_table]), int64, call)
  })
  names(frames) <- unique(tables)
  c(list(directed = components[[1]]$values), frames)
}

# Graph frames from any of the forms vk_as_igraph() takes.
graph_frames_of <- function(x, int64) {
  if (is.list(x) && is.data.frame(x$nodes) && !is.null(x$directed)) return(x)
  vk_as_graph_frames(x, int64)
}

#' @rdname vk_as_graph_frames
#' @export
vk_as_igraph <- function(x, int64 = c("double", "integer64", "character")) {
  int64 <- match.arg(int64)
  if (!requireNamespace("igraph", quietly = TRUE)) {
    stop("vk_as_igraph() needs the igraph package, which is not installed", call. = FALSE)
  }
  frames <- graph_frames_of(x, int64)
  nodes <- frames$nodes
  edges <- frames$edges
  # vk_read_graph_tables() notes the endpoint columns it read under other names.
  ends <- if (is.data.frame(edges)) attr(edges, "vellumkite_ends")
  ends <- ends %||% c(source = "source", target = "target")
  if (!is.data.frame(edges) || is.null(nodes$id) || is.null(edges[[ends[["source"]]]]) ||
      is.null(edges[[ends[["target"]]]])) {
    stop(sprintf("expected graph tables: nodes with 'id', edges with '%s' and '%s'",
                 ends[["source"]], ends[["target"]]), call. = FALSE)
  }
  ids <- as.character(nodes$id)
  from <- match(as.character(edges[[ends[["source"]]]]), ids)
  to <- match(as.character(edges[[ends[["target"]]]]), ids)
  if (anyNA(from) || anyNA(to)) stop("an edge names a node that is not in the node table",
                                     call. = FALSE)
  graph <- igraph::make_empty_graph(length(ids), directed = isTRUE(frames$directed))
  graph <- igraph::add_edges(graph, as.vector(rbind(from, to)))
  if (is.null(nodes$name)) graph <- igraph::set_vertex_attr(graph, "name", value = ids)
  for (column in names(nodes)) {
    graph <- igraph::set_vertex_attr(graph, column, value = nodes[[column]])
  }
  for (column in setdiff(names(edges), ends)) {
    graph <- igraph::set_edge_attr(graph, column, value = edges[[column]])
  }
  graph
}

#' @rdname vk_as_graph_frames
#' @export
vk_hif_incidence <- function(x, weights = TRUE) {
  if (!requireNamespace("Matrix", quietly = TRUE)) {
    stop("vk_hif_incidence() needs the Matrix package, which is not installed", call. = FALSE)
  }
  components <- components_of(x, sys.call())
  by_name <- structure(components, names = component_names(components))
  needed <- c("nodes/id", "hyperedges/id", "incidences/node", "incidences/edge")
  if (!all(needed %in% names(by_name))) {
    stop("expected a HIF result with the components ",
         paste0("'", needed, "'", collapse = ", "), call. = FALSE)
  }
  nodes <- by_name[["nodes/id"]]$values
  edges <- by_name[["hyperedges/id"]]$values
  rows <- match(by_name[["incidences/node"]]$values, nodes)
  columns <- match(by_name[["incidences/edge"]]$values, edges)
  if (anyNA(rows) || anyNA(columns)) {
    stop("an incidence names a node or a hyperedge that the result does not have",
         call. = FALSE)
  }
  weight <- by_name[["incidences/weight"]]
  entries <- if (weights && !is.null(weight)) {
    component_column(weight, "double", sys.call())
  } else {
    rep(1, length(rows))
  }
  Matrix::sparseMatrix(i = rows, j = columns, x = as.numeric(entries),
                       dims = c(length(nodes), length(edges)),
                       dimnames = list(as.character(nodes), as.character(edges)))
}

#' LIBSVM results as sparse matrices
#'
#' `vk_as_sparse_matrix()` turns one sparse-matrix component into a
#' `Matrix::dgRMatrix` (compressed sparse rows), built from the component's
#' row offsets, column indices and values as they are: no dense matrix is
#' made on the way. `vk_as_libsvm()` converts a whole `"libsvm"` or
#' `"libsvm-split"` result into the feature matrix and the labels, as
#' [vk_read_libsvm()] returns them. Both need the Matrix package.
#'
#' @param component A component of kind `"sparse_matrix"` (see
#'   [vellumkite_logical_component]).
#' @param x A decode result of `"libsvm"` or `"libsvm-split"`: the envelope,
#'   its value, or the list of components.
#' @param int64 How int64 labels come to R, as in [vk_as_data_frame()].
#'
#' @return `vk_as_sparse_matrix()`: a `dgRMatrix` of the component's rows and
#'   columns. Matrix indexes with R integers, so a matrix with more than
#'   2147483647 rows, columns or stored values is refused.
#'
#'   `vk_as_libsvm()`: for a `"libsvm"` result, `list(x, y)` with `x` the
#'   feature matrix (one row per sample) and `y` the labels (double, or by
#'   `int64` for int64 labels); for a `"libsvm-split"` result,
#'   `list(train = list(x, y), test = list(x, y))`.
#'
#' @seealso [vk_read_libsvm()].
#' @examples
#' svm <- system.file("extdata", "sample.svm", package = "vellumkite")
#' recipe <- list(label_type = "float64", feature_count = 10, target_name = "y")
#' result <- vk_decode("libsvm", svm, "none", recipe, FALSE)
#' if (requireNamespace("Matrix", quietly = TRUE)) {
#'   data <- vk_as_libsvm(result)
#'   print(data$x)
#'   print(data$y)
#' }
#' @export
vk_as_sparse_matrix <- function(component) sparse_matrix(component, decoded = FALSE)

# `decoded`: the component comes straight from the library's decode.
sparse_matrix <- function(component, decoded) {
  if (!requireNamespace("Matrix", quietly = TRUE)) {
    stop("sparse matrices need the Matrix package, which is not installed", call. = FALSE)
  }
  if (!is_component(component) || component$kind != "sparse_matrix") {
    stop("expected a component of kind 'sparse_matrix'", call. = FALSE)
  }
  limit <- .Machine$integer.max
  dims <- c(component$rows, component$columns)
  if (any(dims > limit) || length(component$values) > limit) {
    refuse_value(sprintf(
      "sparse matrix '%s' of %.0f x %.0f with %.0f stored values exceeds Matrix's integer indices",
      component$name, dims[1], dims[2], length(component$values)))
  }
  sparse_matrix_of(component, dims, decoded)
}

# The dgRMatrix of a sparse-matrix component. Matrix's validity check reads
# every offset and index; a component from the library's own decode has
# passed the same checks there (offsets from 0 to the value count, rising;
# indices rising within a row and below the column count), so its matrix is
# filled in slot by slot without one. A component from elsewhere is checked.
sparse_matrix_of <- function(component, dims, decoded) {
  class_def <- methods::getClassDef("dgRMatrix", package = "Matrix")
  p <- as.integer(component$row_offsets)
  j <- as.integer(component$column_indices)
  x <- as.numeric(component$values)
  if (!decoded) return(methods::new(class_def, p = p, j = j, x = x, Dim = as.integer(dims)))
  matrix <- methods::new(class_def)
  matrix@p <- p
  matrix@j <- j
  matrix@x <- x
  matrix@Dim <- as.integer(dims)
  matrix
}

#' @rdname vk_as_sparse_matrix
#' @export
vk_as_libsvm <- function(x, int64 = c("double", "integer64", "character")) {
  int64 <- match.arg(int64)
  libsvm_data(x, int64, sys.call(), decoded = FALSE)
}

# vk_as_libsvm() of `x`; `decoded` as for sparse_matrix().
libsvm_data <- function(x, int64, call, decoded) {
  components <- components_of(x, call)
  kinds <- vapply(components, function(component) component$kind, "")
  pair <- function(features, labels) {
    list(x = sparse_matrix(features, decoded), y = component_column(labels, int64, call))
  }
  shape <- c("sparse_matrix", "vector")
  if (identical(kinds, shape)) return(pair(components[[1]], components[[2]]))
  if (identical(kinds, rep(shape, 2))) {
    return(list(train = pair(components[[1]], components[[2]]),
                test = pair(components[[3]], components[[4]])))
  }
  stop("expected a LIBSVM result: features and labels, or a training and a test pair",
       call. = FALSE)
}
