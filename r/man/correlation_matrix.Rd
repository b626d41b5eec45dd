\name{correlation_matrix}
\alias{correlation_matrix}
\title{Pearson correlation of every pair of genes}
\description{
Correlates every pair of genes (rows of \code{x}) over the samples both have,
with the Tolbrane library's correlation builder, and links the pairs whose
correlation, raised to \code{power}, passes \code{threshold}.
}
\usage{
correlation_matrix(x, power = 1, threshold = 0.9)
}
\arguments{
  \item{x}{a numeric matrix of genes (rows) x samples (columns), \code{NA}
    where a value is missing; a data.frame is taken through
    \code{as.matrix}. Or a sparse matrix of the Matrix package, a
    \code{dgCMatrix} as \code{\link{read_table}} gives for a 10x directory,
    whose unlisted values are 0 (other numeric classes of the package become
    a \code{dgCMatrix} first).}
  \item{power}{a whole number: the links carry the correlation raised to it.}
  \item{threshold}{a pair is linked when the magnitude of its correlation
    passes \code{threshold^(1/power)}.}
}
\details{
Values are first rounded to single precision, as the tool reads the numbers of
a file. The builder reads gene records, so a \code{dgCMatrix} is made dense
for it, in single precision (5 bytes a value with the presence mask): its
result is n x n anyway. Bad arguments signal the conditions
\code{\link{mi_matrix}} describes. The builder runs to its end once started;
an interrupt takes effect after it.
}
\value{
A list with
  \item{matrix}{the n x n integer matrix: above the diagonal the correlations
    x 100, below it the linked pairs' correlations raised to \code{power},
    x 100, and 0 for the others; the diagonal is 1. The row names of \code{x}
    are both dimnames.}
  \item{link_counts}{each gene's number of links, modulo 256.}
  \item{corr_sums}{the sum of each gene's linked correlations.}
}
\seealso{\code{\link{read_table}}, \code{\link{mi_matrix}}}
\examples{
table <- read_table(system.file("extdata", "expression.txt", package = "tolbrane"))
correlations <- correlation_matrix(table$values, power = 1, threshold = 0.9)
correlations$link_counts
}
