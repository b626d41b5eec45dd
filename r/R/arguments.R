# Checks of the arguments the builders share. Each stops with a message that
# names the argument and says what it was given, as a condition of class
# tolbrane_type_error (a value of the wrong kind, where Python raises
# TypeError) or tolbrane_value_error (the right kind, a wrong value: Python's
# ValueError), both also tolbrane_argument_error.

argument_error <- function(kind, ...) {
  stop(structure(class = c(paste0("tolbrane_", kind, "_error"), "tolbrane_argument_error", "error", "condition"),
                 list(message = paste0(...), call = NULL)))
}

# A short description of a value for an error message: the value itself when
# it is a single plain one, else its type and length or shape.
describe <- function(value) {
  if (is.null(value)) return("NULL")
  if (is.atomic(value) && length(value) == 1L && is.null(dim(value)) && is.null(attributes(value)))
    return(deparse(value))
  shape <- if (is.null(dim(value))) paste("of length", length(value)) else
    paste("of dimensions", paste(dim(value), collapse = " x "))
  paste(class(value)[1L], shape)
}

# What kind of data a value is, for an error message.
describe_data <- function(value) {
  if (is.null(value)) return("NULL")
  if (is.object(value)) return(paste("an object of class", class(value)[1L]))
  if (is.list(value)) return("a list")
  paste("a", typeof(value), if (is.matrix(value)) "matrix" else if (is.array(value)) "array" else "vector")
}

# x as the builders take it, genes (rows) x samples (columns): a double or
# integer matrix (a data.frame is taken through as.matrix), or a dgCMatrix.
# Other numeric classes of the Matrix package become a dgCMatrix, without
# being made dense.
expression_matrix <- function(x) {
  if (methods::is(x, "Matrix")) {
    if (!methods::is(x, "dMatrix"))
      argument_error("type", "x must be a numeric matrix of genes x samples, not ", describe_data(x))
    if (!methods::is(x, "dgCMatrix")) x <- methods::as(methods::as(x, "CsparseMatrix"), "generalMatrix")
    if (!methods::is(x, "dgCMatrix"))
      argument_error("type", "x must be a numeric matrix of genes x samples; ", describe_data(x),
                     " does not become a dgCMatrix")
  } else {
    if (is.data.frame(x)) x <- as.matrix(x)
    if (!is.numeric(x))
      argument_error("type", "x must be a numeric matrix of genes x samples, not ", describe_data(x))
  }
  dims <- dim(x)
  if (length(dims) != 2L)
    argument_error("value", "x must be two-dimensional (genes x samples), not ",
                   if (is.null(dims)) "a vector" else paste0(length(dims), "-dimensional"))
  if (dims[1L] == 0L) argument_error("value", "x holds no genes (no rows)")
  if (dims[2L] == 0L) argument_error("value", "x holds no samples (no columns)")
  x
}

# A single number that is not NA or NaN.
number_setting <- function(value, name) {
  if (!is.numeric(value) || length(value) != 1L)
    argument_error("type", name, " must be a number, not ", describe(value))
  if (is.na(value)) argument_error("value", name, " must be a number, not ", describe(value))
  as.double(value)
}

# A single whole number that fits in 32 bits.
integer_setting <- function(value, name) {
  if (!is.numeric(value) || length(value) != 1L)
    argument_error("type", name, " must be a whole number, not ", describe(value))
  if (!is.finite(value) || value != trunc(value))
    argument_error("value", name, " must be a whole number, not ", describe(value))
  if (abs(value) > .Machine$integer.max)
    argument_error("value", name, " must fit in 32 bits, not ", describe(value))
  as.integer(value)
}

thread_setting <- function(threads) {
  threads <- integer_setting(threads, "threads")
  if (threads < 1L) argument_error("value", "threads must be at least 1, not ", threads)
  threads
}

# The genes' IDs (the row names of x) as both dimnames of a gene x gene matrix.
with_gene_names <- function(cells, x) {
  genes <- rownames(x)
  if (!is.null(genes)) dimnames(cells) <- list(genes, genes)
  cells
}
