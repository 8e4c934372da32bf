# From a file to the R object in one call: the vk_read_* functions build the
# recipe, decode with vk_decode(), raise a failure as a condition and convert
# the components.

# The compression of each path, from its file name unless given.
compressions_for <- function(paths, compression) {
  if (!is.null(compression)) {
    if (!is.character(compression) || !length(compression) %in% c(1L, length(paths))) {
      stop("compression must be a string, or one string per path", call. = FALSE)
    }
    return(rep_len(compression, length(paths)))
  }
  ifelse(grepl("\\.gz$", paths, ignore.case = TRUE), "gzip",
         ifelse(grepl("\\.bz2$", paths, ignore.case = TRUE), "bzip2", "none"))
}

expand_paths <- function(paths) {
  if (!is.character(paths) || length(paths) == 0 || anyNA(paths)) {
    stop("expected file paths as a character vector without NA", call. = FALSE)
  }
  path.expand(paths)
}

# The recipe's column list from a named character vector of type names, or
# the list form as it is.
recipe_columns <- function(columns) {
  if (is.character(columns)) {
    if (is.null(names(columns)) || anyNA(names(columns)) || anyNA(columns)) {
      stop("columns must be named: c(id = \"int64\", name = \"string\")", call. = FALSE)
    }
    return(unname(Map(function(name, type) list(name = name, type = type),
                      names(columns), unname(columns))))
  }
  if (is.list(columns)) return(columns)
  stop("columns must be a named character vector of type names or a list of column lists",
       call. = FALSE)
}

delimited_recipe <- function(columns, delimiter, missing_values) {
  list(columns = recipe_columns(columns), delimiter = delimiter,
       missing_values = missing_values)
}

decode_or_fail <- function(decoder, paths, compressions, options, hash, call) {
  envelope <- vk_decode(decoder, paths, compressions, options, hash)
  vk_value(envelope, path = paths, call = call)
}

#' Read a delimited file into a data frame
#'
#' `vk_read_delim()` decodes one delimited-text artifact (CSV, TSV,
#' semicolon-separated; plain, gzip or bzip2) strictly against the declared
#' columns and returns it as a data frame, with `NA` wherever a value is
#' missing. It is [vk_decode()] with the recipe built from the arguments,
#' a failure raised as an R error (see [vk_value()]), and
#' [vk_as_data_frame()] applied to the components.
#'
#' @param path The file, a single string; `~` is expanded.
#' @param columns The columns in field order, as a named character vector of
#'   type names (`c(id = "int64", name = "string", score = "float64", ok =
#'   "bool")`), or in the recipe's list form
#'   (`list(list(name = "id", type = "int64"), ...)`).
#' @param delimiter The recipe's `delimiter`: `","`, `";"` or `"\t"`.
#' @param missing_values The recipe's `missing_values`: the field texts that
#'   mean "missing", compared exactly; `NULL` for none. The default,
#'   `c("NA", "")`, makes `NA` and empty fields missing in every column.
#' @param header,skip_lines The version-3 recipe's `header` and
#'   `skip_lines`: whether a header line follows `skip_lines` preamble
#'   lines. With the defaults (`TRUE`, `0`) the file starts with its header
#'   and is read by the decoder `"delimited-text"`; otherwise by
#'   `"delimited-text-v3"`.
#' @param compression `"none"`, `"gzip"` or `"bzip2"`; by default taken from
#'   the file name: `.gz` is gzip, `.bz2` bzip2, anything else none.
#' @param int64 How int64 columns come to R: `"character"` (exact decimal
#'   text), `"integer64"` (bit64's class, exact) or `"double"` (refused when
#'   a value is beyond 2^53 in magnitude). See [vk_as_data_frame()].
#'
#' @return A data frame with one column per declared column, named as
#'   declared, and one row per data record: float64 columns are doubles, bool
#'   columns logical, string columns character, int64 columns as `int64`
#'   says, and every missing value is `NA`.
#'
#' @section Failures:
#' Every failure the decoder reports (a bad token, a header that does not
#' match, a missing file, a bad recipe) is raised as an error condition of
#' class `"vellumkite_<category>_error"` and `"vellumkite_error"`, carrying
#' the library's message, the category and the path; see [vk_value()].
#' Nothing is returned in part.
#'
#' @seealso [vk_decode()] for the recipe's rules, [vk_digest()] to compare
#'   the data frame with other readings.
#' @examples
#' stations <- system.file("extdata", "stations.csv", package = "vellumkite")
#' types <- c(station = "string", elevation_m = "float64", readings = "int64",
#'            active = "bool", note = "string")
#' vk_read_delim(stations, types)
#' str(vk_read_delim(stations, types, int64 = "double"))
#'
#' # The compression is taken from the file name.
#' gz <- system.file("extdata", "stations.csv.gz", package = "vellumkite")
#' identical(vk_read_delim(gz, types), vk_read_delim(stations, types))
#'
#' # A tab-separated export with two preamble lines.
#' export <- system.file("extdata", "stations-export.tsv", package = "vellumkite")
#' vk_read_delim(export, types, delimiter = "\t", skip_lines = 2)
#'
#' # A recipe the file does not meet stops with the library's message.
#' wrong <- types
#' wrong[["elevation_m"]] <- "int64"
#' tryCatch(vk_read_delim(stations, wrong),
#'          vellumkite_decode_error = function(condition) conditionMessage(condition))
#' @export
vk_read_delim <- function(path, columns, delimiter = ",", missing_values = c("NA", ""),
                          header = TRUE, skip_lines = 0, compression = NULL,
                          int64 = c("character", "integer64", "double")) {
  int64 <- match.arg(int64)
  call <- sys.call()
  path <- expand_paths(path)
  if (length(path) != 1) stop("path must be a single file", call. = FALSE)
  options <- delimited_recipe(columns, delimiter, missing_values)
  decoder <- "delimited-text"
  plain_start <- is.numeric(skip_lines) && length(skip_lines) == 1 && !is.na(skip_lines) &&
    skip_lines == 0
  if (!isTRUE(header) || !plain_start) {
    decoder <- "delimited-text-v3"
    options$header <- header
    options$skip_lines <- skip_lines
  }
  value <- decode_or_fail(decoder, path, compressions_for(path, compression), options,
                          FALSE, call)
  components <- value$components
  frame_of(components, component_names(components), int64, call)
}

#' Read LIBSVM files into a sparse matrix and labels
#'
#' `vk_read_libsvm()` decodes one LIBSVM file and returns its features as a
#' `Matrix::dgRMatrix` (compressed sparse rows, one row per sample) and its
#' labels as a vector, as `list(x, y)`, the pair scikit-learn's
#' `load_svmlight_file` returns. `vk_read_libsvm_split()` reads a training
#' and a test file with one recipe (the decoder `"libsvm-split"`) and
#' returns `list(train = list(x, y), test = list(x, y))`. Both need the
#' Matrix package.
#'
#' @param path,train,test The files, single strings; `~` is expanded.
#' @param feature_count The recipe's `feature_count`: the number of feature
#'   columns, a whole number from 1. Indices in the file are one-based and
#'   must not exceed it.
#' @param label_type The recipe's `label_type`: `"float64"` or `"int64"`.
#' @param compression `"none"`, `"gzip"` or `"bzip2"`, or one per file for
#'   `vk_read_libsvm_split()`; by default taken from each file name.
#' @param int64 How int64 labels come to R, as in [vk_as_data_frame()].
#'
#' @return `vk_read_libsvm()`: `list(x, y)`, `x` a `dgRMatrix` of
#'   samples by `feature_count` columns and `y` the labels, doubles for
#'   float64 labels. `vk_read_libsvm_split()`:
#'   `list(train = list(x, y), test = list(x, y))`, both matrices with
#'   `feature_count` columns.
#'
#' @section Failures:
#' As for [vk_read_delim()]: every failure is raised as a condition of
#' class `"vellumkite_<category>_error"` with the library's message (see
#' [vk_value()] and the LIBSVM section of [vk_decode()]).
#'
#' @seealso [vk_as_libsvm()] converts a result already at hand.
#' @examples
#' svm <- system.file("extdata", "sample.svm", package = "vellumkite")
#' svm_test <- system.file("extdata", "sample-test.svm", package = "vellumkite")
#' if (requireNamespace("Matrix", quietly = TRUE)) {
#'   data <- vk_read_libsvm(svm, feature_count = 10)
#'   print(data$x)
#'   data$y
#'   split <- vk_read_libsvm_split(svm, svm_test, feature_count = 10)
#'   dim(split$test$x)
#' }
#' @export
vk_read_libsvm <- function(path, feature_count, label_type = c("float64", "int64"),
                           compression = NULL, int64 = c("character", "integer64", "double")) {
  label_type <- match.arg(label_type)
  int64 <- match.arg(int64)
  call <- sys.call()
  path <- expand_paths(path)
  if (length(path) != 1) stop("path must be a single file", call. = FALSE)
  options <- list(label_type = label_type, feature_count = feature_count, target_name = "y")
  value <- decode_or_fail("libsvm", path, compressions_for(path, compression), options,
                          FALSE, call)
  vk_as_libsvm(value$components, int64)
}

#' @rdname vk_read_libsvm
#' @export
vk_read_libsvm_split <- function(train, test, feature_count,
                                 label_type = c("float64", "int64"), compression = NULL,
                                 int64 = c("character", "integer64", "double")) {
  label_type <- match.arg(label_type)
  int64 <- match.arg(int64)
  call <- sys.call()
  paths <- expand_paths(c(train, test))
  if (length(paths) != 2) stop("train and test must be single files", call. = FALSE)
  options <- list(label_type = label_type, feature_count = feature_count, target_name = "y")
  value <- decode_or_fail("libsvm-split", paths, compressions_for(paths, compression),
                          options, FALSE, call)
  vk_as_libsvm(value$components, int64)
}

#' Read a node table and an edge table as a graph
#'
#' `vk_read_graph_tables()` decodes a graph given as two delimited tables
#' (the decoder `"graph-tables"`), checks it as one graph, and returns its
#' nodes and edges as data frames; `vk_as_igraph()` of the result gives an
#' igraph object.
#'
#' @param nodes,edges The node table and the edge table, single strings;
#'   `~` is expanded.
#' @param node_columns,edge_columns The tables' columns, in the forms
#'   [vk_read_delim()] takes. The node table needs an `id` column, the edge
#'   table `source` and `target` columns of the same type (int64 or string).
#' @param directed Whether the edges are directed; recorded in the result.
#' @param delimiter,missing_values As in [vk_read_delim()], for both tables.
#' @param compression One compression for both files or one per file; by
#'   default taken from each file name.
#' @param int64 How int64 columns come to R, as in [vk_as_data_frame()].
#'
#' @return `list(directed, nodes, edges)`: the flag and two data frames, as
#'   [vk_as_graph_frames()] gives them.
#'
#' @section Failures:
#' As for [vk_read_delim()]; the graph's own checks (unknown or repeated IDs)
#' are `"vellumkite_decode_error"` conditions. See the graph-tables section
#' of [vk_decode()].
#'
#' @seealso [vk_as_graph_frames()], [vk_as_igraph()].
#' @examples
#' nodes <- system.file("extdata", "graph-nodes.csv", package = "vellumkite")
#' edges <- system.file("extdata", "graph-edges.csv", package = "vellumkite")
#' graph <- vk_read_graph_tables(
#'   nodes, edges,
#'   node_columns = c(id = "int64", name = "string", elevation_m = "float64"),
#'   edge_columns = c(source = "int64", target = "int64", km = "float64"))
#' graph$edges
#' if (requireNamespace("igraph", quietly = TRUE)) vk_as_igraph(graph)
#' @export
vk_read_graph_tables <- function(nodes, edges, node_columns, edge_columns, directed = FALSE,
                                 delimiter = ",", missing_values = c("NA", ""),
                                 compression = NULL,
                                 int64 = c("character", "integer64", "double")) {
  int64 <- match.arg(int64)
  call <- sys.call()
  paths <- expand_paths(c(nodes, edges))
  if (length(paths) != 2) stop("nodes and edges must be single files", call. = FALSE)
  options <- list(nodes = delimited_recipe(node_columns, delimiter, missing_values),
                  edges = delimited_recipe(edge_columns, delimiter, missing_values),
                  directed = directed)
  value <- decode_or_fail("graph-tables", paths, compressions_for(paths, compression), options,
                          FALSE, call)
  vk_as_graph_frames(value$components, int64)
}

#' Read a HIF hypergraph
#'
#' `vk_read_hif()` decodes a hypergraph in the HIF JSON format (the decoder
#' `"hif"`) and returns its nodes, hyperedges and incidences as data frames;
#' [vk_hif_incidence()] of the decoded components gives the node-by-hyperedge
#' incidence matrix.
#'
#' @param path The HIF document, a single string; `~` is expanded.
#' @param node_id,edge_id The type of the node and of the hyperedge IDs:
#'   `"int64"` or `"string"`.
#' @param directed Whether the hypergraph is directed: the document must
#'   say so in its `"network-type"`, and every incidence carries a
#'   `"direction"`.
#' @param node_attributes,edge_attributes,incidence_attributes The declared
#'   attribute columns of each table, in the forms [vk_read_delim()] takes
#'   for `columns` (for example `c(name = "string")`); none by default.
#' @param node_weight,edge_weight,incidence_weight Whether that table's rows
#'   carry a `"weight"` number.
#' @param compression `"none"`, `"gzip"` or `"bzip2"`; by default taken from
#'   the file name.
#' @param int64 How int64 columns come to R, as in [vk_as_data_frame()].
#'
#' @return `list(directed, nodes, hyperedges, incidences)`: the flag and
#'   three data frames, as [vk_as_graph_frames()] gives them.
#'
#' @section Failures:
#' A document that departs from the recipe raises a `"vellumkite_decode_error"`
#' condition with the library's message; see the HIF section of
#' [vk_decode()] for the rules and messages.
#'
#' @seealso [vk_as_graph_frames()], [vk_hif_incidence()].
#' @examples
#' hif <- system.file("extdata", "sample-hif.json", package = "vellumkite")
#' hypergraph <- vk_read_hif(hif, node_id = "int64", edge_id = "string",
#'                           node_attributes = c(name = "string"), node_weight = TRUE,
#'                           edge_attributes = c(km = "float64"), incidence_weight = TRUE)
#' hypergraph$nodes
#' hypergraph$incidences
#' @export
vk_read_hif <- function(path, node_id = c("int64", "string"), edge_id = c("int64", "string"),
                        directed = FALSE, node_attributes = character(),
                        edge_attributes = character(), incidence_attributes = character(),
                        node_weight = FALSE, edge_weight = FALSE, incidence_weight = FALSE,
                        compression = NULL, int64 = c("character", "integer64", "double")) {
  node_id <- match.arg(node_id)
  edge_id <- match.arg(edge_id)
  int64 <- match.arg(int64)
  call <- sys.call()
  paths <- expand_paths(path)
  if (length(paths) != 1) stop("path must be a single file", call. = FALSE)
  table <- function(attributes, weight) {
    columns <- if (length(attributes) == 0) list() else recipe_columns(attributes)
    list(attributes = columns, weight = weight)
  }
  options <- list(directed = directed, node_id = node_id, edge_id = edge_id,
                  nodes = table(node_attributes, node_weight),
                  hyperedges = table(edge_attributes, edge_weight),
                  incidences = table(incidence_attributes, incidence_weight))
  value <- decode_or_fail("hif", paths, compressions_for(paths, compression), options, FALSE,
                          call)
  vk_as_graph_frames(value$components, int64)
}
