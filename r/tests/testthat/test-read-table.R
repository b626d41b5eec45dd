# read_table: the library's loader, its table as R objects, and its failures
# as R conditions of a class per kind that name the file and the reason.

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

test_that("a file that cannot be read or holds no table is a classed condition naming it", {
  folder <- scratch_dir()
  absent <- file.path(folder, "absent.txt")
  missing <- expect_error(read_table(absent), paste0("cannot open ", absent, ": No such file or directory"),
                          fixed = TRUE, class = "tolbrane_missing")
  expect_identical(class(missing), c("tolbrane_missing", "tolbrane_load_error", "error", "condition"))
  expect_identical(missing$file, absent)
  expect_identical(missing$line, 0)
  expect_identical(missing$errno, 2L)  # ENOENT
  expect_null(missing$call)
  directory <- expect_error(read_table(folder), paste(folder, "is a directory"), fixed = TRUE,
                            class = "tolbrane_unreadable")
  expect_identical(directory$file, folder)
  expect_identical(directory$errno, 21L)  # EISDIR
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
    malformed <- expect_error(read_table(path), paste0("cannot load ", path, ": ", not_tables[[case]][2]),
                              fixed = TRUE, class = "tolbrane_malformed", info = case)
    expect_identical(malformed$file, path, info = case)
    expect_null(malformed$errno, info = case)
  }
})

test_that("a table compressed other than with gzip is a compressed condition naming the format", {
  path <- file.path(scratch_dir(), "table.txt")
  heads <- list(bzip2 = charToRaw("BZh91AY&SY"), zstd = as.raw(c(0x28, 0xb5, 0x2f, 0xfd, 0x04, 0x58)))
  for (format in names(heads)) {
    writeBin(heads[[format]], path)
    expect_error(read_table(path), paste0(path, " is compressed with ", format, ": decompress it first"),
                 fixed = TRUE, class = "tolbrane_compressed", info = format)
  }
})

test_that("a table that changes while it is read is a changed condition, and nothing is loaded", {
  # Read in an R of its own, with a preloaded library that changes the file
  # at the reader's second pass.
  shim <- built("TOLBRANE_CHANGE_SHIM")
  folder <- scratch_dir()
  set.seed(13)
  path <- write_table(file.path(folder, "table.txt"), gene_ids(2000), matrix(round(runif(2000 * 128, 0, 16), 2), 2000))
  expect_gt(file.size(path), 2^20)  # more than the reader's one-megabyte block
  script <- file.path(folder, "child.R")
  writeLines(c("library(tolbrane)",
               "tryCatch(read_table(commandArgs(TRUE)),",
               "         error = function(e) writeLines(c(class(e), conditionMessage(e), e$file)))"), script)
  printed <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script, path), stdout = TRUE,
                     env = c(paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)),
                             paste0("LD_PRELOAD=", shim), paste0("TOLBRANE_SHIM_TABLE=", path),
                             "TOLBRANE_SHIM_CHANGE=truncate"))
  expect_identical(printed, c("tolbrane_changed", "tolbrane_load_error", "error", "condition",
                              paste(path, "changed while it was read; nothing was loaded"), path))
})

test_that("the path must be one file name", {
  for (path in list(42, NULL, c("a.txt", "b.txt"), NA_character_, character(0)))
    expect_error(read_table(path), "path must be a single file name", info = deparse(path))
})

test_that("a 10x directory reads as a dgCMatrix, plain or compressed, and scores as the tool scores it", {
  set.seed(12)
  counts <- matrix(rpois(40 * 30, 1.5), 40)
  counts[6, ] <- counts[5, ]
  counts[, 7] <- 0
  plain <- write_10x(file.path(scratch_dir(), "cells"), counts)
  table <- read_table(plain)
  expect_named(table, c("ids", "names", "samples", "values"))
  expect_identical(table$ids, sprintf("ENSG%05d", 1:40))
  expect_identical(table$names, sprintf("GENE%d", 1:40))
  expect_identical(table$samples, sprintf("CELL%03d-1", 1:30))
  expect_s4_class(table$values, "dgCMatrix")
  expect_true(methods::validObject(table$values))
  expect_identical(dimnames(table$values), list(table$ids, table$samples))
  # Only the listed entries are held.
  expect_identical(length(table$values@x), sum(counts != 0))
  expect_identical(unname(as.matrix(table$values)), counts + 0)
  expect_identical(read_table(write_10x(file.path(scratch_dir(), "cells"), counts, compress = TRUE)), table)

  expected <- run_tool(plain)
  links <- mi_links(table$values)
  expect_gt(nrow(links), 0)
  expect_identical(link_list(links), expected$pairs)
  pairs <- linked_pairs(mi_matrix(table$values))
  expect_identical(pair_list(table$ids, pairs), expected$pairs)
})

test_that("a 10x directory of many cells reads without ever being dense", {
  # Dense, its values would take 20,000 x 100,000 x 8 bytes, 16 GB.
  folder <- file.path(scratch_dir(), "wide")
  dir.create(folder)
  genes <- 20000L
  cells <- 100000L
  rows <- c(1L, 1L, 7L, 19999L, 20000L)
  columns <- c(1L, 100000L, 50000L, 2L, 100000L)
  writeLines(c("%%MatrixMarket matrix coordinate real general", sprintf("%d %d %d", genes, cells, length(rows)),
               sprintf("%d %d %g", rows, columns, c(1.5, 2, 3, 4, 5))), file.path(folder, "matrix.mtx"))
  writeLines(sprintf("G%d\tN%d", seq_len(genes), seq_len(genes)), file.path(folder, "features.tsv"))
  writeLines(sprintf("C%d", seq_len(cells)), file.path(folder, "barcodes.tsv"))
  values <- read_table(folder)$values
  expect_identical(dim(values), c(genes, cells))
  expect_lt(as.numeric(object.size(values)), 20e6)
  expect_identical(values@i, c(0L, 19998L, 6L, 0L, 19999L))
  expect_identical(values[cbind(rows, columns)], c(1.5, 2, 3, 4, 5))
})

test_that("a malformed or incomplete 10x directory is a classed condition naming the file at fault", {
  folder <- write_10x(file.path(scratch_dir(), "cells"), matrix(1:6, 2))
  matrix_file <- file.path(folder, "matrix.mtx")
  lines <- readLines(matrix_file)
  writeLines(c(lines[1:3], "2 9 1", lines[-(1:4)]), matrix_file)
  malformed <- expect_error(read_table(folder), matrix_file, fixed = TRUE, class = "tolbrane_malformed")
  expect_identical(malformed$file, matrix_file)
  expect_identical(malformed$line, 4)
  unlink(file.path(folder, "barcodes.tsv"))
  missing <- expect_error(read_table(folder), folder, fixed = TRUE, class = "tolbrane_missing")
  expect_identical(missing$file, file.path(folder, "barcodes.tsv"))
})

test_that("Matrix is loaded for a 10x directory's values, and only then", {
  folder <- write_10x(file.path(scratch_dir(), "cells"), matrix(1:6, 2))
  script <- file.path(scratch_dir(), "child.R")
  writeLines(c("library(tolbrane)",
               "loaded <- function() 'Matrix' %in% loadedNamespaces()",
               "table <- read_table(commandArgs(TRUE)[1])",
               "after_table <- loaded()",
               "scores <- mi_links(table$values)",
               "after_scores <- loaded()",
               "cells <- read_table(commandArgs(TRUE)[2])",
               "writeLines(c(after_table, after_scores, loaded(), class(cells$values)))"), script)
  printed <- system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script, bundled_table(), folder),
                     stdout = TRUE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
  expect_identical(printed, c("FALSE", "FALSE", "TRUE", "dgCMatrix"))
})
