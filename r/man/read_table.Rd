\name{read_table}
\alias{read_table}
\title{Read an expression table}
\description{
Reads a tab-separated expression table with the Tolbrane library's reader: a
header line holding \code{ID} and \code{Name} and one name per sample, then
one line per gene with its ID, its name and one value per sample. A
gzip-compressed table is read directly. A directory in the 10x layout of
single-cell pipelines (\file{matrix.mtx}, \file{features.tsv} or
\file{genes.tsv}, \file{barcodes.tsv}, each possibly gzip-compressed) is
read too, genes as rows and barcodes as samples.
}
\usage{
read_table(path)
}
\arguments{
  \item{path}{the file name, or a 10x directory.}
}
\details{
Values are read as the tool reads them: as the nearest single-precision
number, with a field starting with \code{N} or \code{n} (\code{NA},
\code{NaN}, \code{null}) missing. When value fields were not plain numbers
(text read as 0, say), a warning names how many and the first of them.

A 10x matrix is made dense: the values it does not list are 0, and the
matrix takes 8 bytes for every gene and barcode.
}
\value{
A list with
  \item{ids}{the genes' IDs (first field of each data line), in file order;}
  \item{names}{the genes' names (second field);}
  \item{samples}{the sample names of the header line;}
  \item{values}{a numeric matrix of genes x samples, \code{NA} where a value
    is missing, with the IDs and sample names as dimnames.}
A file that cannot be read, or holds no table, raises an error naming the
file and the reason.
}
\seealso{\code{\link{mi_matrix}}, \code{\link{correlation_matrix}}}
\examples{
table <- read_table(system.file("extdata", "expression.txt", package = "tolbrane"))
dim(table$values)
head(table$names)
}
