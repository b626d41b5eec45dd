# The package's scores and links equal the tool's result files, byte for
# byte, once written in the tool's formats: mi_matrix's matrix and mi_links'
# pairs alike.

generated_table <- function(folder, genes, samples, seed) {
  write_table(file.path(folder, "generated.txt"), gene_ids(genes), mixed_values(genes, samples, seed))
}

tables <- list(
  "bundled example" = function(folder) {
    path <- file.path(folder, "expression.txt")
    file.copy(bundled_table(), path)
    path
  },
  "missing values and constant genes" = function(folder) generated_table(folder, 45, 22, seed = 3),
  "sixteen samples" = function(folder) generated_table(folder, 30, 16, seed = 4)
)

for (name in names(tables)) {
  test_that(paste("pairs and filtered genes equal the tool's files:", name), {
    folder <- scratch_dir()
    path <- tables[[name]](folder)
    expected <- run_tool(path)
    table <- read_table(path)
    for (threads in 1:3) {
      pairs <- linked_pairs(mi_matrix(table$values, threads = threads))
      expect_gt(nrow(pairs), 0)
      expect_identical(pair_list(table$ids, pairs), expected$pairs)
      expect_identical(filtered_table(table, pairs), expected$filtered)
      links <- mi_links(table$values, threads = threads)
      expect_identical(link_list(links), expected$pairs)
      expect_identical(links, data.frame(first = table$ids[pairs$first], second = table$ids[pairs$second],
                                         score = pairs$score))
    }
  })
}

test_that("the threshold reaches the scoring", {
  folder <- scratch_dir()
  path <- generated_table(folder, 45, 22, seed = 5)
  table <- read_table(path)
  for (threshold in c(0.5, 0, 1)) {
    expected <- run_tool(path, threshold)
    pairs <- linked_pairs(mi_matrix(table$values, threshold = threshold))
    expect_identical(pair_list(table$ids, pairs), expected$pairs)
    expect_identical(link_list(mi_links(table$values, threshold = threshold)), expected$pairs)
  }
})

test_that("a matrix of more than 16 MB, copied out on several threads, keeps the tool's pairs, as do the links", {
  genes <- 4200
  set.seed(11)
  values <- matrix(runif(genes * 40, 0, 16), genes)
  copies <- seq(100, genes, by = 100)
  values[copies, ] <- values[rep(1, length(copies)), ]
  path <- write_table(file.path(scratch_dir(), "large.txt"), gene_ids(genes), values)
  expected <- run_tool(path)
  table <- read_table(path)
  one <- mi_matrix(table$values, threads = 1)
  pairs <- linked_pairs(one)
  expect_gte(nrow(pairs), length(copies) * (length(copies) + 1) / 2)
  expect_identical(pair_list(table$ids, pairs), expected$pairs)
  expect_identical(mi_matrix(table$values, threads = 3), one)
  for (threads in c(1, 3)) expect_identical(link_list(mi_links(table$values, threads = threads)), expected$pairs)
})

test_that("mi_links with dpi gives the tool's --dpi pair list", {
  folder <- scratch_dir()
  path <- file.path(folder, "expression.txt")
  file.copy(bundled_table(), path)
  status <- system2(built("TOLBRANE_BIN"), c("-i", path, "-s", "0.4", "-d", "0.05"), stdout = FALSE, stderr = FALSE)
  expect_equal(status, 0L)
  table <- read_table(path)
  all_links <- mi_links(table$values, threshold = 0.4)
  for (threads in 1:2) {
    links <- mi_links(table$values, threshold = 0.4, threads = threads, dpi = 0.05)
    expect_identical(link_list(links), read_bytes(paste0(path, ".mi")))
    expect_lt(nrow(links), nrow(all_links))
  }
  expect_error(mi_links(table$values, dpi = 1), "dpi")
  expect_error(mi_links(table$values, dpi = "0.1"), "dpi")
})
