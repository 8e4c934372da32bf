table_spec <- function(weight = FALSE, attributes = list()) {
  list(attributes = attributes, weight = weight)
}

hif_recipe <- function(directed = FALSE, node_id = "int64", edge_id = "int64",
                       nodes = table_spec(), hyperedges = table_spec(),
                       incidences = table_spec()) {
  list(directed = directed, node_id = node_id, edge_id = edge_id, nodes = nodes,
       hyperedges = hyperedges, incidences = incidences)
}

decode_hif <- function(json, options = hif_recipe(), compression = "none", hash = FALSE) {
  vk_decode("hif", write_artifact(json, compression), compression, options, hash)
}

component_names <- function(value) vapply(value$components, `[[`, "", "name")

directed_document <- paste0(
  '{"network-type": "directed", "nodes": [{"node": 1, "weight": 0.5}],',
  ' "edges": [{"edge": 10, "attrs": {"label": "caf\u00e9"}}],',
  ' "incidences": [{"node": 1, "edge": 10, "direction": "head"},',
  '                {"node": 2, "edge": 10, "direction": "tail", "attrs": {"role": "x"}}]}')

test_that("a directed HIF document becomes node, hyperedge and incidence columns", {
  options <- hif_recipe(directed = TRUE, nodes = table_spec(weight = TRUE),
                        hyperedges = table_spec(attributes = list(column("label", "string"))),
                        incidences = table_spec(attributes = list(column("role", "string"))))
  value <- expect_envelope_value(decode_hif(directed_document, options, "gzip", hash = TRUE))
  expect_identical(component_names(value),
                   c("directed", "nodes/id", "nodes/weight", "hyperedges/id", "hyperedges/label",
                     "incidences/node", "incidences/edge", "incidences/direction",
                     "incidences/role"))
  components <- setNames(value$components, component_names(value))
  expect_identical(components$directed$values, TRUE)
  # Node 2 is named only by an incidence: it comes after the listed node,
  # with its weight missing.
  expect_identical(components$`nodes/id`$values, c("1", "2"))
  expect_identical(components$`nodes/weight`$values, c(0.5, 0))
  expect_identical(components$`nodes/weight`$valid, c(TRUE, FALSE))
  expect_identical(components$`hyperedges/label`$values, "caf\u00e9")
  expect_identical(Encoding(components$`hyperedges/label`$values), "UTF-8")
  expect_identical(components$`incidences/direction`$values, c("head", "tail"))
  expect_identical(components$`incidences/role`$valid, c(FALSE, TRUE))
  expect_identical(expect_envelope_value(vk_canonical(value$components, TRUE)),
                   value$canonical_digest)
})

test_that("an incidences-only document gives empty tables, and the recipe must match it", {
  value <- expect_envelope_value(decode_hif('{"incidences": []}'))
  expect_identical(component_names(value), c("directed", "nodes/id", "hyperedges/id",
                                             "incidences/node", "incidences/edge"))
  expect_identical(value$components[[1]]$values, FALSE)
  expect_identical(value$components[[2]]$values, character())
  expect_envelope_failure(decode_hif('{"incidences": []}', hif_recipe(directed = TRUE)),
                          "decode", "HIF network type does not match recipe")
  # Every failure of the document is a decode failure, the reader's too.
  expect_envelope_failure(decode_hif('{"incidences": [}'), "decode",
                          "expected value at line 1 column 17")
  # A raw line feed in a string has begun line 2 when it is refused; a tab
  # or a carriage return is a byte of line 1.
  control <- "control character (\\u0000-\\u001F) found while parsing a string"
  for (case in list(list("\n", "line 2 column 0"), list("\t", "line 1 column 8"),
                    list("\r", "line 1 column 8"))) {
    expect_envelope_failure(decode_hif(paste0('{"a":"x', case[[1]], '"}')), "decode",
                            paste(control, "at", case[[2]]))
  }
  expect_envelope_failure(decode_hif('{"incidences": [{"node": 1.0, "edge": 1}]}'), "decode",
                          "invalid HIF ID")
})

test_that("the recipe is read in order after the artifact is opened", {
  path <- write_artifact('{"incidences": []}')
  base <- hif_recipe()
  # The recipe with one key replaced (a list value is taken whole).
  with_key <- function(key, value) {
    options <- base
    options[key] <- list(value)
    options
  }
  cases <- list(
    list(list(), "missing field 'directed'"),
    list(with_key("directed", "no"), "expected directed to be a boolean"),
    list(base[c("directed", "edge_id")], "missing field 'node_id'"),
    list(with_key("node_id", "integer"), "unsupported logical type"),
    list(with_key("edge_id", NA_character_), "expected a nonmissing string"),
    list(base[c("directed", "node_id", "edge_id")], "missing field 'nodes'"),
    list(with_key("nodes", "x"), "expected nodes options"),
    # The attributes are read before the weight, even when both are missing.
    list(with_key("hyperedges", list()), "missing field 'attributes'"),
    list(with_key("incidences", list(attributes = list("x"), weight = FALSE)),
         "expected attribute column"),
    list(with_key("incidences", list(attributes = list())), "missing field 'weight'")
  )
  for (case in cases) {
    expect_envelope_failure(vk_decode("hif", path, "none", case[[1]], FALSE),
                            "decoded-integrity", case[[2]])
  }
  expect_envelope_failure(vk_decode("hif", tempfile(), "none", list(), FALSE),
                          "cache", "No such file or directory (os error 2)")
  expect_envelope_failure(vk_decode("hif", c(path, path), c("none", "none"), base, FALSE),
                          "unsupported-decoder", "unsupported decoder or inputs")
})

# A public sample of the HIF standard, read with the recipe it calls for.
test_that("a sample of the HIF standard decodes", {
  sample <- test_path("fixtures", "hif", "single_incidence_with_weights.json")
  options <- hif_recipe(edge_id = "string", incidences = table_spec(weight = TRUE))
  value <- expect_envelope_value(vk_decode("hif", sample, "none", options, FALSE))
  components <- setNames(value$components, component_names(value))
  expect_identical(components$`incidences/weight`$values, -2)
})

test_that("vk_read_hif gives data frames with NA for missing values, and conditions on faults", {
  skip_if_not_installed("Matrix")
  path <- write_artifact(directed_document)
  graph <- vk_read_hif(path, directed = TRUE, node_weight = TRUE,
                       edge_attributes = c(label = "string"),
                       incidence_attributes = c(role = "string"))
  expect_identical(graph$directed, TRUE)
  expect_identical(graph$nodes, data.frame(id = c(1, 2), weight = c(0.5, NA)))
  expect_identical(graph$incidences$direction, c("head", "tail"))
  expect_identical(graph$incidences$role, c(NA, "x"))
  failure <- tryCatch(vk_read_hif(path), vellumkite_decode_error = function(e) e)
  expect_s3_class(failure, "vellumkite_error")
  expect_identical(conditionMessage(failure),
                   sprintf("HIF network type does not match recipe, in file '%s'", path))

  decoded <- decode_hif(directed_document, hif_recipe(
    directed = TRUE, nodes = table_spec(weight = TRUE), hyperedges = table_spec(attributes = list(column("label", "string"))),
    incidences = table_spec(attributes = list(column("role", "string")))))
  incidence <- vk_hif_incidence(decoded)
  expect_identical(dim(incidence), c(2L, 1L))
  expect_identical(as.vector(as.matrix(incidence)), c(1, 1))
})
