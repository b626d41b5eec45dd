// What read_table hands R: a loaded table, or why the load failed.
#pragma once

#include <Rcpp.h>

#include "tolbrane.h"

// The table as a list of ids, names, samples, values and notes (what the
// load noted, one line each), taken over. values is a numeric matrix, genes x
// samples, NA where a value is missing, for a table file, and a dgCMatrix
// built from the reader's arrays for a 10x directory; the IDs and sample
// names are its dimnames. Throws Rcpp::exception for a sparse table of 2^31
// entries or more, which a dgCMatrix cannot hold.
SEXP table_list(InputTable table);

// The failure as a list of status (load_status_name), message
// (load_failure_text), file, line and errno.
SEXP failure_list(const LoadFailure& failure);
