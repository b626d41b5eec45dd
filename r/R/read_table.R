# Reads an expression table with the library's reader.
read_table <- function(path) {
  if (!is.character(path) || length(path) != 1L || is.na(path))
    stop("path must be a single file name, not ", describe(path), call. = FALSE)
  table <- read_table_native(path.expand(path))
  if (nzchar(table$odd_values)) warning(path, ": ", table$odd_values, call. = FALSE)
  table$odd_values <- NULL
  table
}
