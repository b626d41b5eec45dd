"""anndata_links: the links of an AnnData object's genes (its variables),
dense or sparse, from X or a layer, with the var_names."""

import numpy as np
import pytest

import tolbrane
from conftest import sparse_counts

anndata = pytest.importorskip("anndata", reason="anndata_links needs AnnData (python3-anndata)")
sparse = pytest.importorskip("scipy.sparse", reason="anndata_links needs SciPy (python3-scipy)")
pd = pytest.importorskip("pandas", reason="anndata_links needs pandas (python3-pandas)")


def cells_by_genes():
    counts = sparse_counts(30, 120, seed=8)  # genes x cells
    counts[12:16] = counts[7] * 2
    return counts.T.copy()


def annotated(x, **layers):
    adata = anndata.AnnData(X=x, dtype=x.dtype, layers=layers or None)
    adata.var_names = [f"gene-{k}" for k in range(x.shape[1])]
    adata.obs_names = [f"cell-{k}" for k in range(x.shape[0])]
    return adata


def expected_frame(x, threshold):
    first, second, score = tolbrane.mi_links(np.ascontiguousarray(x.T), threshold=threshold)
    assert len(first) > 0
    names = np.array([f"gene-{k}" for k in range(x.shape[1])], dtype=object)
    return pd.DataFrame({"first": names[first], "second": names[second], "score": score})


LAYOUTS = {
    "dense float32": lambda x: x,
    "dense float64, Fortran order": lambda x: np.asfortranarray(x, dtype=np.float64),
    "csr": sparse.csr_matrix,
    "csc": sparse.csc_matrix,
}


@pytest.mark.parametrize("layout", LAYOUTS.values(), ids=LAYOUTS.keys())
@pytest.mark.parametrize("threshold", [0.95, 0.3])
def test_links_of_the_genes_whatever_the_layout(layout, threshold):
    x = cells_by_genes()
    frame = tolbrane.anndata_links(annotated(layout(x)), threshold=threshold)
    pd.testing.assert_frame_equal(frame, expected_frame(x, threshold))
    assert frame["score"].dtype == np.int8


def test_a_layer_is_read_instead_of_x_and_the_links_stored_in_varp():
    x = cells_by_genes()
    adata = annotated(np.zeros_like(x), counts=sparse.csr_matrix(x))
    frame = tolbrane.anndata_links(adata, threshold=0.3, layer="counts", varp_key="tolbrane_mi")
    expected = expected_frame(x, 0.3)
    pd.testing.assert_frame_equal(frame, expected)

    stored = adata.varp["tolbrane_mi"]
    assert sparse.issparse(stored) and stored.shape == (30, 30) and stored.dtype == np.int8
    rows, columns = stored.nonzero()
    names = adata.var_names
    assert sorted(zip(names[rows], names[columns], stored.data)) == sorted(
        zip(expected["first"], expected["second"], expected["score"]))
    assert (rows < columns).all()


@pytest.mark.parametrize("layout", [np.asarray, sparse.csr_matrix], ids=["dense", "csr"])
def test_an_object_backed_by_its_file_has_its_x_read(tmp_path, layout):
    x = cells_by_genes()
    annotated(layout(x)).write_h5ad(tmp_path / "cells.h5ad")
    backed = anndata.read_h5ad(tmp_path / "cells.h5ad", backed="r")
    assert backed.isbacked
    frame = tolbrane.anndata_links(backed, threshold=0.3)
    pd.testing.assert_frame_equal(frame, expected_frame(x, 0.3))


def test_a_missing_layer_is_named_with_those_there_are():
    x = cells_by_genes()
    adata = annotated(x, counts=sparse.csr_matrix(x), spliced=x)
    with pytest.raises(KeyError, match="has no layer 'nope'; its layers: 'counts', 'spliced'"):
        tolbrane.anndata_links(adata, layer="nope")
    with pytest.raises(KeyError, match="its layers: none"):
        tolbrane.anndata_links(annotated(x), layer="counts")


def test_an_entry_of_varp_replaced_is_warned_of():
    x = cells_by_genes()
    adata = annotated(x)
    adata.varp["connectivities"] = sparse.identity(x.shape[1], format="csr")
    with pytest.warns(UserWarning, match=r"adata.varp\['connectivities'\] is replaced"):
        tolbrane.anndata_links(adata, threshold=0.3, varp_key="connectivities")
    assert adata.varp["connectivities"].dtype == np.int8


def test_no_values_raise():
    adata = anndata.AnnData(obs=pd.DataFrame(index=["c1", "c2"]), var=pd.DataFrame(index=["g1"]))
    with pytest.raises(ValueError, match="holds no X"):
        tolbrane.anndata_links(adata)
