# A short tour of vellumkite on the bundled sample artifacts.
library(vellumkite)

data_dir <- file.path("demo", "data")
rule <- function(title) cat("\n== ", title, " ", strrep("=", max(0, 60 - nchar(title))), "\n", sep = "")

rule("A CSV: columns proposed from the file, then read strictly")
stations <- file.path(data_dir, "stations.csv.gz")
columns <- vk_guess_columns(stations)
print(columns)
frame <- vk_read_delim(stations, columns)
print(frame)
cat("digest of the frame, as of its file:", vk_digest(frame), "\n")

rule("A file that departs from its recipe says where")
damaged <- tempfile(fileext = ".csv")
lines <- readLines(file.path(data_dir, "stations.csv"))
lines[4] <- sub(",", ",\"", lines[4])
writeLines(lines, damaged)
failure <- tryCatch(vk_read_delim(damaged, columns), vellumkite_error = function(e) e)
cat(conditionMessage(failure), "\n")
cat("record", failure$record, "row", failure$row, "\n")

rule("The same CSV through vk_decode and its recipe")
recipe <- list(
  columns = list(
    list(name = "station", type = "string"),
    list(name = "elevation_m", type = "float64"),
    list(name = "readings", type = "int64"),
    list(name = "active", type = "bool"),
    list(name = "note", type = "string")
  ),
  delimiter = ",",
  missing_values = c("NA", "")
)
for (artifact in list(c("stations.csv", "none"), c("stations.csv.gz", "gzip"))) {
  result <- vk_decode("delimited-text", file.path(data_dir, artifact[1]), artifact[2], recipe, TRUE)
  if (!is.null(result$category)) stop(result$message)
  cat(sprintf("%s (%s): canonical digest %s\n", artifact[1], artifact[2],
              result$value$canonical_digest))
}
for (component in result$value$components) {
  cat(sprintf("  %-12s %-7s %s\n", component$name, component$logical_type,
              paste(ifelse(component$valid, as.character(component$values), "<missing>"), collapse = " | ")))
}
again <- vk_canonical(result$value$components, TRUE)
cat("the same components handed back from R digest to", again$value, "\n")

rule("A recipe the artifact does not meet")
strict <- recipe
strict$columns[[3]]$type <- "bool"
failed <- vk_decode("delimited-text", file.path(data_dir, "stations.csv"), "none", strict, FALSE)
cat("[", failed$category, "] ", failed$message, "\n", sep = "")

rule("A LIBSVM file: sparse features and labels")
svm_recipe <- list(label_type = "float64", feature_count = 10, target_name = "label")
for (artifact in list(c("sample.svm", "none"), c("sample.svm.gz", "gzip"))) {
  result <- vk_decode("libsvm", file.path(data_dir, artifact[1]), artifact[2], svm_recipe, TRUE)
  if (!is.null(result$category)) stop(result$message)
  cat(sprintf("%s (%s): canonical digest %s\n", artifact[1], artifact[2],
              result$value$canonical_digest))
}
features <- result$value$components[[1]]
cat(sprintf("  %d rows x %d columns, %d stored values; row offsets %s\n", features$rows,
            features$columns, length(features$values), paste(features$row_offsets, collapse = " ")))
cat("  labels:", result$value$components[[2]]$values, "\n")
split <- vk_decode("libsvm-split", file.path(data_dir, c("sample.svm", "sample-test.svm")),
                   c("none", "none"), svm_recipe, FALSE)
cat("  split into:", vapply(split$value$components, `[[`, "", "name"), "\n")
zero_based <- tempfile(fileext = ".svm")
writeLines("1 0:0.5 3:1", zero_based)
refused <- vk_decode("libsvm", zero_based, "none", svm_recipe, FALSE)
cat("  a zero-based file: [", refused$category, "] ", refused$message, "\n", sep = "")

rule("A graph from a node table and an edge table")
table <- function(...) list(columns = list(...), delimiter = ",", missing_values = "NA")
graph <- list(
  nodes = table(list(name = "id", type = "int64"), list(name = "name", type = "string"),
                list(name = "elevation_m", type = "float64")),
  edges = table(list(name = "source", type = "int64"), list(name = "target", type = "int64"),
                list(name = "km", type = "float64")),
  directed = FALSE
)
result <- vk_decode("graph-tables", file.path(data_dir, c("graph-nodes.csv", "graph-edges.csv")),
                    c("none", "none"), graph, TRUE)
if (!is.null(result$category)) stop(result$message)
for (component in result$value$components) {
  cat(sprintf("  %-18s %s\n", component$name,
              paste(ifelse(component$valid, as.character(component$values), "<missing>"), collapse = " | ")))
}
cat("canonical digest", result$value$canonical_digest, "\n")

rule("A HIF hypergraph")
hif_recipe <- list(
  directed = FALSE, node_id = "int64", edge_id = "string",
  nodes = list(attributes = list(list(name = "name", type = "string")), weight = TRUE),
  hyperedges = list(attributes = list(list(name = "km", type = "float64")), weight = FALSE),
  incidences = list(attributes = list(), weight = TRUE)
)
result <- vk_decode("hif", file.path(data_dir, "sample-hif.json"), "none", hif_recipe, TRUE)
if (!is.null(result$category)) stop(result$message)
for (component in result$value$components) {
  cat(sprintf("  %-18s %s\n", component$name,
              paste(ifelse(component$valid, as.character(component$values), "<missing>"), collapse = " | ")))
}
cat("canonical digest", result$value$canonical_digest, "\n")
wrong <- hif_recipe
wrong$directed <- TRUE
refused <- vk_decode("hif", file.path(data_dir, "sample-hif.json"), "none", wrong, FALSE)
cat("read as directed: [", refused$category, "] ", refused$message, "\n", sep = "")

rule("A gzip-coded HTTP body")
body <- readBin(file.path(data_dir, "http-body.gz"), "raw", n = 1e6)
inflated <- vk_http_gzip(body)
cat(rawToChar(inflated$value))
padded <- vk_http_gzip(c(body, as.raw(0)))
cat("with one trailing zero byte: [", padded$category, "] ", padded$message, "\n", sep = "")

rule("Probes of formats this build does not read")
# These answer for features a later native library may bring: in this
# build every vk_supports_* probe is FALSE and every vk_validate_* routine
# answers that the format "requires an updated native library".
probes <- grep("^vk_supports_", getNamespaceExports("vellumkite"), value = TRUE)
for (probe in sort(probes)) cat(sprintf("  %-32s %s\n", probe, getExportedValue("vellumkite", probe)()))
print(vk_validate_parquet_v1("{}")[c("category", "message")])
