# What mi_matrix takes: doubles rounded to single precision as the reader
# rounds a file's numbers, NA and NaN as missing values, integer matrices,
# data.frames; and what it gives: the engine's cells with the gene IDs.

three_genes <- matrix(c(1, 1, 2, 2, 1, 2, 3, 4, 5, 5, 5, 9), nrow = 3, byrow = TRUE,
                      dimnames = list(c("a", "b", "c"), NULL))

test_that("the matrix keeps the library's layout and names its genes", {
  # Scores known for these genes: rows 100 100 31 / 100 100 41 / 0 0 1.
  scores <- mi_matrix(three_genes)
  expect_identical(scores, matrix(c(100L, 100L, 31L, 100L, 100L, 41L, 0L, 0L, 1L), nrow = 3, byrow = TRUE,
                                  dimnames = list(c("a", "b", "c"), c("a", "b", "c"))))
  expect_null(dimnames(mi_matrix(unname(three_genes))))
})

test_that("one gene gives the fresh one by one matrix", {
  expect_identical(mi_matrix(matrix(c(3, 4, 5), nrow = 1)), matrix(1L))
})

test_that("an array in memory scores as its table on disk", {
  values <- mixed_values(45, 22, seed = 3)
  path <- write_table(file.path(scratch_dir(), "generated.txt"), gene_ids(45), values)
  from_disk <- read_table(path)$values
  # The values just below a bin's edge are the edge in single precision.
  expect_identical(unname(from_disk[3, 1:4]), c(1, 16, 3, 1))
  expect_identical(unname(mi_matrix(values)), unname(mi_matrix(from_disk)))
})

test_that("values are rounded to single precision before they are binned", {
  # Rounded, the first gene's values fall into the second's bins 1 and 0; as
  # doubles they would all fall into bin 0 and score nothing.
  genes <- rbind(c(1 - 1e-9, 0.5, 1 - 1e-9, 0.5), c(1, 0, 1, 0))
  expect_identical(mi_matrix(genes)[1, 2], 100L)
})

test_that("NA and NaN are both missing values, integers and data.frames are numbers", {
  values <- mixed_values(30, 12, seed = 8)
  expected <- mi_matrix(values)
  with_nan <- values
  with_nan[is.na(with_nan)] <- NaN
  expect_identical(mi_matrix(with_nan), expected)

  whole <- matrix(sample(0:16, 200, replace = TRUE), nrow = 20)
  whole[3, 2] <- NA
  expect_identical(mi_matrix(whole), mi_matrix(whole + 0))

  frame <- as.data.frame(values)
  rownames(frame) <- paste0("gene", 1:30)
  expect_identical(unname(mi_matrix(frame)), unname(expected))
  expect_identical(rownames(mi_matrix(frame)), paste0("gene", 1:30))
})

test_that("the thread count does not change the matrix", {
  values <- mixed_values(200, 40, seed = 9)
  one <- mi_matrix(values, threads = 1)
  for (threads in 2:5) expect_identical(mi_matrix(values, threads = threads), one)
})

test_that("mi_links names the genes by the row names of x, or else by their row numbers", {
  expect_identical(mi_links(three_genes, threshold = 0.3),
                   data.frame(first = c("a", "a", "b"), second = c("b", "c", "c"), score = c(100L, 31L, 41L)))
  expect_identical(mi_links(unname(three_genes), threshold = 0.3),
                   data.frame(first = c(1L, 1L, 2L), second = c(2L, 3L, 3L), score = c(100L, 31L, 41L)))
  expect_identical(mi_links(three_genes), data.frame(first = "a", second = "b", score = 100L))
  expect_identical(nrow(mi_links(matrix(c(3, 4, 5), nrow = 1))), 0L)
})
