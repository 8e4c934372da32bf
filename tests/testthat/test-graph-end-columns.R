# Edge tables whose endpoint columns are named otherwise than "source" and
# "target", as igraph's "from" and "to" files are.

end_nodes <- "id,name\n1,a\n2,b\n3,c\n"
end_node_columns <- c(id = "int64", name = "string")

edge_lines <- function(header, rows = c("1,2,0.5", "2,3,NA", "3,3,2")) {
  paste0(paste(c(header, rows), collapse = "\n"), "\n")
}

with_row <- function(rows, at, row) replace(rows, at, row)

failure_of <- function(expr) tryCatch(expr, vellumkite_error = function(condition) condition)

# The files the calls copy edge tables to, in the session's temporary directory.
edge_copies <- function() list.files(tempdir(), pattern = "^vellumkite-edges-")

test_that("edge tables with other endpoint names read as the same graph", {
  nodes <- write_artifact(end_nodes)
  expected <- vk_read_graph_tables(nodes, write_artifact(edge_lines("source,target,w")),
                                   end_node_columns,
                                   c(source = "int64", target = "int64", w = "float64"),
                                   directed = TRUE)
  cases <- list(
    igraph = list(header = "from,to,w", compression = "none", ends = c("from", "to")),
    gzip = list(header = "from,to,w", compression = "gzip", ends = c("from", "to")),
    bzip2 = list(header = "from,to,w", compression = "bzip2", ends = c("from", "to")),
    # Quoted header fields, and a name the quotes are needed for.
    quoted = list(header = "\"from\",to,\"w\"", compression = "none", ends = c("from", "to")),
    crlf = list(header = "from,to,w\r", compression = "none", ends = c("from", "to"),
                rows = c("1,2,0.5\r", "2,3,NA\r", "3,3,2\r")),
    one_renamed = list(header = "source,to,w", compression = "none", ends = c("source", "to")),
    odd_names = list(header = "\"a,\"\"b\",to,w", compression = "gzip",
                     ends = c("a,\"b", "to")),
    # The file's "target" column holds the sources.
    swapped = list(header = "target,source,w", compression = "none",
                   ends = c("target", "source"))
  )
  before <- edge_copies()
  for (name in names(cases)) {
    case <- cases[[name]]
    text <- if (is.null(case$rows)) edge_lines(case$header) else edge_lines(case$header, case$rows)
    edges <- write_artifact(text, case$compression)
    columns <- stats::setNames(c("int64", "int64", "float64"), c(case$ends, "w"))
    graph <- vk_read_graph_tables(nodes, edges, end_node_columns, columns, directed = TRUE,
                                  source = case$ends[1], target = case$ends[2])
    expect_identical(names(graph$edges), names(columns), label = name)
    expect_identical(attr(graph$edges, "vellumkite_ends"),
                     c(source = case$ends[1], target = case$ends[2]), label = name)
    renamed <- graph$edges
    attr(renamed, "vellumkite_ends") <- NULL
    names(renamed) <- c("source", "target", "w")
    expect_identical(graph[c("directed", "nodes")], expected[c("directed", "nodes")],
                     label = name)
    expect_identical(renamed, expected$edges, label = name)
  }
  expect_identical(edge_copies(), before)

  text <- I(edge_lines("from,to,w"))
  graph <- vk_read_graph_tables(I(end_nodes), text, end_node_columns,
                                c(from = "int64", to = "int64", w = "float64"),
                                source = "from", target = "to")
  expect_identical(graph$edges$to, c(2, 3, 3))
})

test_that("vk_as_igraph() takes the ends of a graph read under other names", {
  skip_if_not_installed("igraph")
  nodes <- write_artifact(end_nodes)
  from_to <- vk_read_graph_tables(nodes, write_artifact(edge_lines("from,to,w")),
                                  end_node_columns, c(from = "int64", to = "int64", w = "float64"),
                                  directed = TRUE, source = "from", target = "to")
  plain <- vk_read_graph_tables(nodes, write_artifact(edge_lines("source,target,w")),
                                end_node_columns,
                                c(source = "int64", target = "int64", w = "float64"),
                                directed = TRUE)
  object <- vk_as_igraph(from_to)
  expect_identical(igraph::as_edgelist(object), igraph::as_edgelist(vk_as_igraph(plain)))
  expect_identical(igraph::edge_attr_names(object), "w")
})

test_that("endpoint names the edge columns cannot take are refused before reading", {
  missing <- file.path(tempdir(), "no-such-nodes.csv")
  columns <- c(from = "int64", to = "int64", w = "float64")
  cases <- list(
    list(columns, "frm", "to",
         "source = 'frm' names no column of edge_columns, which declare 'from', 'to', 'w'"),
    list(columns, "from", "weight",
         "target = 'weight' names no column of edge_columns, which declare 'from', 'to', 'w'"),
    list(c(from = "int64", to = "int64", to = "int64"), "from", "to",
         "target = 'to' names a repeated column of edge_columns"),
    list(c(from = "int64", to = "int64", source = "string"), "from", "to",
         "edge_columns declare a column 'source' besides source = 'from' and target = 'to'"),
    list(c(source = "int64", to = "int64", target = "string"), "source", "to",
         "edge_columns declare a column 'target' besides source = 'source' and target = 'to'"),
    list(columns, "from", "from", "source and target both name the column 'from'"),
    list(columns, NA_character_, "to", "source and target must each be a single nonempty string"),
    list(columns, c("from", "to"), "to", "source and target must each be a single nonempty string")
  )
  for (case in cases) {
    failure <- expect_error(vk_read_graph_tables(missing, missing, end_node_columns, case[[1]],
                                                 source = case[[2]], target = case[[3]]),
                            case[[4]], fixed = TRUE)
    expect_false(inherits(failure, "vellumkite_error"))
  }
})

test_that("faults of a renamed edge table name the original file, its row and column", {
  nodes <- write_artifact(paste0("id\n", paste(1:3000, collapse = "\n"), "\n"))
  rows <- sprintf("%d,%d", 1:3000, c(2:3000, 1))
  columns <- c(from = "int64", to = "int64")
  read <- function(edges) {
    failure_of(vk_read_graph_tables(nodes, edges, c(id = "int64"), columns,
                                    source = "from", target = "to"))
  }
  cases <- list(
    list(c("from,to", with_row(rows, 2500, "2500,9999")), "gzip",
         "unknown entity ID in topology reference at record 2501, row 2500, in %s: %s",
         "to '9999' is not a node's id", 2501, 2500),
    list(c("from,to", with_row(rows, 10, ",7")), "none",
         "topology IDs cannot be null at record 11, row 10, in %s: %s",
         "its from is missing", 11, 10),
    list(c("from,to", with_row(rows, 2999, "2999,x")), "bzip2",
         "invalid int64 value 'x' at row 2999, column 'target', in %s: %s",
         "column 'target' is the table's 'to'", 3000, 2999),
    # A table with the library's names is no table with the declared ones.
    list(c("source,target", rows), "none",
         "artifact header does not match declared columns at record 1, in %s: %s",
         "header field 1 is 'source' where column 'from' is declared", 1, NULL),
    list(c("from,dest", rows), "gzip",
         "artifact header does not match declared columns at record 1, in %s: %s",
         "header field 2 is 'dest' where column 'to' is declared", 1, NULL)
  )
  before <- edge_copies()
  for (case in cases) {
    edges <- write_artifact(paste0(paste(case[[1]], collapse = "\n"), "\n"), case[[2]])
    failure <- read(edges)
    expect_s3_class(failure, "vellumkite_decode_error")
    table <- sprintf("edge table (file '%s')", edges)
    expect_identical(conditionMessage(failure),
                     sprintf(case[[3]], paste("the", table), case[[4]]))
    expect_identical(failure$path, edges)
    expect_identical(failure$record, case[[5]])
    expect_identical(failure$row, case[[6]])
  }
  expect_identical(edge_copies(), before)
})

test_that("a damaged compressed edge table fails as the library reads it", {
  nodes <- write_artifact(paste0("id\n", paste(1:20000, collapse = "\n"), "\n"))
  text <- paste0("from,to\n", paste(sprintf("%d,%d", 1:20000, c(2:20000, 1)), collapse = "\n"),
                 "\n")
  whole <- readBin(write_artifact(text, "gzip"), "raw", 1e6)
  edges <- tempfile(fileext = ".csv.gz")
  writeBin(whole[seq_len(length(whole) - 200)], edges)
  failure <- failure_of(vk_read_graph_tables(nodes, edges, c(id = "int64"),
                                             c(from = "int64", to = "int64"),
                                             source = "from", target = "to"))
  expect_s3_class(failure, "vellumkite_decode_error")
  expect_identical(failure$path, edges)
  expect_true(endsWith(conditionMessage(failure), sprintf(", in the edge table (file '%s')", edges)))
  plain <- vk_decode("delimited-text", edges, "gzip",
                     csv_recipe(list(column("from", "int64"), column("to", "int64"))), FALSE)
  expect_identical(failure$library_message, plain$message)
})
