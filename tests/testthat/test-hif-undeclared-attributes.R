# "undeclared HIF attribute" says neither the name nor the table; vk_read_hif()
# adds both, as the library confirms them, and keeps the library's text.

undeclared_failure <- function(document, compression = "none", ...) {
  path <- write_artifact(document, compression)
  failure <- expect_error(vk_read_hif(path, ...), class = "vellumkite_decode_error")
  expect_identical(failure$library_message, "undeclared HIF attribute")
  failure$in_file <- sprintf("undeclared HIF attribute, in file '%s'", path)
  failure
}

test_that("the undeclared attribute is named with its table", {
  cases <- list(
    list(name = "an attribute of the second node, beside a declared one",
         document = paste0('{"nodes": [{"node": 1, "attrs": {"name": "a"}},',
                           ' {"node": 2, "attrs": {"name": "b", "colour": "red"}}],',
                           ' "incidences": [{"node": 1, "edge": 1}]}'),
         args = list(node_attributes = c(name = "string")),
         remedy = "declare the nodes' attribute 'colour' in node_attributes, with its type"),
    list(name = "an incidence attribute that the nodes declare",
         document = paste0('{"nodes": [{"node": 1, "attrs": {"role": "hub"}}],',
                           ' "incidences": [{"node": 1, "edge": 1, "attrs": {"role": 2}}]}'),
         args = list(node_attributes = c(role = "string")),
         remedy = paste("declare the incidences' attribute 'role' in incidence_attributes,",
                        "with its type")),
    # "size" is also a node's value and a metadata key: only the hyperedges
    # hold it undeclared.
    list(name = "a hyperedge attribute whose text is elsewhere too, compressed",
         document = paste0('{"metadata": {"colour": 1, "size": "size"},',
                           ' "nodes": [{"node": 1, "attrs": {"label": "size"}}],',
                           ' "edges": [{"edge": 1, "attrs": {"size": 3}}],',
                           ' "incidences": [{"node": 1, "edge": 1}]}'),
         compression = "gzip", args = list(node_attributes = c(label = "string")),
         remedy = "declare the hyperedges' attribute 'size' in edge_attributes, with its type"),
    # Declaring one alone leaves the other failing as before; the one the
    # library met first is named.
    list(name = "two undeclared attributes in two tables",
         document = paste0('{"nodes": [{"node": 1, "attrs": {"colour": null}}],',
                           ' "incidences": [{"node": 1, "edge": 1, "attrs": {"role": 1}}]}'),
         remedy = "declare the nodes' attribute 'colour' in node_attributes, with its type"),
    # A boolean suits a bool probe, which then reads on to a key that no
    # probe declares; a string probe stops at the boolean.
    list(name = "a boolean attribute before a key that only a JSON reader can name",
         document = paste0('{"nodes": [{"node": 1, "attrs": {"flag": true}},',
                           ' {"node": 2, "attrs": {"m\\u0061ss": 1}}],',
                           ' "incidences": [{"node": 1, "edge": 1}]}'),
         remedy = "declare the nodes' attribute 'flag' in node_attributes, with its type")
  )
  for (case in cases) {
    failure <- do.call(undeclared_failure, c(list(case$document, case$compression %||% "none"),
                                             case$args))
    expect_identical(failure$remedy, case$remedy, info = case$name)
    expect_identical(conditionMessage(failure), paste0(failure$in_file, ": ", case$remedy),
                     info = case$name)
  }
})

test_that("without a confirmed name the library's message stands alone", {
  many_keys <- paste0('"k', 1:70, '": 1', collapse = ", ")
  cases <- list(
    list(name = "a key written with an escape",
         document = paste0('{"nodes": [{"node": 1, "attrs": {"col\\u006fur": 1}}],',
                           ' "incidences": []}')),
    list(name = "a key past the names a search proposes",
         document = paste0('{"metadata": {', many_keys, '},',
                           ' "nodes": [{"node": 1, "attrs": {"colour": 1}}], "incidences": []}'))
  )
  for (case in cases) {
    failure <- undeclared_failure(case$document)
    expect_null(failure$remedy)
    expect_identical(conditionMessage(failure), failure$in_file, info = case$name)
  }
})
