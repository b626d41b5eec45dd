"""A matrix large enough to be cleared on several threads starts exactly as
a created one, even in memory that held other data."""

import numpy as np
import pytest

import tolbrane

GENES = 4200  # a 17.6 MB matrix


def leave_dirty_memory():
    # The allocator hands memory of this size back to the next request of it.
    for _ in range(2):
        dirty = np.full((GENES, GENES), 0x5A, dtype=np.int8)
        del dirty


@pytest.mark.parametrize("threads", [1, 2, 3])
def test_nothing_linked_leaves_a_clean_lower_triangle(threads):
    values = np.random.default_rng(5).uniform(0.0, 16.0, size=(GENES, 3)).astype(np.float32)
    leave_dirty_memory()
    matrix = tolbrane.mi_matrix(values, threshold=2.0, threads=threads)  # no score exceeds 1
    assert not matrix[np.tril_indices(GENES, -1)].any()
    expected_diagonal = np.full(GENES, 100, dtype=np.int8)
    expected_diagonal[-1] = 1
    np.testing.assert_array_equal(np.diagonal(matrix), expected_diagonal)
    if threads > 1:
        np.testing.assert_array_equal(matrix, tolbrane.mi_matrix(values, threshold=2.0, threads=1))


def test_correlation_starts_from_a_clean_matrix():
    values = np.random.default_rng(6).uniform(0.0, 16.0, size=(GENES, 3)).astype(np.float32)
    leave_dirty_memory()
    matrix, link_counts, _ = tolbrane.correlation_matrix(values, 1, 2.0)  # no correlation exceeds 1
    assert not matrix[np.tril_indices(GENES, -1)].any()
    np.testing.assert_array_equal(np.diagonal(matrix), np.ones(GENES, dtype=np.int8))
    assert not link_counts.any()
