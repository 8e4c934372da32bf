# The conversion of a large decode to R makes millions of R objects, and R's
# allocator may act on a pending interrupt. Each round, a child R process
# decodes a string-heavy artifact while the parent sends one SIGINT at a
# random moment inside the call; the call must end in the "interrupted"
# envelope (or its value), never with R's own interrupt raised inside it.
test_that("an interrupt during the conversion to R ends in the envelope", {
  skip_on_os("windows")
  skip_on_cran()
  rounds <- 8
  path <- tempfile(fileext = ".csv")
  writeLines(c("a,b", paste0("text-", seq_len(6e5), ",", seq_len(6e5) %% 977)), path)
  dir <- tempfile("interrupt-")
  dir.create(dir)
  script <- file.path(dir, "child.R")
  writeLines(c(
    "library(vellumkite)",
    sprintf("path <- %s; dir <- %s", deparse(path), deparse(dir)),
    "recipe <- list(columns = list(list(name = 'a', type = 'string'),",
    "                              list(name = 'b', type = 'string')),",
    "               delimiter = ',', missing_values = NULL)",
    "decode <- function() vk_decode('delimited-text', path, 'none', recipe, FALSE)",
    "# Timed warm, as the rounds run: a first call also pays for faulting in",
    "# memory, and signals scaled by it would land after the later calls end.",
    "invisible(decode())",
    "took <- system.time(decode())[['elapsed']]",
    "writeLines(c(format(took), Sys.getpid()), file.path(dir, 'duration'))",
    sprintf("for (round in seq_len(%d)) {", rounds),
    "  writeLines('go', file.path(dir, paste0('start-', round)))",
    "  r <- tryCatch(decode(), interrupt = function(e) 'r-interrupt')",
    "  outcome <- if (identical(r, 'r-interrupt')) r else if (is.null(r$category)) 'value' else r$message",
    "  # Wait until the parent has sent this round's signal.",
    "  late <- tryCatch({ while (!file.exists(file.path(dir, paste0('sent-', round))))",
    "                      Sys.sleep(0.01); Sys.sleep(0.2); FALSE },",
    "                   interrupt = function(e) TRUE)",
    "  cat(outcome, late, '\\n')",
    "}"
  ), script)
  out <- file.path(dir, "out")
  env <- paste0("R_LIBS=", paste(.libPaths(), collapse = ":"))
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = out, stderr = FALSE, env = env, wait = FALSE)
  wait_for <- function(file) {
    deadline <- Sys.time() + 120
    while (!file.exists(file) && Sys.time() < deadline) Sys.sleep(0.01)
    expect_true(file.exists(file), label = file)
  }
  wait_for(file.path(dir, "duration"))
  Sys.sleep(0.05)
  child <- readLines(file.path(dir, "duration"))
  took <- as.numeric(child[[1]])
  pid <- as.integer(child[[2]])
  set.seed(11)
  for (round in seq_len(rounds)) {
    wait_for(file.path(dir, paste0("start-", round)))
    Sys.sleep(runif(1, 0.1, 0.8) * took)
    tools::pskill(pid, tools::SIGINT)
    writeLines("sent", file.path(dir, paste0("sent-", round)))
  }
  deadline <- Sys.time() + 60
  while (length(readLines(out)) < rounds && Sys.time() < deadline) Sys.sleep(0.05)
  outcomes <- readLines(out)
  expect_length(outcomes, rounds)
  # Every round ends inside the call: interrupted, or rarely its value when
  # the signal came after the conversion; R's interrupt never escapes.
  expect_false(any(startsWith(outcomes, "r-interrupt")), label = paste(outcomes, collapse = "; "))
  expect_true(all(outcomes %in% c("interrupted FALSE ", "value FALSE ", "value TRUE ")),
              label = paste(outcomes, collapse = "; "))
  expect_gt(sum(outcomes == "interrupted FALSE "), rounds / 2, label = paste(outcomes, collapse = "; "))
})
