# Checks of the arguments the builders share. Each stops with a message that
# names the argument and says what it was given.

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

# x as a double matrix of genes (rows) x samples (columns). A data.frame is
# taken through as.matrix.
expression_matrix <- function(x) {
  if (is.data.frame(x)) x <- as.matrix(x)
  if (!is.numeric(x))
    stop("x must be a numeric matrix of genes x samples, not ", describe_data(x), call. = FALSE)
  dims <- dim(x)
  if (length(dims) != 2L)
    stop("x must be two-dimensional (genes x samples), not ",
         if (is.null(dims)) "a vector" else paste0(length(dims), "-dimensional"), call. = FALSE)
  if (dims[1L] == 0L) stop("x holds no genes (no rows)", call. = FALSE)
  if (dims[2L] == 0L) stop("x holds no samples (no columns)", call. = FALSE)
  if (!is.double(x)) storage.mode(x) <- "double"
  x
}

# A single number that is not NA or NaN.
number_setting <- function(value, name) {
  if (!is.numeric(value) || length(value) != 1L || is.na(value))
    stop(name, " must be a number, not ", describe(value), call. = FALSE)
  as.double(value)
}

# A single whole number that fits in 32 bits.
integer_setting <- function(value, name) {
  if (!is.numeric(value) || length(value) != 1L || !is.finite(value) || value != trunc(value))
    stop(name, " must be a whole number, not ", describe(value), call. = FALSE)
  if (abs(value) > .Machine$integer.max)
    stop(name, " must fit in 32 bits, not ", describe(value), call. = FALSE)
  as.integer(value)
}

thread_setting <- function(threads) {
  threads <- integer_setting(threads, "threads")
  if (threads < 1L) stop("threads must be at least 1, not ", threads, call. = FALSE)
  threads
}

# The genes' IDs (the row names of x) as both dimnames of a gene x gene matrix.
with_gene_names <- function(cells, x) {
  genes <- rownames(x)
  if (!is.null(genes)) dimnames(cells) <- list(genes, genes)
  cells
}
