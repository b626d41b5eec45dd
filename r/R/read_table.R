# Reads an expression table, or a 10x directory, with the library's loader.
read_table <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path))
    argument_error("type", "path must be a single file name, not ", describe(path))
  expanded <- path.expand(path)
  # A 10x directory's values come as a dgCMatrix, a class of Matrix. Matrix
  # is loaded only then, by naming one of its functions, not with this
  # package: loading it takes seconds and about 150 MB.
  if (dir.exists(expanded)) force(Matrix::sparseMatrix)
  loaded <- read_table_native(expanded)
  if (!is.null(loaded$status)) load_error(loaded)
  for (note in loaded$notes) warning(path, ": ", note, call. = FALSE)
  loaded$notes <- NULL
  loaded
}

# Signals a failed load as a condition of class tolbrane_<status> (missing,
# unreadable, malformed, changed, compressed, out_of_memory,
# too_many_samples) and tolbrane_load_error, carrying the file at fault, the
# line (0 when the fault is not on one) and, where one applies, the errno.
load_error <- function(failure) {
  fields <- list(message = failure$message, call = NULL, file = failure$file, line = failure$line)
  if (failure$errno != 0L) fields$errno <- failure$errno
  stop(structure(class = c(paste0("tolbrane_", failure$status), "tolbrane_load_error", "error", "condition"),
                 fields))
}
