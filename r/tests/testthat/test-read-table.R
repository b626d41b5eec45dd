# read_table: the library's reader, its table as R objects, and its failures
# as R errors that name the file and the reason.

test_that("the bundled table reads into ids, names, samples and values", {
  table <- read_table(bundled_table())
  expect_named(table, c("ids", "names", "samples", "values"))
  expect_length(table$ids, 32)
  expect_identical(table$ids[1:2], c("ENSG00000139618", "ENSG00000096384"))
  expect_identical(table$names[1:2], c("BRCA2", "HSP90AB1"))
  expect_length(table$samples, 24)
  expect_identical(table$samples[1:3], c("T00h_r1", "T00h_r2", "T00h_r3"))
  expect_true(is.double(table$values))
  expect_identical(dim(table$values), c(32L, 24L))
  expect_identical(dimnames(table$values), list(table$ids, table$samples))
  # Missing values (NA and NaN in the file) are NA; numbers are the nearest
  # single-precision values.
  expect_identical(unname(which(is.na(table$values), arr.ind = TRUE)[, "row"]), c(21L, 4L, 28L, 12L))
  expect_false(any(is.nan(table$values)))
  expect_equal(table$values[1, 1:2], c(T00h_r1 = 5.31, T00h_r2 = 6.798), tolerance = 1e-7)
  expect_false(table$values[1, 1] == 5.31)
})

test_that("a gzip-compressed table reads as the table itself", {
  path <- file.path(scratch_dir(), "expression.txt.gz")
  connection <- gzfile(path, "wb")
  writeBin(readBin(bundled_table(), "raw", file.size(bundled_table())), connection)
  close(connection)
  expect_identical(read_table(path), read_table(bundled_table()))
})

test_that("value fields that are not plain numbers give one warning", {
  path <- file.path(scratch_dir(), "odd.txt")
  writeLines(c("ID\tName\tS1\tS2", "g1\tn1\t1.5\tabc", "g2\tn2\t2x\t3"), path)
  expect_warning(table <- read_table(path),
                 "odd.txt: 2 value fields were not plain numbers; the first at line 2, field 4, 'abc' read as 0",
                 fixed = TRUE)
  expect_identical(unname(table$values), rbind(c(1.5, 0), c(2, 3)))
})

test_that("a file that cannot be read or holds no table is an error naming it", {
  folder <- scratch_dir()
  absent <- file.path(folder, "absent.txt")
  expect_error(read_table(absent), paste0("cannot open ", absent, ": No such file or directory"), fixed = TRUE)
  expect_error(read_table(folder), paste(folder, "is a directory"), fixed = TRUE)
  not_tables <- list(
    "empty file" = c("", "no data lines"),
    "blank lines" = c("\n  \n\t\r\n", "no data lines"),
    "header only" = c("ID\tName\tS1\tS2\n", "no data lines"),
    "no header" = c("g1\tn1\t1\t2\ng2\tn2\t3\t4\n", "no header"),
    "header of two fields" = c("ID\tName\ng1\tn1\n", "no header")
  )
  for (case in names(not_tables)) {
    path <- file.path(folder, "table.txt")
    writeBin(charToRaw(not_tables[[case]][1]), path)
    expect_error(read_table(path), paste0("cannot load ", path, ": ", not_tables[[case]][2]), fixed = TRUE,
                 info = case)
  }
})

test_that("the path must be one file name", {
  for (path in list(42, NULL, c("a.txt", "b.txt"), NA_character_, character(0)))
    expect_error(read_table(path), "path must be a single file name", info = deparse(path))
})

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

test_that("a 10x directory reads as a dense table, plain or compressed, and scores as the tool scores it", {
  set.seed(12)
  counts <- matrix(rpois(40 * 30, 1.5), 40)
  counts[6, ] <- counts[5, ]
  plain <- write_10x(file.path(scratch_dir(), "cells"), counts)
  table <- read_table(plain)
  expect_identical(table$ids, sprintf("ENSG%05d", 1:40))
  expect_identical(table$names, sprintf("GENE%d", 1:40))
  expect_identical(table$samples, sprintf("CELL%03d-1", 1:30))
  expect_identical(unname(table$values), counts + 0)
  expect_identical(read_table(write_10x(file.path(scratch_dir(), "cells"), counts, compress = TRUE)), table)

  expected <- run_tool(plain)
  expect_identical(link_list(mi_links(table$values)), expected$pairs)
  expect_gt(nrow(mi_links(table$values)), 0)
})

test_that("a malformed 10x directory is an error naming it", {
  folder <- write_10x(file.path(scratch_dir(), "cells"), matrix(1:6, 2))
  unlink(file.path(folder, "barcodes.tsv"))
  expect_error(read_table(folder), folder, fixed = TRUE)
})
