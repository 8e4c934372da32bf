# Sources that never end a record, or never deliver at all: a device of
# zeros, a decompression bomb, a FIFO with no writer. Each must end the call
# with a clear outcome in bounded memory, and an interrupt must stop it.

one_string_column <- csv_recipe(columns = list(column("a", "string")))
no_columns <- list(attributes = list(), weight = FALSE)
any_hif_graph <- list(directed = FALSE, node_id = "int64", edge_id = "int64", nodes = no_columns,
                      hyperedges = no_columns, incidences = no_columns)

# Runs `body` (lines of R) in a child R process with the package; returns
# what the child printed.
run_child <- function(body, prefix = character()) {
  script <- tempfile(fileext = ".R")
  on.exit(unlink(script))
  writeLines(c("library(vellumkite)", body), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  command <- paste(c(prefix, shQuote(file.path(R.home("bin"), "Rscript")), "--vanilla",
                     shQuote(script)), collapse = " ")
  system2("sh", c("-c", shQuote(command)), stdout = TRUE, stderr = FALSE, env = env)
}

# A gzip artifact of many members, each 64 MiB of zero bytes: a few MB that
# inflate to `gib` GiB.
write_gzip_bomb <- function(gib) {
  member_path <- tempfile(fileext = ".gz")
  con <- gzfile(member_path, "wb")
  writeBin(raw(2^26), con)
  close(con)
  member <- readBin(member_path, "raw", file.size(member_path))
  unlink(member_path)
  path <- tempfile(fileext = ".gz")
  writeBin(rep(member, gib * 16), path)
  path
}

available_memory_kb <- function() {
  line <- grep("^MemAvailable:", readLines("/proc/meminfo"), value = TRUE)
  as.numeric(strsplit(line, "[[:space:]]+")[[1]][[2]])
}

test_that("a record without end stops at R's string limit in bounded memory", {
  skip_on_cran()
  skip_if_not(file.exists("/dev/zero") && file.exists("/proc/self/status"))
  # The record is gathered up to the limit itself: about 2 GiB.
  skip_if(available_memory_kb() < 4e6, "less than 4 GB of memory available")
  bomb <- write_gzip_bomb(3)
  on.exit(unlink(bomb))
  expect_lt(file.size(bomb), 4e6)
  outcomes <- run_child(c(
    sprintf("recipe <- %s", paste(deparse(one_string_column), collapse = "")),
    "v3 <- c(recipe, list(header = FALSE, skip_lines = 0))",
    "svm <- list(label_type = 'float64', feature_count = 10, target_name = 'y')",
    "show <- function(r) cat(r$category, r$message, sep = ': ', fill = TRUE)",
    "show(vk_decode('delimited-text', '/dev/zero', 'none', recipe, FALSE))",
    "show(vk_decode('delimited-text-v3', '/dev/zero', 'none', v3, FALSE))",
    "show(vk_decode('libsvm', '/dev/zero', 'none', svm, FALSE))",
    sprintf("show(vk_decode('delimited-text', %s, 'gzip', recipe, FALSE))", deparse(bomb)),
    "status <- readLines('/proc/self/status')",
    "cat(sub('[^0-9]*([0-9]+).*', '\\\\1', grep('^VmHWM', status, value = TRUE)), fill = TRUE)"
  ))
  too_long <- "decode: record longer than 2147483647 bytes at record 1"
  expect_identical(outcomes[1:4], rep(too_long, 4))
  # The limit plus R itself, not the 3 GiB of the bomb nor an unbounded
  # buffer.
  peak_kb <- as.numeric(outcomes[[5]])
  expect_lt(peak_kb, (2^31 + 400 * 2^20) / 1024)
})

test_that("memory running out is a clear R error, and the session goes on", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists("/dev/zero"))
  outcomes <- run_child(c(
    sprintf("recipe <- %s", paste(deparse(one_string_column), collapse = "")),
    "r <- tryCatch(vk_decode('delimited-text', '/dev/zero', 'none', recipe, FALSE),",
    "              error = function(e) conditionMessage(e))",
    "cat(r, fill = TRUE)",
    "path <- tempfile(); writeLines(c('a', 'x'), path)",
    "cat(vk_decode('delimited-text', path, 'none', recipe, FALSE)$value$components[[1]]$values,",
    "    fill = TRUE)"
  ), prefix = "ulimit -v 1000000;")
  expect_identical(outcomes, c(
    "vk_decode: memory ran out (the native library could not allocate what the call needed)",
    "x"))
})

# Starts `call` (an R expression as text) in a child R process, sends SIGINT
# `delay` seconds after the call began, and returns the call's outcome (the
# envelope's category and message) and how long after the signal it ended.
interrupt_child_call <- function(call, delay) {
  dir <- tempfile("endless-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  file_in <- function(name) file.path(dir, name)
  script <- file_in("child.R")
  writeLines(c(
    "library(vellumkite)",
    sprintf("dir <- %s", deparse(dir)),
    sprintf("recipe <- %s", paste(deparse(one_string_column), collapse = "")),
    sprintf("hif <- %s", paste(deparse(any_hif_graph), collapse = "")),
    "writeLines(as.character(Sys.getpid()), file.path(dir, 'pid'))",
    "r <- tryCatch(", call, ", interrupt = function(e) list(message = 'r-interrupt'))",
    "ended <- as.numeric(Sys.time())",
    "while (!file.exists(file.path(dir, 'sent'))) Sys.sleep(0.01)",
    "Sys.sleep(0.05)",
    "sent <- as.numeric(readLines(file.path(dir, 'sent')))",
    "writeLines(c(if (is.null(r$message)) 'value' else paste(c(r$category, r$message),",
    "                                                           collapse = ': '),",
    "             ended - sent),",
    "           file.path(dir, 'outcome'))"
  ), script)
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = FALSE, stderr = FALSE, env = env, wait = FALSE)
  wait_for <- function(file, seconds = 60) {
    deadline <- Sys.time() + seconds
    while (!file.exists(file) && Sys.time() < deadline) Sys.sleep(0.01)
    file.exists(file)
  }
  if (!wait_for(file_in("pid"))) return(list(outcome = "child did not start", lag = NA))
  Sys.sleep(0.05)
  # The child loads the package and starts the call at once; the delay
  # counts from the moment its id appeared.
  Sys.sleep(delay)
  tools::pskill(as.integer(readLines(file_in("pid"))), tools::SIGINT)
  writeLines(format(as.numeric(Sys.time()), digits = 15), file_in("sent"))
  if (!wait_for(file_in("outcome"))) return(list(outcome = "no outcome", lag = NA))
  Sys.sleep(0.05)
  result <- readLines(file_in("outcome"))
  list(outcome = result[[1]], lag = as.numeric(result[[2]]))
}

test_that("an interrupt stops a FIFO without a writer and a growing record within a second", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(file.exists("/dev/zero") && nzchar(Sys.which("mkfifo")))
  fifo <- tempfile("fifo-")
  expect_identical(system2("mkfifo", fifo), 0L)
  on.exit(unlink(fifo))
  cases <- list(
    list(call = sprintf("vk_decode('delimited-text', %s, 'none', recipe, FALSE)", deparse(fifo)),
         delay = 1),
    # Reading a gzip member's header already waits, inside the opening.
    list(call = sprintf("vk_decode('delimited-text', %s, 'gzip', recipe, FALSE)", deparse(fifo)),
         delay = 1),
    # Every decoder keeps the interrupt's category, the HIF one included.
    list(call = sprintf("vk_decode('libsvm', %s, 'none', %s, FALSE)", deparse(fifo),
                        "list(label_type = 'float64', feature_count = 1, target_name = 'y')"),
         delay = 1),
    list(call = sprintf("vk_decode('hif', %s, 'none', hif, FALSE)", deparse(fifo)), delay = 1),
    list(call = sprintf("vk_decode('hif', %s, 'bzip2', hif, FALSE)", deparse(fifo)), delay = 1),
    list(call = "vk_decode('delimited-text', '/dev/zero', 'none', recipe, FALSE)", delay = 0.3)
  )
  for (case in cases) {
    ended <- interrupt_child_call(case$call, case$delay)
    expect_identical(ended$outcome, "interrupted: interrupted", label = case$call)
    expect_lt(ended$lag, 1, label = case$call)
  }
})

test_that("a FIFO is read once its writer delivers", {
  skip_on_os("windows")
  skip_if_not(nzchar(Sys.which("mkfifo")))
  fifo <- tempfile("fifo-")
  expect_identical(system2("mkfifo", fifo), 0L)
  on.exit(unlink(fifo))
  source <- write_artifact("a\nfirst\nsecond\n")
  # The writer opens late and sends in two parts, with a pause between.
  system(sprintf("(sleep 0.3; (head -c 8 %s; sleep 0.3; tail -c +9 %s) > %s) &",
                 shQuote(source), shQuote(source), shQuote(fifo)))
  value <- expect_envelope_value(vk_decode("delimited-text", fifo, "none", one_string_column,
                                           FALSE))
  expect_identical(value$components[[1]]$values, c("first", "second"))
})

test_that("a FIFO is read once: its failure stands as the library gives it, and no guess opens it", {
  skip_on_cran()
  skip_on_os("windows")
  skip_if_not(nzchar(Sys.which("mkfifo")) && nzchar(Sys.which("timeout")))
  fifo <- tempfile("fifo-")
  expect_identical(system2("mkfifo", fifo), 0L)
  on.exit(unlink(fifo))
  show <- "show <- function(expr) cat(tryCatch(expr, error = conditionMessage), fill = TRUE)"
  # A writer that sends a record of the wrong field count once, then goes.
  writer <- sprintf("system(\"(printf 'a,b\\\\n1,2,3\\\\n' > %s) &\")", fifo)
  started <- Sys.time()
  outcomes <- run_child(c(
    show, writer,
    sprintf("show(vk_read_delim(%s, c(a = 'int64', b = 'int64')))", deparse(fifo)),
    sprintf("show(vk_guess_columns(%s))", deparse(fifo)),
    sprintf("show(vk_read_delim(%s, c(a = 'int64'), row_names = TRUE))", deparse(fifo))
  ), prefix = "timeout 60")
  expect_lt(as.numeric(Sys.time() - started, units = "secs"), 30)
  expect_identical(outcomes, c(
    sprintf("data record has the wrong number of fields, in file '%s'", fifo),
    sprintf(paste("a FIFO or a device cannot be sampled and then read again, in file '%s':",
                  "copy it to a regular file first"), fifo),
    sprintf(paste("row_names = TRUE reads the header before the data, which needs a regular",
                  "file; this is none, in file '%s'"), fifo)))
})
