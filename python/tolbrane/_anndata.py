"""The links of an AnnData object's genes."""

import warnings

import numpy as np

from tolbrane._tolbrane import mi_links


def anndata_links(adata, threshold=None, layer=None, varp_key=None, threads=2, client=None, *, fdr=None):
    """The linked pairs of an AnnData object's genes (its variables), as a
    pandas DataFrame with the columns first and second (var_names) and score
    (the score x 100, int8), in the order of the tool's pair list.

    The values are adata.X, or adata.layers[layer], cells x genes as AnnData
    holds them, scored gene by gene and never made dense: a sparse matrix is
    put in gene order (a copy of its entries), a float32 array is read where
    it lies. Given varp_key, adata.varp[varp_key]
    receives a SciPy CSR matrix, genes x genes, int8, that holds the score of
    each linked pair at [first, second] (first < second) and nothing else. On
    this machine with `threads` threads, or on a Dask cluster when client is
    given (a Client, an address or 'local'; see tolbrane.distributed). An
    object backed by its file (read with backed='r') has its X read in alone;
    an entry already in adata.varp[varp_key] is replaced with a UserWarning.

    threshold None is 0.95. fdr (0 < fdr < 1, keyword) chooses the links by
    their Benjamini-Hochberg q-value, as the tool's --fdr does (a threshold
    given as well must hold too), and the DataFrame has the edge table's
    columns besides: edge_score, reverse_score, mi_bits, expected_mi, p and
    q; the matrix in varp holds their scores as well."""
    import pandas as pd

    genes_by_cells = _cells_by_genes(adata, layer).T
    if client is None:
        links = mi_links(genes_by_cells, threshold=threshold, threads=threads, fdr=fdr)
    else:
        from tolbrane import distributed
        links = distributed.mi_links(genes_by_cells, threshold=threshold, client=client, fdr=fdr)
    if fdr is None:
        first, second, score = links
    else:
        first, second, score = links["first"], links["second"], links["score"]
    names = np.asarray(adata.var_names, dtype=object)
    if varp_key is not None:
        from scipy import sparse
        genes = adata.n_vars
        if varp_key in adata.varp:
            warnings.warn(f"adata.varp[{varp_key!r}] is replaced by the links", UserWarning, stacklevel=2)
        adata.varp[varp_key] = sparse.csr_matrix((score, (first, second)), shape=(genes, genes), dtype=np.int8)
    columns = {"first": names[first], "second": names[second], "score": score}
    if fdr is not None:
        columns.update((name, links[name]) for name in TESTED_COLUMNS)
    return pd.DataFrame(columns)


# The edge values a list chosen by a false discovery rate carries.
TESTED_COLUMNS = ("edge_score", "reverse_score", "mi_bits", "expected_mi", "p", "q")


def _cells_by_genes(adata, layer):
    """adata.X or the layer, in memory."""
    if layer is None:
        values = adata.X
        if values is None:
            raise ValueError("the AnnData object holds no X")
    else:
        if layer not in adata.layers:
            held = ", ".join(repr(name) for name in adata.layers.keys()) or "none"
            raise KeyError(f"the AnnData object has no layer {layer!r}; its layers: {held}")
        values = adata.layers[layer]
        if values is None:
            raise ValueError(f"layer {layer!r} is empty")
    if getattr(adata, "isbacked", False) and not hasattr(values, "T"):
        # X left in the file: a dataset (dense) or a sparse one. Only it is
        # read, since the scoring reads every value of it anyway.
        values = values.to_memory() if hasattr(values, "to_memory") else values[()]
    return values
