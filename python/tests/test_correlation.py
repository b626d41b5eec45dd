"""correlation_matrix gives what the library's correlation builder gives."""

import subprocess

import numpy as np
import pytest

import tolbrane
from conftest import BUNDLED_TABLE, built, mixed_values


def test_bundled_table_matches_the_library_example(tmp_path):
    # The example program links the bundled table by correlation with power 1
    # and threshold 0.9 and writes the full matrix.
    written = tmp_path / "correlation.matrix"
    subprocess.run([built("TOLBRANE_LIBRARY_EXAMPLE"), str(BUNDLED_TABLE), str(written)], check=True)
    expected = np.array([[int(cell) for cell in line.split("\t")] for line in written.read_text().splitlines()])

    matrix, link_counts, corr_sums = tolbrane.correlation_matrix(tolbrane.read_table(BUNDLED_TABLE).values, 1, 0.9)
    np.testing.assert_array_equal(matrix, expected)
    assert (matrix[np.tril_indices(len(matrix), -1)] != 0).any()


def two_genes(second):
    return np.array([[1, 2, 3, 4], second], dtype=np.float32)


# (values, power, threshold, matrix, link counts, correlation sums)
CASES = {
    "proportional": (two_genes([2, 4, 6, 8]), 1, 0.95, [[1, 100], [100, 1]], [1, 1], [1.0, 1.0]),
    "reversed": (two_genes([8, 6, 4, 2]), 1, 0.95, [[1, -100], [-100, 1]], [1, 1], [-1.0, -1.0]),
    "two shared samples": (two_genes([np.nan, 4, np.nan, 8]), 1, 0.0, [[1, 0], [0, 1]], [0, 0], [0.0, 0.0]),
    "reversed squared": (two_genes([8, 6, 4, 2]), 2, 0.81, [[1, -100], [100, 1]], [1, 1], [-1.0, -1.0]),
}


@pytest.mark.parametrize("values, power, threshold, matrix, counts, sums", CASES.values(), ids=CASES.keys())
def test_small_cases_reach_the_builder_in_order(values, power, threshold, matrix, counts, sums):
    got_matrix, got_counts, got_sums = tolbrane.correlation_matrix(values, power=power, threshold=threshold)
    assert got_matrix.tolist() == matrix
    assert got_counts.dtype == np.uint8 and got_counts.tolist() == counts
    assert got_sums.dtype == np.float32
    np.testing.assert_allclose(got_sums, sums, rtol=1e-6)


def test_link_counts_and_sums_follow_the_matrix():
    values = mixed_values(30, 20, seed=21)
    matrix, link_counts, corr_sums = tolbrane.correlation_matrix(values, threshold=0.6)
    linked = np.tril(matrix, -1) != 0
    linked = linked | linked.T
    assert linked.any()
    np.testing.assert_array_equal(link_counts, linked.sum(axis=1))
    upper = np.triu(matrix, 1)
    assert (np.sign(corr_sums) == np.sign(((upper + upper.T) * linked).sum(axis=1))).all()


def test_link_counts_wrap_at_256():
    values = np.tile(np.array([1, 2, 3, 5], dtype=np.float32), (300, 1))
    _, link_counts, _ = tolbrane.correlation_matrix(values)
    assert link_counts.tolist() == [299 % 256] * 300


@pytest.mark.parametrize("layout", ["csr_matrix", "csc_matrix", "coo_matrix"])
@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_sparse_values_correlate_as_their_dense_array(layout, dtype):
    sparse = pytest.importorskip("scipy.sparse", reason="SciPy (python3-scipy) is needed for sparse matrices")
    dense = mixed_values(25, 30, seed=3)
    dense[np.isnan(dense)] = 0  # an unstored value is 0, not missing
    dense[dense < 4] = 0
    matrix = getattr(sparse, layout)(dense.astype(dtype))
    expected = tolbrane.correlation_matrix(dense, 2, 0.3)
    assert (np.tril(expected[0], -1) != 0).any()
    for got, want in zip(tolbrane.correlation_matrix(matrix, 2, 0.3), expected):
        np.testing.assert_array_equal(got, want)
