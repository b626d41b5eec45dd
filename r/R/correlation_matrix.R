# Pearson correlation of every pair of genes with the library's correlation
# builder.
correlation_matrix <- function(x, power = 1, threshold = 0.9) {
  x <- expression_matrix(x)
  power <- integer_setting(power, "power")
  threshold <- number_setting(threshold, "threshold")
  result <- correlation_matrix_native(x, power, threshold)
  result$matrix <- with_gene_names(result$matrix, x)
  names(result$link_counts) <- rownames(x)
  names(result$corr_sums) <- rownames(x)
  result
}
