# The same bad input gives the same kind of error in R as in Python. Each row
# names a bad input, meets it, and gives the R condition class it signals and
# the Python exception that python/tests/test_bad_input.py (SHARED_BAD_INPUT,
# the same names) checks for the same input.

# The Python exception of each R condition class.
python_exception <- c(
  tolbrane_missing = "FileNotFoundError",
  tolbrane_unreadable = "OSError",      # PermissionError, IsADirectoryError, ... by errno
  tolbrane_changed = "OSError",
  tolbrane_malformed = "ValueError",
  tolbrane_compressed = "ValueError",
  tolbrane_too_many_samples = "ValueError",
  tolbrane_out_of_memory = "MemoryError",
  tolbrane_type_error = "TypeError",
  tolbrane_value_error = "ValueError"
)

# A file this process cannot read: one without read permission, or where
# that does not stop us (root), /proc/self/mem, whose reading fails with EIO.
unreadable_file <- function(folder) {
  path <- file.path(folder, "locked.txt")
  writeLines(c("ID\tName\tS1", "g1\tn1\t1"), path)
  Sys.chmod(path, "000")
  if (file.access(path, 4) != 0) return(path)
  if (file.exists("/proc/self/mem")) return("/proc/self/mem")
  skip("no file here is unreadable to this process")
}

xz_table <- function(folder) {
  if (!nzchar(Sys.which("xz"))) skip("xz is not installed")
  path <- write_table(file.path(folder, "table.txt"), c("g1", "g2"), rbind(c(1, 2, 3), c(3, 2, 1)))
  expect_identical(system2(Sys.which("xz"), path), 0L)
  paste0(path, ".xz")
}

malformed_10x <- function(folder) {
  folder <- write_10x(file.path(folder, "cells"), matrix(1:6, 2))
  writeLines(c("%%MatrixMarket matrix array real general", "2 3", 1:6), file.path(folder, "matrix.mtx"))
  folder
}

incomplete_10x <- function(folder) {
  folder <- write_10x(file.path(folder, "cells"), matrix(1:6, 2))
  unlink(file.path(folder, "barcodes.tsv"))
  folder
}

good <- rbind(c(1, 2, 3), c(3, 2, 1))

# name = list(what meets the input in a scratch folder, R condition class, Python exception)
shared_bad_input <- list(
  "missing file" = list(function(folder) read_table(file.path(folder, "absent.txt")),
                        "tolbrane_missing", "FileNotFoundError"),
  "unreadable file" = list(function(folder) read_table(unreadable_file(folder)), "tolbrane_unreadable", "OSError"),
  "directory" = list(function(folder) read_table(folder), "tolbrane_unreadable", "OSError"),
  "empty file" = list(function(folder) read_table({
    path <- file.path(folder, "empty.txt")
    file.create(path)
    path
  }), "tolbrane_malformed", "ValueError"),
  "no header" = list(function(folder) read_table({
    path <- file.path(folder, "table.txt")
    writeLines(c("g1\tn1\t1\t2", "g2\tn2\t3\t4"), path)
    path
  }), "tolbrane_malformed", "ValueError"),
  "xz-compressed file" = list(function(folder) read_table(xz_table(folder)), "tolbrane_compressed", "ValueError"),
  "malformed 10x directory" = list(function(folder) read_table(malformed_10x(folder)), "tolbrane_malformed",
                                   "ValueError"),
  "missing 10x file" = list(function(folder) read_table(incomplete_10x(folder)), "tolbrane_missing",
                            "FileNotFoundError"),
  "non-numeric values" = list(function(folder) mi_matrix(matrix(c("1", "2", "3", "4"), 2)), "tolbrane_type_error",
                              "TypeError"),
  "1-D values" = list(function(folder) mi_matrix(c(1, 2, 3)), "tolbrane_value_error", "ValueError"),
  "empty values" = list(function(folder) mi_matrix(matrix(0, 0, 0)), "tolbrane_value_error", "ValueError"),
  "NaN threshold" = list(function(folder) mi_matrix(good, threshold = NaN), "tolbrane_value_error", "ValueError"),
  "threads 0" = list(function(folder) mi_matrix(good, threads = 0), "tolbrane_value_error", "ValueError")
)

test_that("each bad input signals the condition class of its Python exception", {
  for (case in names(shared_bad_input)) {
    row <- shared_bad_input[[case]]
    condition <- tryCatch({
      row[[1]](scratch_dir())
      NULL
    }, error = identity)
    expect_s3_class(condition, row[[2]])
    kind <- intersect(class(condition), names(python_exception))
    expect_identical(kind, row[[2]], info = case)
    expect_identical(unname(python_exception[kind]), row[[3]], info = case)
    if (inherits(condition, "tolbrane_load_error")) {
      expect_identical(class(condition), c(row[[2]], "tolbrane_load_error", "error", "condition"), info = case)
      expect_true(nzchar(condition$file), info = case)
      expect_true(grepl(condition$file, conditionMessage(condition), fixed = TRUE), info = case)
    } else {
      expect_identical(class(condition), c(row[[2]], "tolbrane_argument_error", "error", "condition"), info = case)
    }
  }
})

test_that("the Python tests list the same bad inputs with the same exceptions", {
  source_dir <- built("TOLBRANE_SOURCE_DIR")
  lines <- readLines(file.path(source_dir, "python", "tests", "test_bad_input.py"))
  first <- grep("^SHARED_BAD_INPUT = \\{", lines)
  expect_length(first, 1L)
  last <- first + match("}", lines[-seq_len(first)])
  rows <- regmatches(lines[first:last], regexec('^    "([^"]+)": .*[ (]([A-Za-z]+Error)\\),?$', lines[first:last]))
  rows <- rows[lengths(rows) == 3L]
  python <- setNames(vapply(rows, `[`, "", 3L), vapply(rows, `[`, "", 2L))
  expect_identical(python, vapply(shared_bad_input, `[[`, "", 3L))
})
