# The README's R example runs as written and prints what the README shows.

test_that("the README example prints what the README shows", {
  source_dir <- built("TOLBRANE_SOURCE_DIR")
  readme <- paste(readLines(file.path(source_dir, "README.md")), collapse = "\n")
  section <- strsplit(strsplit(readme, "\n## From R\n", fixed = TRUE)[[1]][2], "\n## ", fixed = TRUE)[[1]][1]
  blocks <- regmatches(section, gregexpr("```[a-z]*\n(.*?)```", section))[[1]]
  blocks <- sub("^```[a-z]*\n", "", sub("```$", "", blocks))
  example <- blocks[grepl("mi_matrix", blocks)][1]
  shown <- blocks[which(grepl("mi_matrix", blocks))[1] + 1]
  script <- file.path(scratch_dir(), "example.R")
  writeLines(example, script)
  # Run from the source tree, where the example's table is.
  run_example <- function() {
    old <- setwd(source_dir)
    on.exit(setwd(old))
    system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = TRUE,
            env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
  }
  printed <- run_example()
  expect_identical(paste0(paste(printed, collapse = "\n"), "\n"), shown)
})
