# The linked pairs of mi_matrix's matrix, from the library's gene-range
# scorer, without the matrix. dpi (0 <= dpi < 1) removes the weakest link of
# every triangle of links, as the tool's --dpi does.
mi_links <- function(x, threshold = 0.95, threads = 2, dpi = NULL) {
  x <- expression_matrix(x)
  threshold <- number_setting(threshold, "threshold")
  threads <- thread_setting(threads)
  if (is.null(dpi)) {
    dpi <- NaN
  } else if (!is.numeric(dpi) || length(dpi) != 1 || is.na(dpi) || dpi < 0 || dpi >= 1) {
    stop("dpi must be one number with 0 <= dpi < 1, or NULL", call. = FALSE)
  }
  links <- mi_links_native(x, threshold, threads, as.double(dpi))
  genes <- rownames(x)
  if (is.null(genes)) genes <- seq_len(nrow(x))
  data.frame(first = genes[links$first], second = genes[links$second], score = links$score)
}
