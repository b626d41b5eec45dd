# The linked pairs of mi_matrix's matrix, from the library's gene-range
# scorer, without the matrix. dpi (0 <= dpi < 1) removes the weakest link of
# every triangle of links, as the tool's --dpi does. fdr (0 < fdr < 1) lists
# the pairs whose Benjamini-Hochberg q-value is at most fdr, as the tool's
# --fdr does; a threshold given as well must hold too, as -s with --fdr.
mi_links <- function(x, threshold = 0.95, threads = 2, dpi = NULL, fdr = NULL) {
  threshold_given <- !missing(threshold)
  x <- expression_matrix(x)
  threshold <- number_setting(threshold, "threshold")
  threads <- thread_setting(threads)
  if (is.null(dpi)) {
    dpi <- NaN
  } else if (!is.numeric(dpi) || length(dpi) != 1 || is.na(dpi) || dpi < 0 || dpi >= 1) {
    stop("dpi must be one number with 0 <= dpi < 1, or NULL", call. = FALSE)
  }
  genes <- rownames(x)
  if (is.null(genes)) genes <- seq_len(nrow(x))
  if (!is.null(fdr)) {
    fdr <- number_setting(fdr, "fdr")
    if (!(fdr > 0 && fdr < 1)) argument_error("value", "fdr must lie strictly between 0 and 1, not ", describe(fdr))
    links <- mi_tested_links_native(x, threshold, threshold_given, threads, as.double(dpi), fdr)
    return(data.frame(first = genes[links$first], second = genes[links$second], score = links$score,
                      edge_score = links$edge_score, reverse_score = links$reverse_score, mi_bits = links$mi_bits,
                      expected_mi = links$expected_mi, p = links$p, q = links$q))
  }
  links <- mi_links_native(x, threshold, threads, as.double(dpi))
  data.frame(first = genes[links$first], second = genes[links$second], score = links$score)
}
