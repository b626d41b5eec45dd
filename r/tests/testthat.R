library(testthat)
library(tolbrane)

test_check("tolbrane")
