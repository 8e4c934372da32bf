# LIBSVM results as sparse matrices, graph results as data frames, igraph
# objects and incidence matrices.

write_svm <- function(text) {
  path <- tempfile(fileext = ".svm")
  writeLines(text, path, sep = "")
  path
}

test_that("a LIBSVM file gives the matrix sparseMatrix builds from its entries", {
  skip_if_not_installed("Matrix")
  path <- write_svm("1 3:0.5 7:-2\n-1\n+2 1:4 10:1e-3\n0 2:1.25 3:-7.5 4:8\n")
  data <- vk_read_libsvm(path, feature_count = 10)
  expected <- Matrix::sparseMatrix(i = c(1, 1, 3, 3, 4, 4, 4), j = c(3, 7, 1, 10, 2, 3, 4),
                                   x = c(0.5, -2, 4, 1e-3, 1.25, -7.5, 8), dims = c(4, 10),
                                   repr = "R")
  expect_s4_class(data$x, "dgRMatrix")
  expect_identical(data$x, expected)
  expect_identical(data$y, c(1, -1, 2, 0))
  expect_identical(names(data), c("x", "y"))
  # The same pair from the decode result, and the result left as it was.
  result <- vk_decode("libsvm", path, "none",
                      list(label_type = "float64", feature_count = 10, target_name = "y"), FALSE)
  before <- result
  expect_identical(vk_as_libsvm(result), data)
  expect_identical(result, before)
})

test_that("a read's matrix is valid as Matrix checks it, and components from elsewhere are checked", {
  skip_if_not_installed("Matrix")
  # Rows without features, at the start, inside and at the end.
  path <- write_svm("0\n1 2:1 5:3\n0\n2 1:-1\n0\n")
  data <- vk_read_libsvm(path, feature_count = 5)
  expect_true(methods::validObject(data$x))
  expect_identical(data$x, Matrix::sparseMatrix(i = c(2, 2, 4), j = c(2, 5, 1), x = c(1, 3, -1),
                                                dims = c(5, 5), repr = "R"))
  # Indices that fall in a row backwards: what the library's decode never
  # gives is still refused by Matrix.
  backwards <- list(name = "x", kind = "sparse_matrix", logical_type = "float64", rows = 1,
                    columns = 5, row_offsets = c(0, 2), column_indices = c(3, 1),
                    values = c(1, 2))
  expect_error(vk_as_sparse_matrix(backwards))
})

test_that("the split gives a training and a test pair of equal width", {
  skip_if_not_installed("Matrix")
  train <- write_svm("1 1:1 4:2\n0 2:3\n")
  test <- write_artifact("7 3:1\n", "gzip")
  gz <- paste0(test, ".gz")
  file.rename(test, gz)
  split <- vk_read_libsvm_split(train, gz, feature_count = 5, label_type = "int64")
  expect_identical(names(split), c("train", "test"))
  expect_identical(split$train$x,
                   Matrix::sparseMatrix(i = c(1, 1, 2), j = c(1, 4, 2), x = c(1, 2, 3),
                                        dims = c(2, 5), repr = "R"))
  expect_identical(split$test$x, Matrix::sparseMatrix(i = 1, j = 3, x = 1, dims = c(1, 5),
                                                      repr = "R"))
  expect_identical(split$train$y, c(1, 0))
  expect_identical(vk_read_libsvm_split(train, gz, 5, "int64", int64 = "character")$test$y,
                   "7")
})

test_that("LIBSVM failures and matrices beyond Matrix's indices are refused", {
  skip_if_not_installed("Matrix")
  path <- write_svm("1 0:1\n")
  failure <- expect_error(vk_read_libsvm(path, feature_count = 3),
                          class = "vellumkite_decode_error")
  expect_identical(conditionMessage(failure), sprintf(
    paste("feature index is out of range at record 1, row 1, in file '%s': 1 0:1;",
          "index 0: the file looks zero-based (scikit-learn's default); write it with",
          "zero_based = False"), path))
  expect_identical(failure$path, path)
  wide <- write_svm("1 1:1\n")
  expect_error(vk_read_libsvm(wide, feature_count = 2^31),
               "exceeds Matrix's integer indices", class = "vellumkite_decode_error")
  expect_identical(dim(vk_read_libsvm(wide, feature_count = 2^31 - 1)$x), c(1L, .Machine$integer.max))
  expect_error(vk_as_sparse_matrix(component_list("v", "float64", 1)),
               "expected a component of kind 'sparse_matrix'")
  expect_error(vk_as_libsvm(list(component_list("v", "float64", 1))),
               "expected a LIBSVM result")
})

graph_nodes <- "id,label,size\n10,a,1.5\n20,,NA\n30,c,3\n"
graph_edges <- "source,target,weight,id\n10,20,0.5,100\n20,20,NA,101\n30,10,2,102\n"
node_types <- c(id = "int64", label = "string", size = "float64")
edge_types <- c(source = "int64", target = "int64", weight = "float64", id = "int64")

read_graph <- function(directed = TRUE, ...) {
  vk_read_graph_tables(write_artifact(graph_nodes), write_artifact(graph_edges), node_types,
                       edge_types, directed = directed, ...)
}

test_that("graph tables come back as a node and an edge data frame with NA", {
  graph <- read_graph()
  expect_identical(names(graph), c("directed", "nodes", "edges"))
  expect_true(graph$directed)
  expect_identical(graph$nodes, data.frame(id = c(10, 20, 30), label = c("a", NA, "c"),
                                           size = c(1.5, NA, 3)))
  expect_identical(graph$edges, data.frame(source = c(10, 20, 30),
                                           target = c(20, 20, 10),
                                           weight = c(0.5, NA, 2),
                                           id = c(100, 101, 102)))
  expect_identical(read_graph(int64 = "character")$nodes$id, c("10", "20", "30"))
  expect_false(read_graph(directed = FALSE)$directed)
  bad_edges <- write_artifact("source,target,weight,id\n10,40,1,1\n")
  expect_error(vk_read_graph_tables(write_artifact(graph_nodes), bad_edges, node_types,
                                    edge_types),
               "unknown entity ID in topology reference", class = "vellumkite_decode_error")
})

test_that("graph tables become an igraph object with every attribute", {
  skip_if_not_installed("igraph")
  for (directed in c(TRUE, FALSE)) {
    graph <- read_graph(directed)
    object <- vk_as_igraph(graph)
    expect_identical(igraph::is_directed(object), directed)
    expect_identical(igraph::vcount(object), 3L)
    expect_identical(igraph::V(object)$name, c("10", "20", "30"))
    expect_identical(igraph::V(object)$label, c("a", NA, "c"))
    expect_identical(igraph::V(object)$size, c(1.5, NA, 3))
    ends <- igraph::ends(object, igraph::E(object))
    # An undirected graph keeps each edge's ends in vertex order.
    expected <- if (directed) c("10", "20", "30", "20", "20", "10") else
      c("10", "20", "10", "20", "20", "30")
    expect_identical(as.vector(ends), expected)
    expect_identical(igraph::E(object)$weight, c(0.5, NA, 2))
    expect_identical(igraph::E(object)$id, c(100, 101, 102))
    expect_identical(sort(igraph::edge_attr_names(object)), c("id", "weight"))
  }
  # From the decode result itself; a node column "name" keeps its own values.
  options <- list(nodes = csv_recipe(list(column("id", "string"), column("name", "string"))),
                  edges = csv_recipe(list(column("source", "string"),
                                          column("target", "string"))),
                  directed = FALSE)
  paths <- c(write_artifact("id,name\nx,first\ny,second\n"),
             write_artifact("source,target\ny,x\n"))
  result <- vk_decode("graph-tables", paths, c("none", "none"), options, FALSE)
  object <- vk_as_igraph(result)
  expect_identical(igraph::V(object)$name, c("first", "second"))
  expect_identical(igraph::V(object)$id, c("x", "y"))
  expect_identical(igraph::ecount(object), 1)
  expect_true(igraph::are_adjacent(object, "first", "second"))
})

# A HIF result as the decoder lays it out: directed, nodes, hyperedges and
# incidences, each with its optional weight and attributes.
hif_components <- function(with_weights = TRUE) {
  parts <- list(
    component_list("directed", "bool", TRUE),
    component_list("nodes/id", "string", c("a", "b", "c")),
    component_list("nodes/colour", "string", c("red", "", "blue"), c(TRUE, FALSE, TRUE)),
    component_list("hyperedges/id", "int64", c("1", "2")),
    component_list("hyperedges/weight", "float64", c(2, 0.5)),
    component_list("incidences/node", "string", c("a", "b", "b", "c", "a")),
    component_list("incidences/edge", "int64", c("1", "1", "2", "2", "1")),
    component_list("incidences/direction", "string", c("tail", "head", "tail", "head", "head")),
    component_list("incidences/weight", "float64", c(1.5, 0, 2, 3, 4),
                   c(TRUE, FALSE, TRUE, TRUE, TRUE))
  )
  if (!with_weights) parts <- parts[!grepl("weight", component_names(parts))]
  parts
}

component_names <- function(parts) vapply(parts, function(part) part$name, "")

test_that("a HIF result becomes node, hyperedge and incidence data frames", {
  frames <- vk_as_graph_frames(hif_components())
  expect_identical(names(frames), c("directed", "nodes", "hyperedges", "incidences"))
  expect_true(frames$directed)
  expect_identical(frames$nodes, data.frame(id = c("a", "b", "c"),
                                            colour = c("red", NA, "blue")))
  expect_identical(frames$hyperedges, data.frame(id = c(1, 2), weight = c(2, 0.5)))
  expect_identical(frames$incidences,
                   data.frame(node = c("a", "b", "b", "c", "a"),
                              edge = c(1, 1, 2, 2, 1),
                              direction = c("tail", "head", "tail", "head", "head"),
                              weight = c(1.5, NA, 2, 3, 4)))
  expect_identical(names(vk_as_graph_frames(hif_components(FALSE))$hyperedges), "id")
  expect_error(vk_as_graph_frames(hif_components()[-1]), "flag 'directed'")
  expect_error(vk_as_data_frame(hif_components()), "different lengths")
})

test_that("a HIF result gives its node-by-hyperedge incidence matrix", {
  skip_if_not_installed("Matrix")
  dimnames <- list(c("a", "b", "c"), c("1", "2"))
  # The incidence of a at hyperedge 1 is listed twice (tail and head): it adds up.
  weighted <- Matrix::sparseMatrix(i = c(1, 2, 2, 3, 1), j = c(1, 1, 2, 2, 1),
                                   x = c(1.5, NA, 2, 3, 4), dims = c(3, 2),
                                   dimnames = dimnames)
  expect_identical(vk_hif_incidence(hif_components()), weighted)
  counts <- Matrix::sparseMatrix(i = c(1, 2, 2, 3, 1), j = c(1, 1, 2, 2, 1), x = rep(1, 5),
                                 dims = c(3, 2), dimnames = dimnames)
  expect_identical(vk_hif_incidence(hif_components(), weights = FALSE), counts)
  expect_identical(vk_hif_incidence(hif_components(FALSE)), counts)
  stray <- hif_components()
  stray[[6]]$values[1] <- "z"
  expect_error(vk_hif_incidence(stray), "names a node or a hyperedge")
  expect_error(vk_hif_incidence(hif_components()[1:3]), "expected a HIF result")
})
