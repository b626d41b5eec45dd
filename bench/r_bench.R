# Times tolbrane::mi_matrix from R on one table.
#
#   Rscript bench/r_bench.R TABLE THREADS
#
# Reads TABLE with read_table (not timed), then prints one line: the seconds
# that one mi_matrix(values, threads = THREADS) call took, conversion of the
# matrix and allocation of the result included. The package is taken from
# R_LIBS or R's own library folders.
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 2L) stop("usage: Rscript bench/r_bench.R TABLE THREADS", call. = FALSE)
suppressPackageStartupMessages(library(tolbrane))
values <- read_table(args[1L])$values
threads <- as.integer(args[2L])
invisible(gc())
start <- Sys.time()
scores <- mi_matrix(values, threads = threads)
cat(sprintf("%.4f\n", as.double(Sys.time() - start, units = "secs")))
