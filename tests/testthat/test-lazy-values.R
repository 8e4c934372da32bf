# int64 and string values reach R as lazy character vectors. Whatever R code
# does with one must give what it gives with the ordinary vector of the same
# strings, whichever form the vector has: int64 texts, strings, or codes of
# few distinct numbers. Strings of few distinct texts come as ordinary
# vectors, each text made once.

lazy_text <- paste0(
  "big,s,code,n\n",
  "-9223372036854775808,,cat_b,7\n",
  "9223372036854775807,caf\u00e9,cat_a,7\n",
  "0,\u65e5\u672c,cat_b,-3\n",
  "-5,a b,cat_b,7\n",
  "3000000000,,cat_a,7\n",
  "2147483647,x,cat_b,-3\n",
  "-2147483648,x,cat_b,7\n",
  "9007199254740993,\u00e9,cat_a,7\n")

eager_values <- list(
  big = c("-9223372036854775808", "9223372036854775807", "0", "-5", "3000000000",
          "2147483647", "-2147483648", "9007199254740993"),
  s = enc2utf8(c("", "caf\u00e9", "\u65e5\u672c", "a b", "", "x", "x", "\u00e9")),
  code = c("cat_b", "cat_a", "cat_b", "cat_b", "cat_a", "cat_b", "cat_b", "cat_a"),
  n = c("7", "7", "-3", "7", "7", "-3", "7", "7"))

lazy_recipe <- csv_recipe(list(column("big", "int64"), column("s", "string"),
                               column("code", "string"), column("n", "int64")))

# Fresh lazy vectors for each use: some uses make a vector's strings.
lazy_values <- function() {
  components <- expect_envelope_value(decode_text(lazy_text, lazy_recipe))$components
  stats::setNames(lapply(components, function(component) component$values),
                  names(eager_values))
}

lazy_form <- function(x) capture.output(.Internal(inspect(x)))[1]

test_that("decoded texts are lazy, in the form their values suit", {
  forms <- vapply(lazy_values(), lazy_form, "")
  expect_match(forms[["big"]], "lazy int64 texts, untouched")
  expect_match(forms[["s"]], "lazy strings, untouched")
  expect_false(grepl("lazy", forms[["code"]]))
  expect_match(forms[["n"]], "lazy coded texts, untouched")
})

test_that("what R code sees of a lazy vector is what it sees of the ordinary one", {
  uses <- list(
    identical = function(x) identical(x, x[seq_along(x)]),
    equal = function(x) x == x[2],
    elements = function(x) list(x[3], x[[4]], x[c(TRUE, FALSE)], x[-1], rev(x), head(x, 2)),
    encodings = function(x) Encoding(x),
    match = function(x) match(x, x[c(2, 5)]),
    unique = function(x) unique(x),
    duplicated = function(x) duplicated(x),
    table = function(x) table(x),
    factor = function(x) factor(x),
    sort = function(x) sort(x),
    sort_radix = function(x) sort(x, method = "radix"),
    order = function(x) order(x),
    paste = function(x) paste(x, collapse = "|"),
    nchar = function(x) list(nchar(x), nchar(x, type = "bytes")),
    substr = function(x) substr(x, 1, 2),
    is_na = function(x) list(is.na(x), anyNA(x)),
    combine = function(x) c(x, x),
    data_frame = function(x) data.frame(x = x, stringsAsFactors = FALSE),
    set = function(x) {
      y <- x
      y[2] <- "changed"
      list(x, y)
    },
    set_na = function(x) {
      y <- x
      y[c(1, 3)] <- NA
      list(x, y, is.na(y), y[1:3], suppressWarnings(as.numeric(y[-2])), c(y))
    },
    attributes = function(x) {
      names(x) <- seq_along(x)
      y <- x
      y[1] <- NA
      list(x, y)
    },
    numbers = function(x) suppressWarnings(list(as.numeric(x), as.double(x), as.integer(x))),
    serialize = function(x) serialize(x, NULL),
    serialize_xdr2 = function(x) serialize(x, NULL, version = 2),
    gc = function(x) {
      gc()
      x
    }
  )
  for (use in names(uses)) {
    lazy <- lazy_values()
    for (column in names(eager_values)) {
      expect_identical(uses[[use]](lazy[[column]]), uses[[use]](eager_values[[column]]),
                       label = paste(use, column))
    }
  }
})

test_that("int64 texts convert to numbers without text, as R converts the texts", {
  # The extremes and 2^53 + 1 round to the nearest double, as R's parser
  # rounds their texts.
  for (column in c("big", "n")) {
    lazy <- lazy_values()[[column]]
    eager <- eager_values[[column]]
    expect_identical(as.numeric(lazy), as.numeric(eager), label = column)
    expect_identical(tryCatch(as.integer(lazy), warning = conditionMessage),
                     tryCatch(as.integer(eager), warning = conditionMessage), label = column)
  }
  lazy <- lazy_values()$big
  expect_warning(numbers <- as.integer(lazy), "NAs introduced by coercion to integer range")
  expect_identical(numbers, c(NA, NA, 0L, -5L, NA, 2147483647L, NA, NA))
  lazy[4] <- NA
  expect_identical(as.numeric(lazy), as.numeric(replace(eager_values$big, 4, NA)))
})

test_that("components read back and digest alike, lazy or ordinary", {
  envelope <- decode_text(lazy_text, lazy_recipe, hash = TRUE)
  components <- expect_envelope_value(envelope)$components
  eager <- lapply(seq_along(components), function(i) {
    component <- unclass(components[[i]])
    component$values <- eager_values[[i]]
    component
  })
  digest <- envelope$value$canonical_digest
  expect_identical(vk_value(vk_canonical(components, TRUE)), digest)
  expect_identical(vk_value(vk_canonical(eager, TRUE)), digest)
  # Changed and made vectors read as ordinary ones.
  components[[2]]$values[1] <- NA
  components[[3]]$values[1] <- components[[3]]$values[1]
  eager[[2]]$values[1] <- NA
  expect_identical(vk_value(vk_canonical(components, FALSE)), vk_value(vk_canonical(eager, FALSE)))
})

test_that("a NUL in a string value still fails before anything is returned", {
  envelope <- decode_text(as.raw(c(charToRaw("x,y\n1,a"), 0, charToRaw("b\n"))))
  expect_envelope_failure(envelope, "decode", "R cannot represent embedded NUL in strings")
})

test_that("lazy = FALSE gives ordinary vectors of the same values", {
  path <- write_artifact(lazy_text)
  types <- c(big = "string", s = "string", code = "string", n = "int64")
  for (int64 in c("character", "double")) {
    lazy <- vk_read_delim(path, types, missing_values = "", int64 = int64)
    ordinary <- vk_read_delim(path, types, missing_values = "", int64 = int64, lazy = FALSE)
    expect_identical(ordinary, lazy)
    expect_false(any(grepl("vellumkite lazy", vapply(ordinary, lazy_form, ""))))
  }
  expect_error(vk_read_delim(path, types, lazy = NA), "lazy must be TRUE or FALSE")
  recipe <- list(columns = types, delimiter = ",", missing_values = "")
  many <- lapply(c(TRUE, FALSE), function(lazy) {
    vk_decode_many(path, "delimited-text", recipe, as = "read", int64 = "character",
                   lazy = lazy)[[1]]$value
  })
  expect_identical(many[[2]], many[[1]])
  expect_identical(many[[1]], vk_read_delim(path, types, missing_values = "",
                                            int64 = "character"))
  expect_false(any(grepl("vellumkite lazy", vapply(many[[2]], lazy_form, ""))))
})

test_that("lazy vectors survive garbage collection at every allocation", {
  lazy <- lazy_values()
  gctorture(TRUE)
  on.exit(gctorture(FALSE))
  seen <- list(lazy$big[2], as.numeric(lazy$n), sort(lazy$s), unique(lazy$code),
               { y <- lazy$s; y[1] <- NA; y })
  gctorture(FALSE)
  expect_identical(seen, list(eager_values$big[2], as.numeric(eager_values$n),
                              sort(eager_values$s), unique(eager_values$code),
                              replace(eager_values$s, 1, NA)))
})

# Runs R code in a fresh process with the test library on its path; returns
# its output lines, failing with them when the process fails.
run_fresh_r <- function(code, load = TRUE) {
  script <- tempfile(fileext = ".R")
  writeLines(c(if (load) "suppressMessages(library(vellumkite))", code), script)
  lib <- paste(.libPaths(), collapse = .Platform$path.sep)
  output <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                     c("--vanilla", shQuote(script)), stdout = TRUE,
                                     stderr = TRUE, env = paste0("R_LIBS=", lib)))
  status <- attr(output, "status")
  if (!is.null(status) && status != 0) stop(paste(c(code, output), collapse = "\n"))
  output
}

test_that("a saved lazy vector reads in an R without the package", {
  saved <- tempfile(fileext = ".rds")
  lazy <- lazy_values()
  saveRDS(lazy, saved)
  expected <- tempfile(fileext = ".rds")
  saveRDS(eager_values, expected)
  expect_identical(readBin(saved, "raw", 1e6), readBin(expected, "raw", 1e6))
  output <- run_fresh_r(c(
    sprintf("x <- readRDS('%s')", saved),
    sprintf("stopifnot(identical(x, readRDS('%s')))", expected),
    "cat('vellumkite' %in% loadedNamespaces(), '\\n')"), load = FALSE)
  expect_identical(trimws(output), "FALSE")
})

test_that("workers get the same values, forked and over sockets", {
  skip_on_cran()
  if (.Platform$OS.type == "unix") {
    forked <- parallel::mclapply(1:2, function(i) {
      lazy <- lazy_values()
      list(lazy$s, as.numeric(lazy$big))
    }, mc.cores = 2)
    expect_identical(forked[[2]], list(eager_values$s, as.numeric(eager_values$big)))
  }
  cluster <- parallel::makePSOCKcluster(1)
  on.exit(parallel::stopCluster(cluster))
  sent <- lazy_values()
  back <- parallel::clusterCall(cluster, function(x) x, sent)[[1]]
  expect_identical(back, eager_values)
})

test_that("unloading the package and its library leaves lazy vectors working", {
  output <- run_fresh_r(c(
    "path <- tempfile(); writeLines(c('a,b', '1,x', '20,y', '300,x'), path)",
    "recipe <- list(columns = list(list(name = 'a', type = 'int64'),",
    "                              list(name = 'b', type = 'string')),",
    "               delimiter = ',', missing_values = NULL)",
    "values <- function() lapply(vk_decode('delimited-text', path, 'none', recipe, FALSE)$value$components,",
    "                            function(component) component$values)",
    "old <- values()",
    "installed <- system.file(package = 'vellumkite')",
    "unloadNamespace('vellumkite')",
    "invisible(gc())",
    "stopifnot(identical(old[[1]], c('1', '20', '300')), identical(as.numeric(old[[1]]), c(1, 20, 300)))",
    # Unloading the library too, as development tools do: R then stops the
    # classes' methods, so that the vectors fail instead of calling into
    # code that is gone, and loading the package again brings them back.
    "library.dynam.unload('vellumkite', installed)",
    "stopifnot(!'vellumkite' %in% names(getLoadedDLLs()))",
    "stopifnot(inherits(try(nchar(old[[2]]), silent = TRUE), 'try-error'))",
    "suppressMessages(library(vellumkite))",
    "new <- values()",
    "stopifnot(identical(sort(old[[2]]), c('x', 'x', 'y')), identical(old, new))",
    "cat('ok\\n')"))
  expect_identical(output, "ok")
})

test_that("reads in a loop, each result dropped, leave the process's memory flat", {
  skip_if_not(file.exists("/proc/self/status"), "needs Linux's /proc")
  output <- run_fresh_r(c(
    "rss <- function() { gc(); as.numeric(gsub('[^0-9]', '', grep('^VmRSS', readLines('/proc/self/status'), value = TRUE))) }",
    "path <- tempfile(fileext = '.csv')",
    "n <- 50000",
    "writeLines(c('id,word,code', paste(seq_len(n) * 7919, paste0('w', seq_len(n)), paste0('c', seq_len(n) %% 7), sep = ',')), path)",
    "types <- c(id = 'int64', word = 'string', code = 'string')",
    "read <- function() invisible(nchar(vk_read_delim(path, types, int64 = 'character')$word[1]))",
    "for (i in 1:20) read()",
    "before <- rss()",
    "for (i in 1:200) read()",
    "cat(rss() - before, '\\n')"))
  # In kB: what one read holds is about 2 MB, so growth with every read
  # would show as hundreds of MB.
  expect_lt(as.numeric(output), 20000)
})
