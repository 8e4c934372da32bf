table_recipe <- function(...) csv_recipe(columns = list(...))

graph_options <- function(nodes = table_recipe(column("id", "int64"), column("label", "string")),
                          edges = table_recipe(column("source", "int64"),
                                               column("target", "int64"),
                                               column("weight", "float64")),
                          directed = TRUE) {
  list(nodes = nodes, edges = edges, directed = directed)
}

decode_graph <- function(node_text, edge_text, options = graph_options(), hash = FALSE,
                         compressions = c("none", "none")) {
  paths <- c(write_artifact(node_text, compressions[[1]]),
             write_artifact(edge_text, compressions[[2]]))
  vk_decode("graph-tables", paths, compressions, options, hash)
}

nodes_csv <- "id,label\n1,a\n2,b\n3,\n"
edges_csv <- "source,target,weight\n1,2,0.5\n2,2,NA\n1,2,1.5\n"

test_that("a node table and an edge table become one list of named graph columns", {
  options <- graph_options(edges = csv_recipe(columns = list(column("source", "int64"),
                                                             column("target", "int64"),
                                                             column("weight", "float64")),
                                              missing_values = "NA"))
  value <- expect_envelope_value(decode_graph(nodes_csv, edges_csv, options, hash = TRUE,
                                              compressions = c("gzip", "bzip2")))
  components <- value$components
  names <- vapply(components, function(component) component$name, "")
  expect_identical(names, c("directed", "nodes/id", "nodes/label", "edges/source",
                            "edges/target", "edges/weight"))
  expect_identical(components[[1]]$logical_type, "bool")
  expect_identical(components[[1]]$values, TRUE)
  expect_identical(components[[2]]$values, c("1", "2", "3"))
  expect_identical(components[[3]]$values, c("a", "b", ""))
  # A self loop and two edges between the same nodes are a graph too.
  expect_identical(components[[5]]$values, c("2", "2", "2"))
  expect_identical(components[[6]]$values, c(0.5, 0, 1.5))
  expect_identical(components[[6]]$valid, c(TRUE, FALSE, TRUE))
  expect_identical(expect_envelope_value(vk_canonical(components, TRUE)),
                   value$canonical_digest)

  undirected <- expect_envelope_value(decode_graph(nodes_csv, edges_csv,
                                                   modifyList(options, list(directed = FALSE))))
  expect_identical(undirected$components[[1]]$values, FALSE)
  expect_identical(undirected$components[-1], components[-1])
})

test_that("graph-tables takes exactly two artifacts", {
  path <- write_artifact(nodes_csv)
  for (paths in list(path, c(path, path, path))) {
    expect_envelope_failure(vk_decode("graph-tables", paths, rep("none", length(paths)),
                                      graph_options(), FALSE),
                            "unsupported-decoder", "unsupported decoder or inputs")
  }
})

# Each step of the request runs in order: the node table is decoded before
# the edge options are read, and `directed` is read after both tables.
test_that("the request reports the first failing step", {
  missing <- tempfile()
  plain_edges <- "source,target,weight\n1,2,0.5\n3,1,2\n"
  bad_edges <- graph_options(edges = "x")
  cases <- list(
    list(c(missing, missing), graph_options(), "cache", "No such file or directory (os error 2)"),
    list(c(nodes_csv, missing), list(), "decoded-integrity", "missing field 'nodes'"),
    list(c(nodes_csv, plain_edges), graph_options(nodes = "x"), "decoded-integrity",
         "expected nodes options"),
    list(c(nodes_csv, plain_edges), graph_options(nodes = list(delimiter = ",")),
         "decoded-integrity", "missing field 'columns'"),
    list(c("id,label\nx,a\n", plain_edges), bad_edges, "decode",
         "invalid int64 value 'x' at row 1, column 'id'"),
    list(c(nodes_csv, missing), bad_edges, "cache", "No such file or directory (os error 2)"),
    list(c(nodes_csv, plain_edges), bad_edges, "decoded-integrity", "expected edges options"),
    list(c(nodes_csv, "source,target\n1,2\n"), graph_options(directed = "yes"), "decode",
         "artifact header does not match declared columns"),
    list(c(nodes_csv, plain_edges), graph_options(directed = NA), "decoded-integrity",
         "expected directed to be a boolean"),
    list(c(nodes_csv, plain_edges), graph_options()[c("nodes", "edges")], "decoded-integrity",
         "missing field 'directed'"),
    list(c(nodes_csv, "source,target,weight\n1,4,1\n"), graph_options(), "decode",
         "unknown entity ID in topology reference"),
    list(c("id,label\n1,a\n1,b\n", plain_edges), graph_options(), "decode", "duplicate entity ID"),
    list(c(nodes_csv, plain_edges),
         graph_options(nodes = table_recipe(column("id", "string"), column("label", "string"))),
         "decode", "reference and entity ID types differ"),
    list(c("label\na\n", "weight\n1\n"),
         graph_options(nodes = table_recipe(column("label", "string")),
                       edges = table_recipe(column("weight", "float64"))),
         "decode", "missing topology column id")
  )
  for (case in cases) {
    texts <- case[[1]]
    paths <- vapply(texts, function(text) if (identical(text, missing)) missing else
                      write_artifact(text), "")
    envelope <- vk_decode("graph-tables", unname(paths), c("none", "none"), case[[2]], FALSE)
    expect_envelope_failure(envelope, case[[3]], case[[4]])
  }
})
