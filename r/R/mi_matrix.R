# Scores every pair of genes by normalised mutual information with the
# library's engine.
mi_matrix <- function(x, threshold = 0.95, threads = 2) {
  x <- expression_matrix(x)
  threshold <- number_setting(threshold, "threshold")
  threads <- thread_setting(threads)
  with_gene_names(mi_matrix_native(x, threshold, threads), x)
}
