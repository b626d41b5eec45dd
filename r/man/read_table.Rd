\name{read_table}
\alias{read_table}
\title{Read an expression table}
\description{
Reads a tab-separated expression table with the Tolbrane library's reader: a
header line holding \code{ID} and \code{Name} and one name per sample, then
one line per gene with its ID, its name and one value per sample. A
gzip-compressed table is read directly.
}
\usage{
read_table(path)
}
\arguments{
  \item{path}{the file name.}
}
\details{
Values are read as the tool reads them: as the nearest single-precision
number, with a field starting with \code{N} or \code{n} (\code{NA},
\code{NaN}, \code{null}) missing. When value fields were not plain numbers
(text read as 0, say), a warning names how many and the first of them.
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
