libsvm_recipe <- function(label_type = "float64", feature_count = 10, target_name = "y") {
  list(label_type = label_type, feature_count = feature_count, target_name = target_name)
}

decode_libsvm <- function(text, options = libsvm_recipe(), compression = "none", hash = FALSE) {
  vk_decode("libsvm", write_artifact(text, compression), compression, options, hash)
}

test_that("a LIBSVM file becomes a sparse feature matrix and a label vector", {
  value <- expect_envelope_value(decode_libsvm("1 3:0.5 7:-2\n-1\n+2 1:4 10:1e-3\n"))
  expect_null(value$canonical_digest)
  components <- value$components
  expect_length(components, 2)
  features <- components[[1]]
  expect_s3_class(features, "vellumkite_logical_component")
  expect_identical(names(features), c("name", "kind", "logical_type", "rows", "columns",
                                      "row_offsets", "column_indices", "values"))
  expect_identical(features$name, "features")
  expect_identical(features$kind, "sparse_matrix")
  expect_identical(features$logical_type, "float64")
  expect_identical(features$rows, 3)
  expect_identical(features$columns, 10)
  expect_identical(features$row_offsets, c(0, 2, 2, 4))
  expect_identical(features$column_indices, c(2, 6, 0, 9))
  expect_identical(features$values, c(0.5, -2, 4, 1e-3))
  labels <- components[[2]]
  expect_identical(names(labels), c("name", "kind", "logical_type", "values", "valid"))
  expect_identical(labels$name, "y")
  expect_identical(labels$kind, "vector")
  expect_identical(labels$values, c(1, -1, 2))
  expect_identical(labels$valid, rep(TRUE, 3))

  int_labels <- expect_envelope_value(decode_libsvm("1 3:0.5\n-7\n",
                                                    libsvm_recipe(label_type = "int64")))
  expect_identical(int_labels$components[[2]]$logical_type, "int64")
  expect_identical(int_labels$components[[2]]$values, c("1", "-7"))
})

test_that("the same file decodes alike from gzip and bzip2, and digests like vk_canonical", {
  text <- "1 3:0.5 7:-2\n0 2:1.25\n"
  plain <- expect_envelope_value(decode_libsvm(text, hash = TRUE))
  for (compression in c("gzip", "bzip2")) {
    packed <- expect_envelope_value(decode_libsvm(text, compression = compression, hash = TRUE))
    expect_identical(packed, plain)
  }
  expect_match(plain$canonical_digest, "^[0-9a-f]{64}$")
  again <- expect_envelope_value(vk_canonical(plain$components, TRUE))
  expect_identical(again, plain$canonical_digest)
})

test_that("the recipe is read in order with the readers' messages", {
  path <- write_artifact("1 1:1\n")
  cases <- list(
    list(list(), "missing field 'label_type'"),
    list(list(label_type = "string", feature_count = 1), "unsupported label type"),
    list(list(label_type = "float64"), "missing field 'feature_count'"),
    list(list(label_type = "float64", feature_count = 2.5),
         "dimension or index is outside R's exact integer range"),
    list(list(label_type = "float64", feature_count = 2^53),
         "dimension or index is outside R's exact integer range"),
    list(list(label_type = "float64", feature_count = 1), "missing field 'target_name'")
  )
  for (case in cases) {
    expect_envelope_failure(vk_decode("libsvm", path, "none", case[[1]], FALSE),
                            "decoded-integrity", case[[2]])
  }
  for (options in list(libsvm_recipe(feature_count = 0), libsvm_recipe(target_name = ""),
                       libsvm_recipe(target_name = "features"))) {
    expect_envelope_failure(vk_decode("libsvm", path, "none", options, FALSE),
                            "unsupported-decoder", "invalid LIBSVM recipe")
  }
  widest <- vk_decode("libsvm", path, "none", libsvm_recipe(feature_count = 2^53 - 1), FALSE)
  expect_identical(expect_envelope_value(widest)$components[[1]]$columns, 2^53 - 1)
  # The artifact is opened before any option is read.
  expect_envelope_failure(vk_decode("libsvm", tempfile(), "none", list(), FALSE),
                          "cache", "No such file or directory (os error 2)")
})

test_that("libsvm reads only its first path; libsvm-split takes exactly two", {
  first <- write_artifact("1 1:1\n")
  value <- expect_envelope_value(vk_decode("libsvm", c(first, tempfile()), c("none", "none"),
                                           libsvm_recipe(), FALSE))
  expect_identical(value$components[[1]]$rows, 1)
  for (paths in list(first, c(first, first, first))) {
    expect_envelope_failure(vk_decode("libsvm-split", paths, rep("none", length(paths)),
                                      libsvm_recipe(), FALSE),
                            "unsupported-decoder", "unsupported decoder or inputs")
  }
})

test_that("libsvm-split prefixes the training and test components", {
  train <- write_artifact("1 1:1 4:2\n0 2:3\n")
  test <- write_artifact("1 3:1\n", "gzip")
  value <- expect_envelope_value(vk_decode("libsvm-split", c(train, test), c("none", "gzip"),
                                           libsvm_recipe(target_name = "label"), TRUE))
  names <- vapply(value$components, function(component) component$name, "")
  expect_identical(names, c("train_features", "train_label", "test_features", "test_label"))
  expect_identical(value$components[[1]]$rows, 2)
  expect_identical(value$components[[3]]$rows, 1)
  expect_identical(value$components[[3]]$column_indices, 2)
  expect_identical(expect_envelope_value(vk_canonical(value$components, TRUE)),
                   value$canonical_digest)

  # The training file is read whole before the test file fails.
  bad_train <- write_artifact("1 1:1\n2 0:1\n")
  bad_test <- write_artifact("1 1:1\n1 2:0\n")
  expect_envelope_failure(vk_decode("libsvm-split", c(bad_train, bad_test), c("none", "none"),
                                    libsvm_recipe(), FALSE),
                          "decode", "feature index is out of range")
  expect_envelope_failure(vk_decode("libsvm-split", c(train, bad_test), c("none", "none"),
                                    libsvm_recipe(), FALSE),
                          "decode", "stored sparse zero is invalid")
  # Both files are opened before the recipe is read.
  expect_envelope_failure(vk_decode("libsvm-split", c(train, tempfile()), c("none", "none"),
                                    list(), FALSE),
                          "cache", "No such file or directory (os error 2)")
})

# Files written by scikit-learn's dump_svmlight_file(zero_based = FALSE); the
# expected arrays are what its load_svmlight_file reads from the same file,
# with each value's IEEE 754 bits, so the comparison is exact.
# tests/testthat/fixtures/libsvm/make_sklearn_fixture.py writes them.
fixture <- function(name) test_path("fixtures", "libsvm", name)

expected_fixture <- function() {
  lines <- readLines(fixture("sklearn_expected.txt"))
  lines <- lines[!startsWith(lines, "#")]
  fields <- strsplit(lines, " ", fixed = TRUE)
  setNames(lapply(fields, `[`, -1), vapply(fields, `[[`, "", 1))
}

bits_to_double <- function(hex) {
  bytes <- as.raw(strtoi(substring(rep(hex, each = 8), seq(1, 15, 2), seq(2, 16, 2)), 16L))
  # The text is big-endian; readBin reads this machine's order.
  readBin(rev(bytes), "double", n = length(hex))[rev(seq_along(hex))]
}

test_that("a file scikit-learn wrote decodes to what scikit-learn reads from it", {
  expected <- expected_fixture()
  options <- libsvm_recipe(feature_count = as.numeric(expected$columns), target_name = "y")
  value <- expect_envelope_value(vk_decode("libsvm", fixture("sklearn.svm"), "none", options,
                                           FALSE))
  features <- value$components[[1]]
  expect_identical(features$rows, as.numeric(expected$rows))
  expect_identical(features$row_offsets, as.numeric(expected$row_offsets))
  expect_identical(features$column_indices, as.numeric(expected$column_indices))
  expect_identical(features$values, bits_to_double(expected$value_bits))
  expect_identical(value$components[[2]]$values, bits_to_double(expected$label_bits))
})

test_that("files scikit-learn accepts but a strict reader refuses fail with their message", {
  lines <- readLines(fixture("refused_expected.txt"))
  refused <- strsplit(lines[!startsWith(lines, "#")], "\t", fixed = TRUE)
  files <- vapply(refused, `[[`, "", 1)
  expect_setequal(files, c("sklearn_comment.svm", "sklearn_qid.svm", "sklearn_zero_based.svm"))
  for (case in refused) {
    envelope <- vk_decode("libsvm", fixture(case[[1]]), "none",
                          libsvm_recipe(feature_count = 12), FALSE)
    expect_envelope_failure(envelope, "decode", case[[2]])
  }
})
