# Shared helpers: tables on disk, runs of the built tool, and the tool's
# result files rebuilt from the package's results. The tool, the library
# example and the source tree are handed over by ctest; the tests that need
# them skip without.

built <- function(variable) {
  path <- Sys.getenv(variable)
  if (!nzchar(path)) skip(paste(variable, "is not set (the tests that need it run through ctest)"))
  path
}

# A new empty folder under the session's temporary folder.
scratch_dir <- function() {
  folder <- tempfile("tolbrane-test-")
  dir.create(folder)
  folder
}

bundled_table <- function() system.file("extdata", "expression.txt", package = "tolbrane", mustWork = TRUE)

# A value as text that the tool reads back as the same single-precision value.
value_text <- function(values) ifelse(is.na(values), "NA", sprintf("%.17g", values))

write_table <- function(path, ids, values) {
  header <- paste(c("ID", "Name", paste0("S", seq_len(ncol(values)))), collapse = "\t")
  rows <- vapply(seq_along(ids), function(g)
    paste(c(ids[g], paste("name of", ids[g]), value_text(values[g, ])), collapse = "\t"), "")
  writeLines(c(header, rows), path)
  path
}

# A 10x directory of a genes x cells count matrix, its features and barcodes.
write_10x <- function(folder, counts, compress = FALSE) {
  dir.create(folder)
  write_file <- function(lines, name) {
    if (!compress) return(writeLines(lines, file.path(folder, name)))
    connection <- gzfile(file.path(folder, paste0(name, ".gz")), "w")
    writeLines(lines, connection)
    close(connection)
  }
  entries <- which(counts != 0, arr.ind = TRUE)
  write_file(c("%%MatrixMarket matrix coordinate integer general", "% counts",
               sprintf("%d %d %d", nrow(counts), ncol(counts), nrow(entries)),
               sprintf("%d %d %d", entries[, "row"], entries[, "col"], counts[entries])), "matrix.mtx")
  write_file(sprintf("ENSG%05d\tGENE%d\tGene Expression", seq_len(nrow(counts)), seq_len(nrow(counts))),
             "features.tsv")
  write_file(sprintf("CELL%03d-1", seq_len(ncol(counts))), "barcodes.tsv")
  folder
}

read_bytes <- function(path) readChar(path, file.size(path), useBytes = TRUE)

# Runs the built tool on a table; returns its pair list and filtered table.
run_tool <- function(table, threshold = NULL) {
  args <- c("-i", table, if (!is.null(threshold)) c("-s", format(threshold)))
  status <- system2(built("TOLBRANE_BIN"), args, stdout = FALSE)
  expect_equal(status, 0L)
  list(pairs = read_bytes(paste0(table, ".mi")), filtered = read_bytes(paste0(table, ".flt")))
}

# The linked pairs of a matrix as mi_matrix fills it: every i < j whose lower
# cell [j, i] is nonzero, by i and then by j, with the upper cell [i, j].
linked_pairs <- function(scores) {
  lower <- which(lower.tri(scores) & scores != 0, arr.ind = TRUE)
  data.frame(first = unname(lower[, "col"]), second = unname(lower[, "row"]),
             score = scores[lower[, c("col", "row"), drop = FALSE]])
}

# The pair list the tool writes.
pair_list <- function(ids, pairs) {
  paste0(sprintf("%-14s\t%-14s\t%s\n", '"ID1"', '"ID2"', "Correlation(*100)"),
         paste0(sprintf("%-14s\t%-14s\t%d\n", ids[pairs$first], ids[pairs$second], pairs$score), collapse = ""))
}

# The pair list the tool writes, from mi_links' data.frame of gene IDs.
link_list <- function(links) {
  paste0(sprintf("%-14s\t%-14s\t%s\n", '"ID1"', '"ID2"', "Correlation(*100)"),
         paste0(sprintf("%-14s\t%-14s\t%d\n", links$first, links$second, links$score), collapse = ""))
}

# The filtered table the tool writes: the genes that take part in a pair.
filtered_table <- function(table, pairs) {
  linked <- sort(unique(c(pairs$first, pairs$second)))
  header <- paste(c('"ID"', '"Name"', sprintf('"%s"', table$samples)), collapse = "\t")
  rows <- vapply(linked, function(g) {
    values <- table$values[g, ]
    paste(c(table$ids[g], table$names[g], ifelse(is.na(values), "NA", sprintf("%g", values))), collapse = "\t")
  }, "")
  paste0(c(header, rows), "\n", collapse = "")
}

# A table of the kinds real data have, and the awkward ones: groups of genes
# that share their bins, near copies, missing values, values below 0 and
# above 16, values that only single precision puts into the next bin,
# constant genes and a gene with every value missing. Values are multiples
# of 1/256 but for the few just below a bin's edge.
mixed_values <- function(genes, samples, seed) {
  set.seed(seed)
  patterns <- matrix(sample(0:16, 5 * samples, replace = TRUE), 5)
  values <- patterns[sample(5, genes, replace = TRUE), ] + matrix(sample(0:253, genes * samples, TRUE) / 256, genes)
  for (g in seq(1, genes, by = 3)) values[g, sample(samples, 2)] <- sample(0:4351, 2) / 256
  values[runif(length(values)) < 0.08] <- NA
  values[2, 1:3] <- c(-3.25, 20.5, 16)
  values[3, 1:4] <- c(1 - 1e-9, 16 - 1e-7, 3 - 1e-8, 1 - 1e-9)
  values[5, ] <- 5.5
  values[8, ] <- 0
  values[11, ] <- NA
  values[14, ] <- 7.25
  values[14, seq(1, samples, by = 2)] <- NA
  values
}

# IDs of every length around the pair list's column width of 14.
gene_ids <- function(count) sprintf("G%0*d", 3 + (seq_len(count) - 1) %% 14, seq_len(count) - 1)
