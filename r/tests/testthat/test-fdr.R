# Links chosen by a false discovery rate: the same pairs, values, p and q as
# the tool's edge table.

# Independent genes with pairs planted among them (gene 2k follows gene
# 2k - 1 with noise from strong to weak), a gene seen in two samples only, a
# constant gene and missing values.
planted_values <- function(genes, samples, seed) {
  set.seed(seed)
  values <- matrix(runif(genes * samples, 0, 16.9), genes)
  noises <- c(0.3, 0.3, 1, 1, 2.5, 2.5)
  for (k in seq_along(noises))
    values[2 * k, ] <- pmin(pmax(values[2 * k - 1, ] + rnorm(samples, 0, noises[k]), 0), 16.9)
  values[genes, ] <- 0
  values[genes, 1:2] <- 9.5
  values[genes - 1, ] <- 3
  values[runif(length(values)) < 0.03] <- NA
  values
}

# The tool's edge table of a run with these extra arguments, as a data.frame of texts.
tool_edges <- function(path, ...) {
  edges <- paste0(path, ".edges")
  status <- system2(built("TOLBRANE_BIN"), c("-i", path, "-e", edges, ...), stdout = FALSE, stderr = FALSE)
  expect_equal(status, 0L)
  utils::read.delim(edges, colClasses = "character", quote = "")
}

# The links as the edge table shows them: the same texts, p and q within
# the rounding of their four decimals.
expect_links_match_edges <- function(links, rows) {
  expect_identical(links$first, rows$first)
  expect_identical(links$second, rows$second)
  expect_identical(sprintf("%.4f", links$edge_score), rows$score)
  expect_identical(sprintf("%.4f", links$reverse_score), rows$reverse_score)
  expect_identical(sprintf("%.6f", links$mi_bits), rows$mi_bits)
  expect_identical(sprintf("%.6f", links$expected_mi), rows$expected_mi)
  expect_equal(links$p, as.numeric(rows$p), tolerance = 1e-4)
  expect_equal(links$q, as.numeric(rows$q), tolerance = 1e-4)
}

test_that("links chosen by fdr are the tool's, with p and q, alone and with a threshold or dpi", {
  folder <- scratch_dir()
  ids <- gene_ids(40)
  path <- write_table(file.path(folder, "planted.txt"), ids, planted_values(40, 150, seed = 11))
  values <- read_table(path)$values
  rownames(values) <- ids
  cases <- list(list(args = c("-q", "0.05"), call = list(fdr = 0.05)),
                list(args = c("-q", "0.05", "-s", "0.2"), call = list(fdr = 0.05, threshold = 0.2)),
                list(args = c("-q", "0.2", "--dpi=0.1"), call = list(fdr = 0.2, dpi = 0.1)))
  for (case in cases) {
    rows <- tool_edges(path, case$args)
    links <- do.call(mi_links, c(list(values), case$call))
    expect_identical(names(links), c("first", "second", "score", "edge_score", "reverse_score", "mi_bits",
                                     "expected_mi", "p", "q"))
    expect_gt(nrow(links), 0)
    expect_links_match_edges(links, rows)
  }
  # The two strongest planted pairs are listed.
  listed <- mi_links(values, fdr = 0.05)
  expect_true(all(paste(ids[c(1, 3)], ids[c(2, 4)]) %in% paste(listed$first, listed$second)))
})

test_that("bad rates are errors", {
  values <- planted_values(20, 30, seed = 1)
  for (fdr in list(0, 1, -0.5, 1.5)) expect_error(mi_links(values, fdr = fdr), "fdr", class = "tolbrane_value_error")
  for (fdr in list(NA_real_, "0.05", c(0.1, 0.2))) expect_error(mi_links(values, fdr = fdr), "fdr")
})
