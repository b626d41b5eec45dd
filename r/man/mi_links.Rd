\name{mi_links}
\alias{mi_links}
\title{The linked pairs of genes, without the matrix}
\description{
Scores every pair of genes (rows of \code{x}) as \code{\link{mi_matrix}} does
and returns only the linked pairs, in the order of the \code{tolbrane} tool's
pair list, from the Tolbrane library's gene-range scorer. No n x n matrix is
made: memory grows with the genes, not their square.
}
\usage{
mi_links(x, threshold = 0.95, threads = 2, dpi = NULL, fdr = NULL)
}
\arguments{
  \item{x}{a numeric matrix of genes (rows) x samples (columns), \code{NA}
    where a value is missing; a data.frame is taken through
    \code{as.matrix}. Or a sparse matrix of the Matrix package, a
    \code{dgCMatrix} as \code{\link{read_table}} gives for a 10x directory,
    whose unlisted values are 0 (other numeric classes of the package become
    a \code{dgCMatrix} first).}
  \item{threshold}{a pair is linked when its score is strictly greater. With
    \code{fdr} it applies only when given explicitly (then a pair must pass
    both, as the tool's \code{-s} with \code{--fdr}).}
  \item{threads}{the number of threads that score the pairs, at least 1. The
    result is the same for every count.}
  \item{dpi}{\code{NULL} (the default), or a tolerance 0 <= dpi < 1 for the
    data processing inequality: a link (i, j) is removed when some gene k is
    linked to both and MI(i, j) < (1 - dpi) x min(MI(i, k), MI(j, k)), MI in
    bits, every triangle judged before any removal; the tool's \code{--dpi}.}
  \item{fdr}{\code{NULL} (the default), or a false discovery rate 0 < fdr < 1:
    the pairs listed are those whose Benjamini-Hochberg q-value over all
    n(n-1)/2 pairs, under the permutation null, is at most \code{fdr}; the
    tool's \code{--fdr}. DPI, when asked for, applies afterwards.}
}
\details{
Values are rounded to single precision first, as for \code{\link{mi_matrix}}.
Neither form of \code{x} is made dense: a numeric matrix is binned from one
copy in single precision (4 bytes a value), a \code{dgCMatrix} from its
listed entries put in gene order (8 bytes each). Bad arguments signal the
conditions \code{\link{mi_matrix}} describes. The run can be stopped with
Ctrl-C (an interrupt).
}
\value{
A data.frame with one row per linked pair, ordered by \code{first} and then
by \code{second} as they stand in \code{x}: \code{first} and \code{second},
the genes' row names (their row numbers when \code{x} has none), the first
one standing before the second in \code{x}, and \code{score}, the pair's
score x 100 as \code{mi_matrix} gives it above the diagonal. These are the
pairs whose cell below the diagonal \code{mi_matrix} leaves nonzero.

With \code{fdr} the pairs are those the tool lists with \code{--fdr}, in the
same order, and the data.frame has the columns of the tool's edge table
besides: \code{edge_score} (the edge table's \code{score}, mutual information
over the first gene's entropy), \code{reverse_score} (over the second's),
\code{mi_bits}, \code{expected_mi} (its mean under the permutation null),
\code{p} and \code{q}. A p-value below the double range shows as 0.
}
\seealso{\code{\link{mi_matrix}}, \code{\link{read_table}}}
\examples{
table <- read_table(system.file("extdata", "expression.txt", package = "tolbrane"))
values <- table$values
rownames(values) <- table$names
mi_links(values, threshold = 0.95, threads = 2)
}
