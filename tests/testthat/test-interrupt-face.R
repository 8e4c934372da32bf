# An interrupt that lands anywhere in what the R face does (a probe of the
# guess, a piece of the place search, one artifact of many) must end the
# whole call as an interrupt, or the call must give its complete right
# answer; never a wrong proposal, a failure without its place, or the rest
# of the artifacts decoded. Each round runs in a child R process, which the
# test signals as the interrupt key would.

# The fixtures and the operations, as R code a child runs with `dir` set.
interrupt_operations <- function(dir) {
  wide <- file.path(dir, "wide.csv")
  columns <- 3000
  set.seed(7)
  values <- matrix(sample.int(999, columns * 400, TRUE), ncol = columns)
  write.csv(as.data.frame(values), wide, row.names = FALSE, quote = FALSE)
  quoted <- file.path(dir, "quoted.csv")
  rows <- c("a,b", paste0(seq_len(4e6), ",x"))
  rows[3.5e6] <- "1,\"open"
  writeLines(rows, quoted)
  many <- file.path(dir, sprintf("part-%02d.csv", 1:40))
  for (path in many) writeLines(c("a,b", paste0(seq_len(3e5), ",", basename(path))), path)
  list(
    guess = sprintf("vk_guess_columns(%s)", deparse(wide)),
    place_search = sprintf("vk_read_delim(%s, c(a = 'int64', b = 'string'))", deparse(quoted)),
    place_search_raw = sprintf(
      "vk_read_delim(readBin(%s, 'raw', 2e8), c(a = 'int64', b = 'string'))", deparse(quoted)),
    decode_many = sprintf(
      "vk_decode_many(%s, 'delimited-text', list(columns = c(a = 'int64', b = 'string'), %s))",
      paste(deparse(many), collapse = ""), "delimiter = ',', missing_values = NULL")
  )
}

# The outcome of `call` as one line: "interrupted", or what it gave.
outcome_code <- c(
  "outcome <- function(expr) tryCatch({",
  "  value <- expr",
  "  paste('value', paste(deparse(if (is.list(value)) lapply(value, `[[`, 'digest') else",
  "                                 unclass(value)), collapse = ''))",
  "}, interrupt = function(e) 'interrupted',",
  "vellumkite_interrupted_error = function(e) 'interrupted',",
  "error = function(e) paste('error', conditionMessage(e)))"
)

# Runs `call` in a child, signalled `delay` seconds after it starts; returns
# its outcome, the seconds from the signal to the call's end, and the files
# of the call left in the child's temporary directory.
interrupted_child <- function(call, delay, dir) {
  round <- tempfile("round-", dir)
  dir.create(round)
  file_in <- function(name) file.path(round, name)
  writeLines(c(
    "library(vellumkite)", outcome_code,
    sprintf("round <- %s", deparse(round)),
    "writeLines(as.character(Sys.getpid()), file.path(round, 'pid'))",
    # A call that ends before the signal comes must still report, wherever
    # past the call the one signal lands (R even takes it while compiling a
    # loop): the outcome is written once the signal was sent, and written
    # again by the handler that takes a signal landing on the way there. An
    # outcome not yet kept counts as interrupted.
    "state <- new.env()",
    "state$result <- 'interrupted'",
    "state$ended <- NA",
    "report <- function() {",
    "  if (is.na(state$ended)) state$ended <- as.numeric(Sys.time())",
    "  while (!file.exists(file.path(round, 'sent'))) Sys.sleep(0.01)",
    "  Sys.sleep(0.05)",
    "  sent <- as.numeric(readLines(file.path(round, 'sent')))",
    "  left <- length(list.files(tempdir(), '^vellumkite-'))",
    "  writeLines(c(state$result, state$ended - sent, left), file.path(round, 'outcome'))",
    "}",
    sprintf(paste("tryCatch({ state$result <- outcome(%s); state$ended <- as.numeric(Sys.time());",
                  "report() }, interrupt = function(e) report())"), call)
  ), file_in("child.R"))
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(file_in("child.R"))),
          stdout = FALSE, stderr = FALSE, env = env, wait = FALSE)
  wait_for <- function(file, seconds = 120) {
    deadline <- Sys.time() + seconds
    while (!file.exists(file) && Sys.time() < deadline) Sys.sleep(0.01)
    file.exists(file)
  }
  if (!wait_for(file_in("pid"))) return(list(outcome = "child did not start"))
  Sys.sleep(0.05 + delay)
  tools::pskill(as.integer(readLines(file_in("pid"))), tools::SIGINT)
  writeLines(format(as.numeric(Sys.time()), digits = 15), file_in("sent"))
  if (!wait_for(file_in("outcome"))) return(list(outcome = "no outcome"))
  Sys.sleep(0.05)
  result <- readLines(file_in("outcome"))
  list(outcome = result[[1]], lag = as.numeric(result[[2]]), left = as.numeric(result[[3]]))
}

test_that("an interrupt ends the guess, the place search and many decodes, or they finish right", {
  skip_on_cran()
  skip_on_os("windows")
  dir <- tempfile("interrupt-face-")
  dir.create(dir)
  on.exit(unlink(dir, recursive = TRUE))
  operations <- interrupt_operations(dir)
  outcome <- NULL
  eval(parse(text = outcome_code))
  for (name in names(operations)) {
    right <- eval(parse(text = sprintf("outcome(%s)", operations[[name]])))
    expect_false(identical(right, "interrupted"), label = name)
    for (delay in c(0.1, 0.6)) {
      ended <- interrupted_child(operations[[name]], delay, dir)
      shown <- sprintf("%s signalled after %.2f s: %s", name, delay,
                       substr(ended$outcome, 1, 200))
      expect_true(ended$outcome %in% c("interrupted", right), label = shown)
      if (identical(ended$outcome, "interrupted")) expect_lt(ended$lag, 1, label = shown)
      expect_identical(ended$left, 0, label = shown)
    }
  }
})
