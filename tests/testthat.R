library(testthat)
library(vellumkite)

test_check("vellumkite")
