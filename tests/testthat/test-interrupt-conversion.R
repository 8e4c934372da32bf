# The conversion of a large decode to R makes millions of R objects with
# interrupts suspended. Each round, a child R process decodes a string-heavy
# artifact while the parent sends one SIGINT at a random moment inside the
# call; the call must end in the "interrupted" envelope soon after the
# signal, never with R's own interrupt raised inside it.

# Runs `rounds` signalled calls of `decode()`, a function that `setup` (code
# for the child) defines, and returns one
# row per round: the outcome ("interrupted", "value" or "r-interrupt"),
# whether R raised an interrupt after the call returned, and the seconds
# from the signal to the call's return.
signalled_rounds <- function(setup, rounds) {
  dir <- tempfile("interrupt-")
  dir.create(dir)
  script <- file.path(dir, "child.R")
  writeLines(c(
    "library(vellumkite)",
    sprintf("dir <- %s", deparse(dir)),
    setup,
    "# Timed warm, as the rounds run: a first call also pays for faulting in",
    "# memory, and signals scaled by it would land after the later calls end.",
    "invisible(decode())",
    "took <- system.time(decode())[['elapsed']]",
    "writeLines(c(format(took), Sys.getpid()), file.path(dir, 'duration'))",
    sprintf("for (round in seq_len(%d)) {", rounds),
    "  # Each round starts from a collected heap that holds all it makes: a",
    "  # collection, which no interrupt stops, would add its pause to R's, not",
    "  # to the conversion's answer.",
    "  invisible(gc())",
    "  writeLines('go', file.path(dir, paste0('start-', round)))",
    "  r <- tryCatch(decode(), interrupt = function(e) 'r-interrupt')",
    "  returned <- as.numeric(Sys.time())",
    "  outcome <- if (identical(r, 'r-interrupt')) r else if (is.null(r$category)) 'value' else r$message",
    "  # Wait until the parent has sent this round's signal.",
    "  late <- tryCatch({ while (!file.exists(file.path(dir, paste0('sent-', round))))",
    "                      Sys.sleep(0.01); Sys.sleep(0.2); FALSE },",
    "                   interrupt = function(e) TRUE)",
    "  cat(outcome, late, sprintf('%.6f', returned), '\\n')",
    "}"
  ), script)
  out <- file.path(dir, "out")
  env <- c(paste0("R_LIBS=", paste(.libPaths(), collapse = ":")), "R_NSIZE=12000000",
           "R_VSIZE=1500M")
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", shQuote(script)),
          stdout = out, stderr = FALSE, env = env, wait = FALSE)
  wait_for <- function(file) {
    deadline <- Sys.time() + 120
    while (!file.exists(file) && Sys.time() < deadline) Sys.sleep(0.005)
    expect_true(file.exists(file), label = file)
  }
  wait_for(file.path(dir, "duration"))
  Sys.sleep(0.05)
  child <- readLines(file.path(dir, "duration"))
  took <- as.numeric(child[[1]])
  pid <- as.integer(child[[2]])
  sent <- numeric(rounds)
  for (round in seq_len(rounds)) {
    wait_for(file.path(dir, paste0("start-", round)))
    Sys.sleep(runif(1, 0.1, 0.8) * took)
    sent[[round]] <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
    writeLines("sent", file.path(dir, paste0("sent-", round)))
  }
  deadline <- Sys.time() + 60
  while (length(readLines(out)) < rounds && Sys.time() < deadline) Sys.sleep(0.05)
  lines <- strsplit(trimws(readLines(out)), " ", fixed = TRUE)
  expect_length(lines, rounds)
  data.frame(outcome = vapply(lines, `[[`, "", 1), late = vapply(lines, `[[`, "", 2) == "TRUE",
             latency = as.numeric(vapply(lines, `[[`, "", 3)) - sent[seq_along(lines)])
}

# The artifacts: many distinct texts, so that the conversion dominates.
conversion_cases <- list(
  "delimited text" = c(
    "path <- tempfile(fileext = '.csv')",
    "n <- 1.5e6",
    "writeLines(c('a,b', paste0('text-', seq_len(n), ',other-', seq_len(n))), path)",
    "recipe <- list(columns = list(list(name = 'a', type = 'string'),",
    "                              list(name = 'b', type = 'string')),",
    "               delimiter = ',', missing_values = NULL)",
    "decode <- function() vk_decode('delimited-text', path, 'none', recipe, FALSE)"
  ),
  # Few edges: the graph's checks, which do not poll, stay short beside the
  # conversion of the node table.
  "graph tables" = c(
    "nodes <- tempfile(fileext = '.csv'); edges <- tempfile(fileext = '.csv')",
    "n <- 2e5; ids <- paste0('node-', seq_len(n))",
    "attributes <- c('label', 'note', 'tag', 'code', 'alias')",
    "texts <- lapply(attributes, function(name) paste0(name, '-', seq_len(n)))",
    "writeLines(c(paste(c('id', attributes), collapse = ','),",
    "             do.call(paste, c(list(ids), texts, sep = ','))), nodes)",
    "writeLines(c('source,target', paste0(ids[1:2000], ',', ids[2:2001])), edges)",
    "table <- function(names) list(columns = lapply(names, function(name)",
    "                                list(name = name, type = 'string')),",
    "                              delimiter = ',', missing_values = NULL)",
    "options <- list(nodes = table(c('id', attributes)), edges = table(c('source', 'target')),",
    "                directed = FALSE)",
    "decode <- function() vk_decode('graph-tables', c(nodes, edges), c('none', 'none'), options, FALSE)"
  )
)

test_that("an interrupt during the conversion to R ends in the envelope within 0.2 s", {
  skip_on_os("windows")
  skip_on_cran()
  set.seed(11)
  for (case in names(conversion_cases)) {
    rounds <- signalled_rounds(conversion_cases[[case]], as.integer(Sys.getenv("VK_INTERRUPT_ROUNDS", "12")))
    shown <- paste(case, paste(rounds$outcome, rounds$late, collapse = "; "))
    # Every round ends inside the call: interrupted, or rarely its value when
    # the signal came after the conversion; R's interrupt never escapes.
    expect_false(any(rounds$outcome == "r-interrupt"), label = shown)
    expect_true(all(rounds$outcome == "interrupted" & !rounds$late |
                    rounds$outcome == "value"), label = shown)
    interrupted <- rounds$outcome == "interrupted"
    expect_gt(sum(interrupted), nrow(rounds) / 2, label = shown)
    latency <- rounds$latency[interrupted]
    expect_true(all(latency < 0.2), label = paste(case, paste(round(latency, 3), collapse = " ")))
    if (nzchar(Sys.getenv("VK_SHOW_LATENCY"))) {
      message(sprintf("%s: signal to return, median %.3f s, max %.3f s over %d rounds",
                      case, stats::median(latency), max(latency), length(latency)))
    }
  }
})
