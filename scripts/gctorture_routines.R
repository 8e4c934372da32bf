# One call of every routine on small inputs, success and failure paths both,
# with R collecting garbage at every allocation: an R object the library
# builds without protecting it is freed at once and shows up as a crash or a
# wrong value. Run by `make test-gctorture` (and under valgrind by
# `make test-valgrind`).
library(vellumkite)

write_text <- function(text, ext = ".txt") {
  path <- tempfile(fileext = ext)
  writeBin(charToRaw(text), path)
  path
}
column <- function(name, type) list(name = name, type = type)
csv <- write_text("x,y,z,w\n9223372036854775807,caf\u00e9,1.5,true\n-1,,NA,false\n", ".csv")
csv_recipe <- list(columns = list(column("x", "int64"), column("y", "string"),
                                  column("z", "float64"), column("w", "bool")),
                   delimiter = ",", missing_values = "NA")
svm <- write_text("1 3:0.5 7:-2\n-1\n")
svm_recipe <- list(label_type = "float64", feature_count = 10, target_name = "y")
hif <- write_text('{"nodes": [{"node": 1, "weight": 0.5}], "incidences": [{"node": 1, "edge": 2}]}')
hif_recipe <- list(directed = FALSE, node_id = "int64", edge_id = "int64",
                   nodes = list(attributes = list(), weight = TRUE),
                   hyperedges = list(attributes = list(), weight = FALSE),
                   incidences = list(attributes = list(), weight = FALSE))
nodes <- write_text("id\n1\n2\n", ".csv")
edges <- write_text("source,target\n1,2\n", ".csv")
graph <- list(nodes = list(columns = list(column("id", "int64")), delimiter = ",",
                           missing_values = NULL),
              edges = list(columns = list(column("source", "int64"), column("target", "int64")),
                           delimiter = ",", missing_values = NULL),
              directed = TRUE)
gz_path <- tempfile(fileext = ".gz")
con <- gzfile(gz_path, "wb"); writeLines("hello", con); close(con)
http_body <- readBin(gz_path, "raw", 100)

calls <- list(
  quote(vk_decode("delimited-text", csv, "none", csv_recipe, TRUE)),
  quote(vk_decode("delimited-text-v3", csv, "none", c(csv_recipe, header = TRUE, skip_lines = 0), TRUE)),
  quote(vk_decode("delimited-text", csv, "none", list(), FALSE)),
  quote(vk_decode("libsvm", svm, "none", svm_recipe, TRUE)),
  quote(vk_decode("libsvm-split", c(svm, svm), c("none", "none"), svm_recipe, TRUE)),
  quote(vk_decode("libsvm", svm, "none", list(label_type = "x"), FALSE)),
  quote(vk_decode("hif", hif, "none", hif_recipe, TRUE)),
  quote(vk_decode("hif", hif, "none", list(directed = TRUE), FALSE)),
  quote(vk_decode("graph-tables", c(nodes, edges), c("none", "none"), graph, TRUE)),
  quote(vk_decode("graph-tables", c(nodes, edges), c("none", "none"), list(), FALSE)),
  quote(vk_decode("nope", csv, "none", NULL, FALSE)),
  quote(vk_canonical(vk_decode("delimited-text", csv, "none", csv_recipe, FALSE)$value$components, TRUE)),
  quote(vk_canonical(list(list(name = "a")), FALSE)),
  quote(vk_http_gzip(http_body)),
  quote(vk_http_gzip(as.raw(1:3))),
  quote(vk_parse_binary64("+1.5e3")),
  quote(vk_parse_binary64("x")),
  quote(vk_store_file_status(csv)),
  quote(vk_store_file_status(tempfile())),
  quote(tryCatch(vk_decode(1, csv, "none", NULL, FALSE), error = conditionMessage)),
  quote(tryCatch(vk_decode("x", factor(NA), "none", NULL, FALSE), error = conditionMessage)),
  quote(.Call(getNativeSymbolInfo("wrap__get_vellumkite_metadata", "vellumkite"))),
  quote(.Call(getNativeSymbolInfo("wrap__make_vellumkite_wrappers", "vellumkite"), TRUE, "vellumkite"))
)
for (name in grep("^vk_(supports|validate)_|^vk_npy", getNamespaceExports("vellumkite"), value = TRUE)) {
  fn <- getExportedValue("vellumkite", name)
  calls[[length(calls) + 1]] <- if (length(formals(fn)) == 0) call(name) else call(name, "{}")
}

# The reference outcomes first, then the same calls under gctorture.
here <- environment()
reference <- lapply(calls, eval, envir = here)
if (!identical(Sys.getenv("VK_SKIP_GCTORTURE"), "1")) gctorture(TRUE)
tortured <- lapply(calls, eval, envir = here)
gctorture(FALSE)
same <- mapply(identical, reference, tortured)
if (!all(same)) {
  cat("differ under gctorture:\n")
  print(calls[!same])
  quit(status = 1)
}
cat(sprintf("gctorture: %d routine calls gave the same results\n", length(calls)))
