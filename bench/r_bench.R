# Times tolbrane::mi_matrix from R on one table.
#
#   Rscript bench/r_bench.R TABLE THREADS [CALLS]
#
# Reads TABLE with read_table (not timed), calls mi_matrix(values, threads =
# THREADS) CALLS times (default 1) and prints one line: the seconds that the
# last call took, conversion of the matrix and allocation of the result
# included. The first call in a session also pays for the first use of the
# memory the result takes; later calls find it in memory that R has already
# used. The package is taken from R_LIBS or R's own library folders.
args <- commandArgs(trailingOnly = TRUE)
if (!length(args) %in% 2:3) stop("usage: Rscript bench/r_bench.R TABLE THREADS [CALLS]", call. = FALSE)
suppressPackageStartupMessages(library(tolbrane))
values <- read_table(args[1L])$values
threads <- as.integer(args[2L])
calls <- if (length(args) == 3L) as.integer(args[3L]) else 1L
for (call in seq_len(calls)) {
  scores <- NULL
  invisible(gc())
  start <- Sys.time()
  scores <- mi_matrix(values, threads = threads)
  seconds <- as.double(Sys.time() - start, units = "secs")
}
cat(sprintf("%.4f\n", seconds))
