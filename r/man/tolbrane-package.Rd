\name{tolbrane-package}
\alias{tolbrane-package}
\alias{tolbrane}
\docType{package}
\title{Gene co-expression by normalised mutual information}
\description{
Binds the Tolbrane analysis library, the library of the \code{tolbrane}
command-line tool: \code{\link{read_table}} reads the tool's expression
tables and 10x directories (as sparse matrices), \code{\link{mi_matrix}} scores every pair of genes by normalised
mutual information over seventeen fixed bins, \code{\link{mi_links}} gives
the linked pairs alone without the n x n matrix, and
\code{\link{correlation_matrix}} scores them by Pearson correlation. The scores and links
are the tool's, cell for cell. The builders take numeric matrices and the
sparse matrices of the Matrix package; failed loads and bad arguments signal
conditions of a class per kind, the kinds of the Python module's exceptions.
}
\keyword{package}
