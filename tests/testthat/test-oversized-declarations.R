# Declarations at or past their limits: a feature count of 2^53 - 1, a
# preamble of 2^32 - 1 lines, matrices of 2^53 - 1 rows, a document nested a
# million levels deep and a recipe of a hundred thousand columns. Each must
# end at once, in success or in its fixed failure, without allocating for
# what it claims: the requests run in a child R process whose peak resident
# memory is read from Linux's /proc before and after them.

# Runs in the child: builds every input first, then makes the requests, and
# returns their envelopes with the growth of the peak resident set in kB,
# once after the requests whose claims are large and whose inputs are small,
# and once after those that declare a hundred thousand columns.
oversized_requests <- function(extdata) {
  peak_kb <- function() {
    status <- readLines("/proc/self/status")
    as.numeric(gsub("[^0-9]", "", grep("^VmHWM:", status, value = TRUE)))
  }
  write_text <- function(text) {
    path <- tempfile()
    writeBin(charToRaw(text), path)
    path
  }
  column <- function(name, type) list(name = name, type = type)
  widest <- 2^53 - 1
  svm <- function(feature_count) {
    list(label_type = "float64", feature_count = feature_count, target_name = "y")
  }
  last_index <- write_text("1 9007199254740991:1\n")
  past_last_index <- write_text("1 9007199254740992:1\n")
  export <- list(columns = list(column("station", "string")), delimiter = "\t",
                 missing_values = NULL)
  no_graph <- list(attributes = list(), weight = FALSE)
  hif_options <- list(directed = FALSE, node_id = "int64", edge_id = "int64", nodes = no_graph,
                      hyperedges = no_graph, incidences = no_graph)
  deep_arrays <- write_text(paste0("{\"incidences\": ", strrep("[", 1e6)))
  deep_objects <- write_text(paste0("{\"incidences\": [], \"metadata\": ",
                                    strrep("{\"a\":", 1e6)))
  column_count <- 1e5
  names <- paste0("c", seq_len(column_count))
  wide <- list(columns = lapply(names, column, type = "int64"), delimiter = ",",
               missing_values = NULL)
  wide_with_missing <- modifyList(wide, list(missing_values = "NA"))
  other_header <- write_text("c1,c2\n1,2\n")
  short_record <- write_text(paste0(paste(names, collapse = ","), "\n1\n"))
  dense <- function(rows, columns, values) {
    list(name = "d", kind = "dense_matrix", logical_type = "float64", rows = rows,
         columns = columns, values = values, valid = rep(TRUE, length(values)))
  }
  sparse <- function(rows, columns, row_offsets, column_indices, values) {
    list(name = "s", kind = "sparse_matrix", logical_type = "float64", rows = rows,
         columns = columns, row_offsets = row_offsets, column_indices = column_indices,
         values = values)
  }
  invisible(gc())
  before <- peak_kb()
  envelopes <- list(
    svm_widest = vk_decode("libsvm", extdata[["sample.svm"]], "none", svm(widest), TRUE),
    svm_last_index = vk_decode("libsvm", last_index, "none", svm(widest), TRUE),
    svm_past_last_index = vk_decode("libsvm", past_last_index, "none", svm(widest), TRUE),
    svm_too_wide = vk_decode("libsvm", last_index, "none", svm(2^53), TRUE),
    split_widest = vk_decode("libsvm-split", c(last_index, extdata[["sample-test.svm"]]),
                             c("none", "none"), svm(widest), TRUE),
    longest_preamble = vk_decode("delimited-text-v3", extdata[["stations-export.tsv"]], "none",
                                 c(export, header = TRUE, skip_lines = 4294967295), TRUE),
    longest_preamble_no_header = vk_decode("delimited-text-v3",
                                           extdata[["stations-export.tsv"]], "none",
                                           c(export, header = FALSE, skip_lines = 4294967295),
                                           TRUE),
    too_long_preamble = vk_decode("delimited-text-v3", extdata[["stations-export.tsv"]], "none",
                                  c(export, header = TRUE, skip_lines = 4294967296), TRUE),
    dense_one_value = vk_canonical(list(dense(widest, 1, 1)), TRUE),
    dense_overflowing = vk_canonical(list(dense(widest, widest, 1)), TRUE),
    dense_no_columns = vk_canonical(list(dense(widest, 0, numeric())), FALSE),
    sparse_tallest = vk_canonical(list(sparse(widest, 1, c(0, 0), numeric(), numeric())), TRUE),
    sparse_widest = vk_canonical(list(sparse(1, widest, c(0, 1), widest - 1, 2.5)), FALSE),
    deep_arrays = vk_decode("hif", deep_arrays, "none", hif_options, TRUE),
    deep_objects = vk_decode("hif", deep_objects, "none", hif_options, TRUE)
  )
  claims_kb <- peak_kb() - before
  envelopes <- c(envelopes, list(
    wide_other_header = vk_decode("delimited-text", other_header, "none", wide, TRUE),
    wide_short_record = vk_decode("delimited-text", short_record, "none", wide, TRUE),
    wide_short_record_missing = vk_decode("delimited-text", short_record, "none",
                                          wide_with_missing, TRUE)
  ))
  list(envelopes = envelopes, claims_kb = claims_kb, all_kb = peak_kb() - before)
}

test_that("declarations at their limits end at once without allocating for their claims", {
  skip_if_not(file.exists("/proc/self/status"), "the peak resident set is read from /proc")
  extdata <- vapply(c("sample.svm", "sample-test.svm", "stations-export.tsv"), function(name) {
    system.file("extdata", name, package = "vellumkite")
  }, "")
  library_path <- dirname(find.package("vellumkite"))
  script <- tempfile(fileext = ".R")
  result_path <- tempfile(fileext = ".rds")
  writeLines(c(sprintf("library(vellumkite, lib.loc = %s)", deparse(library_path)),
               "oversized_requests <- ", deparse(oversized_requests),
               sprintf("saveRDS(oversized_requests(%s), %s)", paste(deparse(extdata),
                                                                     collapse = ""),
                       deparse(result_path))),
             script)
  # A reservation sized by a claim would fail (std::bad_alloc becomes an R
  # error) before it could show in the resident set: the child then exits
  # with a nonzero status.
  status <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script),
                    stdout = FALSE, stderr = FALSE)
  expect_identical(status, 0L)
  result <- readRDS(result_path)
  unlink(c(script, result_path))
  envelopes <- result$envelopes

  # Successes: the claimed width is recorded, never filled.
  widest <- 2^53 - 1
  features <- expect_envelope_value(envelopes$svm_widest)$components[[1]]
  expect_identical(features$columns, widest)
  expect_identical(features$rows, 4)
  last <- expect_envelope_value(envelopes$svm_last_index)
  expect_identical(last$components[[1]]$column_indices, widest - 1)
  expect_identical(expect_envelope_value(vk_canonical(last$components, TRUE)),
                   last$canonical_digest)
  split <- expect_envelope_value(envelopes$split_widest)
  kinds <- vapply(split$components, `[[`, "", "kind")
  widths <- vapply(split$components[kinds == "sparse_matrix"], `[[`, 0, "columns")
  expect_identical(widths, c(widest, widest))
  # rows 2^53 - 1 and no columns: a 34-byte record, no cells.
  dense_bytes <- expect_envelope_value(envelopes$dense_no_columns)
  expect_identical(dense_bytes,
                   as.raw(c(0x56, 0x4b, 0x43, 0x46, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x64, 3, 1, 2,
                            rep(0xff, 6), 0x1f, 0, rep(0, 8))))
  sparse_bytes <- expect_envelope_value(envelopes$sparse_widest)
  # After the header, name, codes and rows: the columns, 2^53 - 1.
  expect_identical(sparse_bytes[27:34], as.raw(c(rep(0xff, 6), 0x1f, 0)))

  # Failures, each with its fixed message.
  failures <- list(
    list("svm_past_last_index", "decode", "feature index is out of range"),
    list("svm_too_wide", "decoded-integrity",
         "dimension or index is outside R's exact integer range"),
    list("longest_preamble", "decode", "delimited artifact ended in the preamble"),
    list("longest_preamble_no_header", "decode", "delimited artifact ended in the preamble"),
    list("too_long_preamble", "decoded-integrity", "skip_lines exceeds uint32"),
    list("dense_one_value", "decoded-integrity", "dense dimensions and values disagree"),
    list("dense_overflowing", "decoded-integrity", "dense dimensions and values disagree"),
    list("sparse_tallest", "decoded-integrity", "invalid canonical sparse matrix"),
    # The root object is one level and 126 more fit: the 127th opener, at
    # column 15 + 127 after `{"incidences": `, or at 32 + 5 * 126 after
    # `{"incidences": [], "metadata": ` with 5 bytes per `{"a":`, is refused.
    list("deep_arrays", "decode", "recursion limit exceeded at line 1 column 142"),
    list("deep_objects", "decode", "recursion limit exceeded at line 1 column 662"),
    list("wide_other_header", "decode", "artifact header does not match declared columns"),
    list("wide_short_record", "decode", "data record has the wrong number of fields"),
    list("wide_short_record_missing", "decode", "data record has the wrong number of fields")
  )
  for (failure in failures) {
    expect_envelope_failure(envelopes[[failure[[1]]]], failure[[2]], failure[[3]])
  }

  # Anything sized by a claim (2^53 rows or columns, 2^32 lines, a million
  # levels) is far beyond these bounds. The claims need next to nothing;
  # the hundred thousand declared columns take a few hundred bytes each,
  # their share of the recipe R already holds (about 25 MB here).
  expect_lt(result$claims_kb, 8 * 1024)
  expect_lt(result$all_kb, 64 * 1024)
})
