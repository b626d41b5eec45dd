# correlation_matrix gives what the library's correlation builder gives.

# The example program links a table by correlation with power 1 and threshold
# 0.9 and writes the full matrix: every cell of it.
library_example_matrix <- function(table) {
  written <- file.path(scratch_dir(), "correlation.matrix")
  expect_equal(system2(built("TOLBRANE_LIBRARY_EXAMPLE"), c(table, written)), 0L)
  unname(as.matrix(read.table(written, sep = "\t", colClasses = "integer")))
}

test_that("the bundled table and a generated one give the library example's matrix", {
  generated <- write_table(file.path(scratch_dir(), "generated.txt"), gene_ids(300), mixed_values(300, 12, seed = 6))
  for (path in c(bundled_table(), generated)) {
    expected <- library_example_matrix(path)
    result <- correlation_matrix(read_table(path)$values, power = 1, threshold = 0.9)
    expect_identical(unname(result$matrix), expected)
    expect_true(any(result$matrix[lower.tri(result$matrix)] != 0))
  }
})

two_genes <- function(second) rbind(c(1, 2, 3, 4), second, deparse.level = 0)

# values, power, threshold, matrix, link counts, correlation sums
cases <- list(
  "proportional" = list(two_genes(c(2, 4, 6, 8)), 1, 0.95, c(1, 100, 100, 1), c(1, 1), c(1, 1)),
  "reversed" = list(two_genes(c(8, 6, 4, 2)), 1, 0.95, c(1, -100, -100, 1), c(1, 1), c(-1, -1)),
  "two shared samples" = list(two_genes(c(NA, 4, NA, 8)), 1, 0, c(1, 0, 0, 1), c(0, 0), c(0, 0)),
  "reversed squared" = list(two_genes(c(8, 6, 4, 2)), 2, 0.81, c(1, 100, -100, 1), c(1, 1), c(-1, -1))
)

test_that("small cases reach the builder with their settings", {
  for (case in names(cases)) {
    with(setNames(cases[[case]], c("values", "power", "threshold", "cells", "counts", "sums")), {
      result <- correlation_matrix(values, power = power, threshold = threshold)
      expect_named(result, c("matrix", "link_counts", "corr_sums"))
      expect_identical(result$matrix, matrix(as.integer(cells), 2), info = case)
      expect_identical(result$link_counts, as.integer(counts), info = case)
      expect_equal(result$corr_sums, sums, tolerance = 1e-6, info = case)
    })
  }
})

test_that("link counts wrap at 256 and the results carry the gene IDs", {
  values <- matrix(c(1, 2, 3, 5), nrow = 300, ncol = 4, byrow = TRUE, dimnames = list(sprintf("g%d", 1:300), NULL))
  result <- correlation_matrix(values)
  expect_identical(unname(result$link_counts), rep(299L %% 256L, 300))
  expect_identical(names(result$link_counts), rownames(values))
  expect_identical(dimnames(result$matrix), list(rownames(values), rownames(values)))
})
