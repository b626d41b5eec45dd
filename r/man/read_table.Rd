\name{read_table}
\alias{read_table}
\title{Read an expression table}
\description{
Reads a tab-separated expression table with the Tolbrane library's loader: a
header line holding \code{ID} and \code{Name} and one name per sample, then
one line per gene with its ID, its name and one value per sample. A
gzip-compressed table is read directly. A directory in the 10x layout of
single-cell pipelines (\file{matrix.mtx}, \file{features.tsv} or
\file{genes.tsv}, \file{barcodes.tsv}, each possibly gzip-compressed) is
read too, genes as rows and barcodes as samples, into a sparse matrix.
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
(text read as 0, say), a warning names how many and the first of them; so
does each other note of the load (lines of another width, a header cut at a
NUL byte), one warning each.

A 10x matrix is never made dense: its values come as a \code{dgCMatrix} of
the Matrix package, built from the reader's arrays, which holds only the
entries the matrix lists (the others are 0), 12 bytes each (while it is
built, the reader's 8 bytes an entry are held too). A \code{dgCMatrix}
holds fewer than 2^31 entries; a larger matrix is an error.
}
\value{
A list with
  \item{ids}{the genes' IDs (first field of each data line), in file order;}
  \item{names}{the genes' names (second field);}
  \item{samples}{the sample names of the header line;}
  \item{values}{a numeric matrix of genes x samples, \code{NA} where a value
    is missing, with the IDs and sample names as dimnames; for a 10x
    directory a \code{dgCMatrix}, genes x barcodes, with the same
    dimnames.}
}
\section{Errors}{
A load that fails signals a condition of class
\code{c("tolbrane_<kind>", "tolbrane_load_error", "error", "condition")},
whose message names the file and the reason, with the fields \code{file}
(the file at fault: the table, or one of a 10x directory's files),
\code{line} (where the fault was found, 0 when it is not on a line) and,
where the system gave one, \code{errno}. The kinds, with the exception
the Python module raises for the same input:
\describe{
  \item{\code{missing}}{the table, or a file a 10x directory needs, does not
    exist (\code{FileNotFoundError});}
  \item{\code{unreadable}}{it exists but cannot be read: permissions, a
    directory, an I/O error (\code{OSError});}
  \item{\code{malformed}}{it holds no table: no data lines, no header, a
    malformed 10x file (\code{ValueError});}
  \item{\code{changed}}{it changed while it was read; nothing was loaded
    (\code{OSError});}
  \item{\code{compressed}}{compressed with bzip2, xz, zstd or zip, which are
    not read (\code{ValueError});}
  \item{\code{out_of_memory}}{memory ran out (\code{MemoryError});}
  \item{\code{too_many_samples}}{2^24 samples or more (\code{ValueError}).}
}
A \code{path} that is not a single file name signals a
\code{tolbrane_type_error} (see \code{\link{mi_matrix}}).
}
\seealso{\code{\link{mi_matrix}}, \code{\link{correlation_matrix}}}
\examples{
table <- read_table(system.file("extdata", "expression.txt", package = "tolbrane"))
dim(table$values)
head(table$names)
# a failed load, by its kind
tryCatch(read_table(tempfile()), tolbrane_missing = function(e) e$file)
}
