"""read_table of a 10x directory: its values as a SciPy CSR matrix that is
never made dense, and its failures as read_table raises them."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import tolbrane
from conftest import run_tool, sparse_counts, write_10x

sparse = pytest.importorskip("scipy.sparse", reason="reading a 10x directory needs SciPy (python3-scipy)")


def ten_x(folder, compressed=False):
    counts = sparse_counts(12, 30, seed=6)
    ids = [f"ENSG{k:05d}" for k in range(12)]
    names = [f"Gene {k}" for k in range(12)]
    barcodes = [f"AAAC{k:03d}-1" for k in range(30)]
    return write_10x(folder, counts, ids, names, barcodes, compressed), counts, ids, names, barcodes


@pytest.mark.parametrize("compressed", [False, True], ids=["plain", "gzip"])
def test_values_come_as_a_csr_matrix_of_the_counts(tmp_path, compressed):
    folder, counts, ids, names, barcodes = ten_x(tmp_path / "pbmc", compressed)
    table = tolbrane.read_table(str(folder) + "/")
    assert (table.ids, table.names, table.samples) == (ids, names, barcodes)
    assert isinstance(table.values, sparse.csr_matrix)
    assert table.values.dtype == np.float32
    assert table.values.shape == counts.shape
    assert table.values.nnz == np.count_nonzero(counts)
    assert table.values.has_sorted_indices
    np.testing.assert_array_equal(table.values.toarray(), counts)
    assert repr(table) == "<tolbrane.Table: 12 genes x 30 samples>"


def test_its_links_are_the_tools(tmp_path):
    folder = ten_x(tmp_path / "pbmc")[0]
    expected_pairs, _ = run_tool(folder, threshold=0.2)
    table = tolbrane.read_table(folder)
    first, second, score = tolbrane.mi_links(table.values, threshold=0.2)
    assert len(first) > 0
    lines = [b"%-14s\t%-14s\t%d\n" % (table.ids[i].encode(), table.ids[j].encode(), s)
             for i, j, s in zip(first, second, score)]
    assert expected_pairs.splitlines(keepends=True)[1:] == lines


@pytest.mark.parametrize("damage, error, message", [
    (lambda f: (f / "barcodes.tsv").unlink(), FileNotFoundError, "holds no barcodes.tsv"),
    (lambda f: (f / "matrix.mtx").write_text("%%MatrixMarket matrix array real general\n1 1\n1\n"),
     ValueError, "matrix.mtx"),
    (lambda f: (f / "features.tsv").write_text(""), ValueError, "features.tsv is empty"),
    (lambda f: (f / "features.tsv").chmod(0), OSError, "cannot open .*features.tsv"),
])
def test_a_damaged_directory_raises_the_readers_reason(tmp_path, damage, error, message):
    folder = ten_x(tmp_path / "pbmc")[0]
    damage(folder)
    if error is OSError and os.access(folder / "features.tsv", os.R_OK):
        pytest.skip("files without permissions stay readable here (run as root)")
    with pytest.raises(error, match=message):
        tolbrane.read_table(folder)


def test_without_scipy_the_error_says_what_is_missing(tmp_path):
    folder = ten_x(tmp_path / "pbmc")[0]
    child = textwrap.dedent(f"""
        import sys
        sys.modules["scipy"] = None
        import tolbrane
        try:
            tolbrane.read_table({str(folder)!r})
        except ImportError as missing:
            print(missing)
    """)
    shown = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True, check=True).stdout
    assert shown == "reading a 10x directory needs SciPy, whose sparse matrix holds its values (Debian: python3-scipy)\n"
