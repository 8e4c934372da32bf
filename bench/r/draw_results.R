# The chart of bench/r/decode_vs_peers.R: per case, the median time of every
# reader with the range of its runs, labelled with the median time and peak
# memory. Sourced by that script, or run on the figures it saved:
#
#   Rscript bench/r/draw_results.R RESULTS.rds OUT.png

draw_results <- function(results, files, machine, png_file) {
  ours <- c(vk_decode = "#1b6ca8", vk_before = "#8fb8de", vk_read_delim = "#4a9fd8",
            vk_read_libsvm = "#4a9fd8", vk_read_hif = "#4a9fd8", vk_digest = "#0b3d60")
  peers <- c(fread = "#d95f02", vroom = "#7570b3", readr = "#66a61e", sklearn = "#e7298a",
             jsonlite = "#a6761d", jsonlite_list = "#e6ab02")
  colours <- c(ours, peers)
  columns <- min(4L, length(results))
  rows <- ceiling(length(results) / columns)
  png(png_file, width = 400 * columns, height = 330 * rows, res = 100)
  on.exit(dev.off())
  par(mfrow = c(rows, columns), mar = c(4, 8.5, 3, 1), oma = c(2, 0, 2, 0))
  for (name in names(results)) {
    table <- results[[name]][rev(seq_len(nrow(results[[name]]))), ]
    at <- barplot(table$time, horiz = TRUE, names.arg = table$reader, las = 1,
                  col = colours[table$reader], border = NA, cex.names = 0.85,
                  xlim = c(0, max(table$slowest) * 1.75), xlab = "seconds (median, range)",
                  main = sprintf("%s\n%s", name, files[[name]]), cex.main = 0.95)
    arrows(table$fastest, at, table$slowest, at, angle = 90, code = 3, length = 0.03,
           col = "grey30")
    text(table$slowest, at, sprintf("%.2f s, %.0f MB", table$time, table$peak_mb), pos = 4,
         cex = 0.75)
  }
  mtext("One read per fresh process, a gc() inside each timing; label: median time, median peak memory",
        side = 3, outer = TRUE, line = 0.5, cex = 0.85)
  mtext(machine, side = 1, outer = TRUE, line = 0.5, cex = 0.75)
}

if (sys.nframe() == 0L) {
  args <- commandArgs(trailingOnly = TRUE)
  if (length(args) != 2) stop("usage: draw_results.R RESULTS.rds OUT.png")
  saved <- readRDS(args[[1]])
  draw_results(saved$results, saved$files, saved$machine, args[[2]])
}
