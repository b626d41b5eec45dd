"""The module's results equal the tool's result files, byte for byte, once
written in the tool's formats."""

import shutil

import numpy as np
import pytest

import tolbrane
from conftest import (BUNDLED_TABLE, filtered_table, gene_ids, mixed_values, pair_list, run_tool,
                      write_table)


def bundled(folder):
    table = folder / "expression.txt"
    shutil.copyfile(BUNDLED_TABLE, table)
    return table


def generated(genes, samples, seed):
    def make(folder):
        table = folder / "generated.txt"
        write_table(table, gene_ids(genes), mixed_values(genes, samples, seed))
        return table
    return make


TABLES = {
    "bundled example": bundled,
    "missing values and constant genes": generated(45, 22, seed=3),
    "sixteen samples": generated(30, 16, seed=4),
}


@pytest.mark.parametrize("threads", [1, 2, 3])
@pytest.mark.parametrize("make_table", TABLES.values(), ids=TABLES.keys())
def test_pairs_and_filtered_genes_equal_the_tools_files(tmp_path, make_table, threads):
    path = make_table(tmp_path)
    expected_pairs, expected_filtered = run_tool(path)

    table = tolbrane.read_table(path)
    matrix = tolbrane.mi_matrix(table.values, threads=threads)
    first, second, score = tolbrane.linked_pairs(matrix)

    assert len(first) > 0
    assert pair_list(table.ids, first, second, score) == expected_pairs
    assert filtered_table(table, first, second) == expected_filtered


@pytest.mark.parametrize("threshold", [0.5, 0.0, 1.0])
def test_threshold_reaches_the_scoring(tmp_path, threshold):
    path = generated(45, 22, seed=5)(tmp_path)
    expected_pairs, _ = run_tool(path, threshold)
    table = tolbrane.read_table(path)
    matrix = tolbrane.mi_matrix(table.values, threshold=threshold)
    assert pair_list(table.ids, *tolbrane.linked_pairs(matrix)) == expected_pairs


def test_array_in_memory_scores_as_its_table_on_disk(tmp_path):
    values = mixed_values(45, 22, seed=3)
    path = tmp_path / "generated.txt"
    write_table(path, gene_ids(45), values)
    from_disk = tolbrane.read_table(path).values
    np.testing.assert_array_equal(from_disk, values)
    np.testing.assert_array_equal(tolbrane.mi_matrix(values), tolbrane.mi_matrix(from_disk))


def test_matrix_cells_keep_the_library_layout():
    # Three genes whose scores are known: rows 100 100 31 / 100 100 41 / 0 0 1.
    values = np.array([[1, 1, 2, 2], [1, 2, 3, 4], [5, 5, 5, 9]], dtype=np.float32)
    matrix = tolbrane.mi_matrix(values)
    assert matrix.dtype == np.int8
    assert matrix.flags.c_contiguous
    assert matrix.tolist() == [[100, 100, 31], [100, 100, 41], [0, 0, 1]]


def test_one_gene_gives_the_fresh_one_by_one_matrix():
    assert tolbrane.mi_matrix(np.array([[3.0, 4.0, 5.0]])).tolist() == [[1]]
