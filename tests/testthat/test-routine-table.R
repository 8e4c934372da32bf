routine_arity <- c(
  wrap__vk_decode = 5, wrap__vk_npy_input_roles = 1, wrap__vk_validate_hdf5_v1 = 1,
  wrap__vk_validate_xlsx_v1 = 1, wrap__vk_validate_geo_table_v1 = 1,
  wrap__vk_validate_parquet_v1 = 1, wrap__vk_validate_sparse_arff_v1 = 1,
  wrap__vk_validate_rds_v1 = 1, wrap__vk_validate_rdata_v1 = 1,
  wrap__vk_supports_zip_members = 0, wrap__vk_supports_tar_members = 0,
  wrap__vk_supports_xz_artifacts = 0, wrap__vk_supports_sparse_label_join = 0,
  wrap__vk_supports_dense_text_splits = 0, wrap__vk_supports_libsvm_v2 = 0,
  wrap__vk_supports_libsvm_v3 = 0, wrap__vk_supports_delimited_v4 = 0,
  wrap__vk_supports_libsvm_multilabel = 0, wrap__vk_supports_svmlight_ranking = 0,
  wrap__vk_canonical = 2, wrap__vk_http_gzip = 1, wrap__vk_parse_binary64 = 1,
  wrap__vk_store_file_status = 1, wrap__get_vellumkite_metadata = 0,
  wrap__make_vellumkite_wrappers = 2
)

test_that("the 25 routines are registered in table order with their arities", {
  calls <- getDLLRegisteredRoutines("vellumkite")$.Call
  expect_identical(names(calls), names(routine_arity))
  expect_identical(vapply(calls, function(r) as.numeric(r$numParameters), 0), routine_arity)
})

test_that("routines are found by registration only, by symbol or by name", {
  dll <- getLoadedDLLs()[["vellumkite"]]
  expect_false(unclass(dll)$dynamicLookup)
  # A name given as a string is only accepted while symbols are not forced.
  expect_false(.Call("wrap__vk_supports_zip_members", PACKAGE = "vellumkite"))
})

test_that("the shared object exports R_init_vellumkite and nothing else", {
  nm <- Sys.which("nm")
  skip_if(!nzchar(nm), "nm is not installed")
  so <- unclass(getLoadedDLLs()[["vellumkite"]])$path
  symbols <- system2(nm, c("-D", "--defined-only", shQuote(so)), stdout = TRUE)
  names <- sub("^.* ", "", symbols)
  expect_identical(names, "R_init_vellumkite")
})

test_that("the module metadata describes every routine", {
  metadata <- native("wrap__get_vellumkite_metadata")
  expect_identical(metadata$name, "vellumkite")
  expect_identical(metadata$classes, list())
  functions <- metadata$functions
  expect_identical(vapply(functions, `[[`, "", "symbol"), names(routine_arity))
  expect_identical(vapply(functions, function(f) length(f$arguments), 0L),
                   as.integer(routine_arity), ignore_attr = TRUE)
  hidden <- vapply(functions, `[[`, NA, "hidden")
  expect_identical(vapply(functions[hidden], `[[`, "", "name"),
                   c("get_vellumkite_metadata", "make_vellumkite_wrappers"))
  expect_identical(vapply(functions[hidden], `[[`, "", "documentation"),
                   c("Metadata access function.", "Wrapper generator."))
  decode <- functions[[1]]
  expect_identical(decode$name, "vk_decode")
  expect_identical(vapply(decode$arguments, `[[`, "", "name"),
                   c("decoder", "paths", "compressions", "options", "hash"))
  expect_identical(vapply(decode$arguments, `[[`, "", "type"),
                   c("string", "strings", "strings", "list", "flag"))
})

test_that("the committed wrapper file is what the generator writes", {
  committed <- test_path("..", "..", "R", "wrappers.R")
  skip_if(!file.exists(committed), "package sources are not at hand")
  generated <- native("wrap__make_vellumkite_wrappers", TRUE, "vellumkite")
  expect_identical(paste0(paste(readLines(committed), collapse = "\n"), "\n"), generated)
})

test_that("generated wrappers define every visible routine and call it", {
  # The package exports R functions of its own beside the routines.
  visible <- setdiff(sub("^wrap__", "", names(routine_arity)),
                     c("get_vellumkite_metadata", "make_vellumkite_wrappers"))
  expect_true(all(visible %in% getNamespaceExports("vellumkite")))
  for (use_symbols in c(TRUE, FALSE)) {
    env <- new.env()
    eval(parse(text = native("wrap__make_vellumkite_wrappers", use_symbols, "vellumkite")),
         envir = env)
    expect_setequal(ls(env), visible)
    expect_false(env$vk_supports_tar_members())
  }
  by_name <- native("wrap__make_vellumkite_wrappers", FALSE, "vellumkite")
  expect_match(by_name, '.Call("wrap__vk_http_gzip", bytes, PACKAGE = "vellumkite")', fixed = TRUE)
})

test_that("a package name cannot inject code into the generated source", {
  hostile <- "x\")\nstop(\"injected\")\n#\\"
  source <- native("wrap__make_vellumkite_wrappers", FALSE, hostile)
  env <- new.env()
  expressions <- parse(text = source)
  expect_true(all(vapply(expressions, function(e) identical(e[[1]], as.name("<-")), NA)))
  eval(expressions, envir = env)
  expect_identical(body(env$vk_http_gzip)[[2]][["PACKAGE"]], hostile)
})

test_that("the tooling routines convert their arguments", {
  expect_error(native("wrap__make_vellumkite_wrappers", NA, "vellumkite"), "Must not be NA.",
               fixed = TRUE)
  expect_error(native("wrap__make_vellumkite_wrappers", TRUE, 1), "Expected Strings got",
               fixed = TRUE)
})

test_that("every routine converts each argument by the type the table declares", {
  # Per declared type: a value it accepts and the others refuse (so a routine
  # that converts another way fails with all values accepted), and a value
  # it refuses with the error its conversion gives.
  forms <- list(
    string = list(accepted = "x", refused = c("a", "b"), error = "Expected Scalar, got"),
    strings = list(accepted = c("a", "b"), refused = 1, error = "Expected Strings got"),
    list = list(accepted = list(), refused = "x", error = "Expected List got"),
    flag = list(accepted = FALSE, refused = 1L, error = "Expected Logicals got"),
    raw = list(accepted = raw(0), refused = 1, error = "Expected Raw got")
  )
  for (routine in native("wrap__get_vellumkite_metadata")$functions) {
    types <- vapply(routine$arguments, `[[`, "", "type")
    expect_true(all(types %in% names(forms)), label = routine$name)
    accepted <- lapply(forms[types], `[[`, "accepted")
    # No routine reads a file or a store by these values: "x" names none.
    expect_error(do.call(native, c(routine$symbol, accepted)), NA, label = routine$name)
    for (i in seq_along(types)) {
      values <- accepted
      values[[i]] <- forms[[types[[i]]]]$refused
      expect_error(do.call(native, c(routine$symbol, values)), forms[[types[[i]]]]$error,
                   fixed = TRUE, label = paste(routine$name, routine$arguments[[i]]$name))
    }
  }
})
