"""linked_pairs lists the pairs as the tool's pair list does."""

import numpy as np
import pytest

import tolbrane
from conftest import mixed_values


def matrix_with(n, links):
    """A fresh n x n matrix with the given links {(i, j): score}, i < j."""
    matrix = np.eye(n, dtype=np.int8)
    for (i, j), score in links.items():
        matrix[i, j] = score
        matrix[j, i] = 1 if score == 0 else score
    return matrix


# (matrix, expected (first, second, score))
CASES = {
    "no link": (np.eye(4, dtype=np.int8), ([], [], [])),
    "one gene": (np.ones((1, 1), dtype=np.int8), ([], [], [])),
    "no gene": (np.zeros((0, 0), dtype=np.int8), ([], [], [])),
    "order by first then second": (matrix_with(4, {(1, 2): 7, (0, 3): 9, (0, 2): 8}), ([0, 0, 1], [2, 3, 2], [8, 9, 7])),
    "links into the last gene": (matrix_with(3, {(0, 2): 50, (1, 2): 60}), ([0, 1], [2, 2], [50, 60])),
    "marked link of score 0": (matrix_with(2, {(0, 1): 0}), ([0], [1], [0])),
    "negative and extreme scores": (matrix_with(3, {(0, 1): -57, (1, 2): -128, (0, 2): 127}),
                                    ([0, 0, 1], [1, 2, 2], [-57, 127, -128])),
}


@pytest.mark.parametrize("matrix, expected", CASES.values(), ids=CASES.keys())
def test_pairs_of_small_matrices(matrix, expected):
    first, second, score = tolbrane.linked_pairs(matrix)
    assert (first.tolist(), second.tolist(), score.tolist()) == expected
    assert first.dtype == np.int64 and second.dtype == np.int64 and score.dtype == np.int8


def test_upper_cells_without_a_mark_are_not_pairs():
    matrix = np.eye(3, dtype=np.int8)
    matrix[0, 1] = matrix[0, 2] = matrix[1, 2] = 99
    assert [a.tolist() for a in tolbrane.linked_pairs(matrix)] == [[], [], []]


def test_every_mark_of_a_large_matrix_once_in_order():
    matrix = tolbrane.mi_matrix(mixed_values(300, 30, seed=8), threshold=0.5)
    first, second, score = tolbrane.linked_pairs(matrix)
    lower_j, lower_i = np.nonzero(np.tril(matrix, -1))
    expected = sorted(zip(lower_i.tolist(), lower_j.tolist()))
    assert len(expected) > 300
    assert list(zip(first.tolist(), second.tolist())) == expected
    np.testing.assert_array_equal(score, matrix[first, second])


def test_any_memory_order_of_the_matrix():
    matrix = tolbrane.mi_matrix(mixed_values(40, 30, seed=9), threshold=0.5)
    expected = [a.tolist() for a in tolbrane.linked_pairs(matrix)]
    assert expected[0]
    for form in [np.asfortranarray(matrix), matrix.tolist(), np.pad(matrix, 1)[1:-1, 1:-1]]:
        assert [a.tolist() for a in tolbrane.linked_pairs(np.asarray(form, dtype=np.int8))] == expected


def test_every_single_mark_position_around_word_boundaries():
    for n in [2, 7, 8, 9, 16, 17, 25]:
        for j in range(1, n):
            for i in range(j):
                matrix = matrix_with(n, {(i, j): 42})
                assert [a.tolist() for a in tolbrane.linked_pairs(matrix)] == [[i], [j], [42]]


def test_every_pair_marked():
    n = 19
    matrix = np.full((n, n), 3, dtype=np.int8)
    first, second, _ = tolbrane.linked_pairs(matrix)
    assert list(zip(first.tolist(), second.tolist())) == [(i, j) for i in range(n) for j in range(i + 1, n)]
