"""Normalised mutual information over seventeen fixed bins, and Pearson
correlation, between the genes (rows) of an expression matrix, computed by
the Tolbrane analysis library.

tolbrane.distributed scores on a Dask cluster (import it explicitly: it
needs Dask's distributed).
"""

from tolbrane._tolbrane import (BinnedTable, Table, __version__, correlation_matrix, linked_pairs, mi_links,
                                mi_matrix, read_table)
from tolbrane._anndata import anndata_links
from tolbrane._results import write_results

__all__ = ["BinnedTable", "Table", "anndata_links", "correlation_matrix", "linked_pairs", "mi_links", "mi_matrix",
           "read_table", "write_results"]
