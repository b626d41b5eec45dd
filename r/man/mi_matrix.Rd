\name{mi_matrix}
\alias{mi_matrix}
\title{Normalised mutual information of every pair of genes}
\description{
Scores every pair of genes (rows of \code{x}) by their mutual information over
seventeen fixed bins, divided by the entropy of the gene that comes first,
with the Tolbrane library's engine: the same scores and links as the
\code{tolbrane} tool, cell for cell.
}
\usage{
mi_matrix(x, threshold = 0.95, threads = 2)
}
\arguments{
  \item{x}{a numeric matrix of genes (rows) x samples (columns), \code{NA}
    where a value is missing; a data.frame is taken through
    \code{as.matrix}. Or a sparse matrix of the Matrix package, a
    \code{dgCMatrix} as \code{\link{read_table}} gives for a 10x directory,
    whose unlisted values are 0 (other numeric classes of the package become
    a \code{dgCMatrix} first).}
  \item{threshold}{a pair is linked when its score is strictly greater.}
  \item{threads}{the number of threads that score the pairs, at least 1. The
    result is the same for every count.}
}
\details{
Each value is put into one of seventeen bins, the integer part of the value
clamped to 0..16 (missing values and values below 1 fall into bin 0). Values
are first rounded to single precision, as the tool reads the numbers of a
file. A gene whose values all fall into one bin has no entropy: its pairs
score 0 and are never linked.

A numeric matrix is scored from gene records of its values in single
precision (5 bytes a value besides the matrix itself); a \code{dgCMatrix} is
never made dense: its listed entries are put in gene order (8 bytes each) and
binned, which is all the scoring reads.

The run can be stopped with Ctrl-C (an interrupt), within about a tenth of a
second.
}
\section{Errors}{
Arguments of the wrong kind (\code{x} that is not numeric, a
\code{threshold} that is not a number) signal a condition of class
\code{c("tolbrane_type_error", "tolbrane_argument_error", "error",
"condition")}, as the Python module raises \code{TypeError}; arguments of the
right kind with a wrong value (\code{x} that is not two-dimensional or has no
rows or no columns, a \code{NaN} or \code{NA} threshold, \code{threads}
that is not a whole number or below 1) one of class
\code{tolbrane_value_error}, Python's \code{ValueError}. Each message names
the argument.
}
\value{
The n x n integer matrix as the engine fills it: for genes \code{j < i}, the
cell \code{[j, i]} holds the score x 100 and the cell \code{[i, j]} a copy of
it when the pair is linked, 0 otherwise; the diagonal is 100, but for the last
cell, which is 1. The row names of \code{x} (the gene IDs) are both dimnames.
}
\seealso{\code{\link{mi_links}} for the linked pairs alone, \code{\link{read_table}},
\code{\link{correlation_matrix}}}
\examples{
table <- read_table(system.file("extdata", "expression.txt", package = "tolbrane"))
scores <- mi_matrix(table$values, threshold = 0.95, threads = 2)
# the linked pairs, as the tool lists them
linked <- which(lower.tri(scores) & scores != 0, arr.ind = TRUE)
data.frame(first = table$ids[linked[, "col"]], second = table$ids[linked[, "row"]],
           score = scores[linked[, c("col", "row")]])
}
