# Bad input raises an R error with a clear message, never a crash: a
# condition of class tolbrane_type_error or tolbrane_value_error, both
# tolbrane_argument_error.

good <- rbind(c(1, 2, 3), c(3, 2, 1))

bad_values <- list(
  "a vector" = list(1:5, "x must be two-dimensional \\(genes x samples\\), not a vector"),
  "a 3-D array" = list(array(0, c(2, 3, 4)), "not 3-dimensional"),
  "a number" = list(4.5, "not a vector"),
  "no rows" = list(matrix(0, 0, 5), "x holds no genes \\(no rows\\)"),
  "no rows or columns" = list(matrix(0, 0, 0), "no genes"),
  "no columns" = list(matrix(0, 5, 0), "x holds no samples \\(no columns\\)"),
  "strings" = list(matrix(c("1", "2", "3", "4"), 2), "x must be a numeric matrix of genes x samples, not a character matrix"),
  "text" = list("1 2 3", "numeric matrix .* not a character vector"),
  "logical values" = list(matrix(TRUE, 2, 2), "not a logical matrix"),
  "complex numbers" = list(matrix(1i, 2, 2), "not a complex matrix"),
  "a list" = list(list(1, 2), "not a list"),
  "a factor" = list(factor(c("a", "b")), "not an object of class factor"),
  "NULL" = list(NULL, "numeric matrix .* not NULL"),
  "a data.frame with text" = list(data.frame(a = 1:2, b = c("x", "y")), "not a character matrix")
)

builders <- list(mi_matrix = mi_matrix, mi_links = mi_links, correlation_matrix = correlation_matrix)

test_that("values that are not a numeric matrix with rows and columns are errors", {
  for (builder in names(builders))
    for (case in names(bad_values))
      expect_error(builders[[builder]](bad_values[[case]][[1]]), bad_values[[case]][[2]],
                   class = "tolbrane_argument_error", info = paste(builder, case))
})

bad_mi_settings <- list(
  "threshold as text" = list(list(threshold = "0.9"), 'threshold must be a number, not "0.9"'),
  "threshold NA" = list(list(threshold = NA), "threshold must be a number, not NA"),
  "threshold NaN" = list(list(threshold = NaN), "threshold must be a number, not NaN"),
  "threshold NULL" = list(list(threshold = NULL), "threshold must be a number, not NULL"),
  "threshold of two numbers" = list(list(threshold = c(0.5, 0.6)), "threshold must be a number, not numeric of length 2"),
  "threshold TRUE" = list(list(threshold = TRUE), "threshold must be a number, not TRUE"),
  "threads as text" = list(list(threads = "2"), 'threads must be a whole number, not "2"'),
  "threads fractional" = list(list(threads = 1.5), "threads must be a whole number, not 1.5"),
  "threads NA" = list(list(threads = NA_integer_), "threads must be a whole number, not NA"),
  "threads zero" = list(list(threads = 0), "threads must be at least 1, not 0"),
  "threads negative" = list(list(threads = -4L), "threads must be at least 1, not -4"),
  "threads huge" = list(list(threads = 2^40), "threads must fit in 32 bits"),
  "threads infinite" = list(list(threads = Inf), "threads must be a whole number, not Inf")
)

test_that("mi_matrix and mi_links settings of the wrong type or value are errors", {
  for (builder in c("mi_matrix", "mi_links"))
    for (case in names(bad_mi_settings))
      expect_error(do.call(builder, c(list(good), bad_mi_settings[[case]][[1]])), bad_mi_settings[[case]][[2]],
                   fixed = TRUE, class = "tolbrane_argument_error", info = paste(builder, case))
})

bad_correlation_settings <- list(
  "power fractional" = list(list(power = 1.5), "power must be a whole number, not 1.5"),
  "power as text" = list(list(power = "2"), 'power must be a whole number, not "2"'),
  "power huge" = list(list(power = -2^31 - 1), "power must fit in 32 bits"),
  "threshold as text" = list(list(threshold = "high"), 'threshold must be a number, not "high"'),
  "threshold NaN" = list(list(threshold = NaN), "threshold must be a number, not NaN")
)

test_that("correlation_matrix settings of the wrong type or value are errors", {
  for (case in names(bad_correlation_settings))
    expect_error(do.call(correlation_matrix, c(list(good), bad_correlation_settings[[case]][[1]])),
                 bad_correlation_settings[[case]][[2]], fixed = TRUE, class = "tolbrane_argument_error", info = case)
})

test_that("numbers of other kinds are settings", {
  expected <- mi_matrix(good, threshold = 0.5, threads = 1)
  expect_identical(mi_matrix(good, threshold = 1L / 2L, threads = 1L), expected)
  expect_identical(mi_matrix(good, threshold = 0.5, threads = 1.0), expected)
  expect_identical(mi_matrix(good, threshold = -Inf), mi_matrix(good, threshold = -1))
})
