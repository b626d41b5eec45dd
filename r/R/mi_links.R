# The linked pairs of mi_matrix's matrix, from the library's gene-range
# scorer, without the matrix.
mi_links <- function(x, threshold = 0.95, threads = 2) {
  x <- expression_matrix(x)
  threshold <- number_setting(threshold, "threshold")
  threads <- thread_setting(threads)
  links <- mi_links_native(x, threshold, threads)
  genes <- rownames(x)
  if (is.null(genes)) genes <- seq_len(nrow(x))
  data.frame(first = genes[links$first], second = genes[links$second], score = links$score)
}
