# An interrupt (Ctrl-C, SIGINT) during scoring stops mi_matrix and mi_links
# with an R interrupt condition and leaves the package usable.

# Runs `builder` on a large table over and over in a child R process, sends
# it SIGINT, and returns what it printed then.
interrupted_child <- function(builder) {
  folder <- scratch_dir()
  pid_file <- file.path(folder, "pid")
  out_file <- file.path(folder, "out")
  script <- file.path(folder, "child.R")
  writeLines(c(
    "library(tolbrane)",
    "set.seed(7)",
    "values <- matrix(runif(2000 * 200, 0, 17), 2000)",
    "result <- tryCatch({",
    sprintf("  writeLines(as.character(Sys.getpid()), '%s')", pid_file),
    sprintf("  repeat %s(values, threads = 2)", builder),
    "}, interrupt = function(condition) 'interrupted')",
    "three_genes <- rbind(c(1, 1, 2, 2), c(1, 2, 3, 4), c(5, 5, 5, 9))",
    "writeLines(c(result, paste(mi_matrix(three_genes), collapse = ' ')))"
  ), script)
  system2(file.path(R.home("bin"), "Rscript"), c("--vanilla", script), stdout = out_file, stderr = FALSE,
          wait = FALSE, env = paste0("R_LIBS=", paste(.libPaths(), collapse = .Platform$path.sep)))
  # The limits only keep a hung child from hanging the suite.
  waited <- 0
  while (!file.exists(pid_file) || length(readLines(pid_file)) == 0) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
    if (waited > 60) stop("the child did not start")
  }
  Sys.sleep(0.5)
  tools::pskill(as.integer(readLines(pid_file)), tools::SIGINT)
  while ((!file.exists(out_file) || length(readLines(out_file)) < 2) && waited < 120) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  readLines(out_file)
}

test_that("SIGINT during scoring interrupts mi_matrix and mi_links", {
  skip_on_os("windows")
  for (builder in c("mi_matrix", "mi_links"))
    expect_identical(interrupted_child(builder), c("interrupted", "100 100 0 100 100 0 31 41 1"), info = builder)
})
