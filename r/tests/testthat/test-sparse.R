# mi_matrix, mi_links and correlation_matrix take the sparse matrices of the
# Matrix package: a dgCMatrix is scored from its listed entries, other
# numeric classes become one, and each gives what the same values give as a
# dense matrix.

# mixed_values with most entries 0, as single-cell counts have them, and
# every tenth gene a copy of the one before; NA entries stay listed, as
# missing values.
mostly_zero <- function(genes, samples, seed) {
  values <- mixed_values(genes, samples, seed)
  set.seed(seed)
  values[runif(length(values)) < 0.7] <- 0
  copies <- seq(10, genes, by = 10)
  values[copies, ] <- values[copies - 1, ]
  dimnames(values) <- list(gene_ids(genes), NULL)
  values
}

test_that("a dgCMatrix gives what its dense matrix gives, for every builder and thread count", {
  dense <- mostly_zero(120, 40, seed = 21)
  sparse <- Matrix::Matrix(dense, sparse = TRUE)
  expect_s4_class(sparse, "dgCMatrix")
  expect_true(anyNA(sparse@x))
  for (threads in c(1, 3)) {
    scores <- mi_matrix(sparse, threads = threads)
    expect_identical(scores, mi_matrix(dense, threads = threads))
    expect_gt(nrow(linked_pairs(scores)), 0)
    expect_identical(mi_links(sparse, threads = threads), mi_links(dense, threads = threads))
  }
  expect_identical(mi_links(sparse, threshold = 0.3), mi_links(dense, threshold = 0.3))
  expect_identical(correlation_matrix(sparse, power = 2, threshold = 0.5),
                   correlation_matrix(dense, power = 2, threshold = 0.5))
})

test_that("listed zeros, and values that single precision puts into the next bin, are scored as dense", {
  dense <- rbind(c(1 - 1e-9, 0.5, 1 - 1e-9, 0, 3), c(1, 0, 1, 0, 3), c(0, 0, 2, 2, 0))
  sparse <- Matrix::Matrix(dense, sparse = TRUE)
  sparse@x[sparse@x == 3] <- 0  # listed, but 0
  dense[, 5] <- 0
  expect_identical(mi_matrix(sparse), mi_matrix(dense))
  expect_identical(mi_matrix(sparse)[1, 2], 100L)
  expect_identical(correlation_matrix(sparse), correlation_matrix(dense))
})

test_that("other numeric Matrix classes are scored as the dgCMatrix they make", {
  dense <- unname(mostly_zero(30, 12, seed = 22))
  dense[is.na(dense)] <- 0
  symmetric <- dense[1:12, ] + t(dense[1:12, ])
  classes <- list(
    "triplets (dgTMatrix)" = list(methods::as(Matrix::Matrix(dense, sparse = TRUE), "TsparseMatrix"), dense),
    "compressed rows (dgRMatrix)" = list(methods::as(Matrix::Matrix(dense, sparse = TRUE), "RsparseMatrix"), dense),
    "dense (dgeMatrix)" = list(Matrix::Matrix(dense, sparse = FALSE), dense),
    "symmetric (dsCMatrix)" = list(Matrix::forceSymmetric(Matrix::Matrix(symmetric, sparse = TRUE)), symmetric),
    "diagonal (ddiMatrix)" = list(Matrix::Diagonal(5, c(1, 2, 0, 4, 1)), diag(c(1, 2, 0, 4, 1))),
    "triplets listed twice, summed" = list(Matrix::sparseMatrix(i = c(1, 1, 2, 2), j = c(1, 1, 1, 2), x = c(1, 2, 3, 4),
                                                                repr = "T"), rbind(c(3, 0), c(3, 4)))
  )
  for (case in names(classes)) {
    x <- classes[[case]][[1]]
    expect_false(methods::is(x, "dgCMatrix"), info = case)
    expect_identical(mi_matrix(x, threshold = 0.2), mi_matrix(classes[[case]][[2]], threshold = 0.2), info = case)
    expect_identical(mi_links(x), mi_links(classes[[case]][[2]]), info = case)
  }
})

test_that("logical and pattern matrices are type errors, as logical dense matrices are", {
  dense <- rbind(c(TRUE, FALSE, TRUE), c(FALSE, FALSE, TRUE))
  for (x in list(Matrix::Matrix(dense, sparse = TRUE), methods::as(Matrix::Matrix(dense, sparse = TRUE), "nMatrix")))
    for (builder in list(mi_matrix, mi_links, correlation_matrix))
      expect_error(builder(x), paste("not an object of class", class(x)), class = "tolbrane_type_error")
})

test_that("a dgCMatrix whose slots do not hold together is an error, never a crash", {
  good <- Matrix::Matrix(rbind(c(1, 0, 2), c(0, 3, 4)), sparse = TRUE)
  broken <- list(
    "a row out of range" = function(x) { x@i[2] <- 2L; x },
    "a negative row" = function(x) { x@i[1] <- -1L; x },
    "rows out of order" = function(x) { x@i[3:4] <- c(1L, 0L); x },
    "a row listed twice" = function(x) { x@i[3:4] <- c(0L, 0L); x },
    "falling column starts" = function(x) { x@p <- c(0L, 2L, 1L, 4L); x },
    "starts beyond the entries" = function(x) { x@p[4] <- 9L; x },
    "too few starts" = function(x) { x@p <- x@p[-1]; x }
  )
  for (case in names(broken))
    for (builder in list(mi_matrix, mi_links, correlation_matrix))
      expect_error(builder(broken[[case]](good)), "x is not a valid dgCMatrix", info = case)
})

test_that("a wide matrix of few entries is scored from its entries", {
  # 40 genes x 2,000,000 cells, 640 MB as doubles. Genes 1 and 2 are listed
  # at the same cells with values in the same bins, gene 3 at the cells
  # before them.
  genes <- 40L
  cells <- 2000000L
  set.seed(23)
  at <- sort(sample(cells / 2, 300)) * 2
  x <- Matrix::sparseMatrix(i = rep(1:3, each = 300), j = c(at, at, at - 1),
                            x = c(rep(5.5, 300), rep(5, 300), rep(9, 300)), dims = c(genes, cells))
  expect_identical(mi_links(x), data.frame(first = 1L, second = 2L, score = 100L))
  scores <- mi_matrix(x)
  expect_identical(dim(scores), c(genes, genes))
  expect_identical(linked_pairs(scores), data.frame(first = 1L, second = 2L, score = 100L))
  # Genes 1 and 2 share their bins, so every later gene scores alike with both.
  expect_identical(scores[1, 3:genes], scores[2, 3:genes])
})
