# A short tour of vellumkite on the bundled sample artifacts.
library(vellumkite)

data_dir <- file.path("demo", "data")
rule <- function(title) cat("\n== ", title, " ", strrep("=", max(0, 60 - nchar(title))), "\n", sep = "")

rule("What this build offers")
probes <- grep("^vk_supports_", getNamespaceExports("vellumkite"), value = TRUE)
for (probe in sort(probes)) cat(sprintf("  %-32s %s\n", probe, getExportedValue("vellumkite", probe)()))
print(vk_validate_parquet_v1("{}")[c("category", "message")])

rule("A gzip-coded HTTP body")
body <- readBin(file.path(data_dir, "http-body.gz"), "raw", n = 1e6)
inflated <- vk_http_gzip(body)
cat(rawToChar(inflated$value))
padded <- vk_http_gzip(c(body, as.raw(0)))
cat("with one trailing zero byte: [", padded$category, "] ", padded$message, "\n", sep = "")

rule("Decoding a CSV against its recipe")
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
