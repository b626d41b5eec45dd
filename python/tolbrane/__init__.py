"""Normalised mutual information over seventeen fixed bins, and Pearson
correlation, between the genes (rows) of an expression matrix, computed by
the Tolbrane analysis library.

tolbrane.distributed scores on a Dask cluster (import it explicitly: it
needs Dask's distributed).
"""

import signal as _signal
import sys as _sys

if _sys.argv[:1] == ["-m"] and "tolbrane.distributed" in getattr(_sys, "orig_argv", ()):
    # python3 -m tolbrane.distributed imports this package before the command's
    # module: Ctrl-C during NumPy's import would become an ImportError, so
    # until the command can tidy up, the signal ends it.
    _signal.signal(_signal.SIGINT, _signal.SIG_DFL)

from tolbrane._tolbrane import (BinnedTable, Table, __version__, correlation_matrix,  # noqa: E402
                                linked_pairs, mi_links, mi_matrix, read_table)
from tolbrane._anndata import anndata_links  # noqa: E402
from tolbrane._results import write_results  # noqa: E402

__all__ = ["BinnedTable", "Table", "anndata_links", "correlation_matrix", "linked_pairs", "mi_links", "mi_matrix",
           "read_table", "write_results"]
