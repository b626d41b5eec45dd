"""mi_links and BinnedTable: the pair list without the matrix, from dense and
sparse values, whole or by ranges of genes, in this process or another."""

import pickle
import shutil
import textwrap

import numpy as np
import pytest

import tolbrane
from conftest import (BUNDLED_TABLE, filtered_table, gene_ids, interrupted_child, mixed_values, pair_list, run_tool,
                      sparse_counts, write_table)


def as_lists(links):
    return [array.tolist() for array in links]


@pytest.mark.parametrize("threads", [1, 2, 3])
@pytest.mark.parametrize("threshold", [0.95, 0.3, 0.0, -1.0, 1.0])
def test_links_are_the_matrix_pair_list(threshold, threads):
    values = mixed_values(70, 30, seed=11)
    expected = tolbrane.linked_pairs(tolbrane.mi_matrix(values, threshold=threshold))
    links = tolbrane.mi_links(values, threshold=threshold, threads=threads)
    assert [array.dtype for array in links] == [np.int64, np.int64, np.int8]
    assert as_lists(links) == as_lists(expected)


def test_values_at_an_odd_address_or_in_any_order_give_the_same_links():
    values = mixed_values(40, 25, seed=4)
    expected = as_lists(tolbrane.mi_links(values, threshold=0.3))
    odd = np.frombuffer(b"\0" + values.tobytes(), dtype=np.float32, offset=1).reshape(values.shape)
    transposed = np.ascontiguousarray(values.T).T
    for form in (odd, transposed):
        assert as_lists(tolbrane.mi_links(form, threshold=0.3)) == expected


def test_links_give_the_tools_files(tmp_path):
    path = tmp_path / "expression.txt"
    shutil.copyfile(BUNDLED_TABLE, path)
    expected_pairs, expected_filtered = run_tool(path)
    table = tolbrane.read_table(path)
    first, second, score = tolbrane.mi_links(table.values)
    assert len(first) > 0
    assert pair_list(table.ids, first, second, score) == expected_pairs
    assert filtered_table(table, first, second) == expected_filtered


@pytest.mark.parametrize("layout", ["csr_matrix", "csc_matrix", "coo_matrix"])
def test_sparse_values_score_as_their_dense_array(layout):
    sparse = pytest.importorskip("scipy.sparse")
    dense = sparse_counts(60, 200, seed=4)
    matrix = getattr(sparse, layout)(dense)
    for threshold in (0.95, 0.2):
        expected = tolbrane.mi_links(dense, threshold=threshold)
        assert as_lists(tolbrane.mi_links(matrix, threshold=threshold)) == as_lists(expected)
        np.testing.assert_array_equal(tolbrane.mi_matrix(matrix, threshold=threshold),
                                      tolbrane.mi_matrix(dense, threshold=threshold))


def test_sparse_entries_out_of_order_or_repeated_are_summed_as_scipy_does():
    sparse = pytest.importorskip("scipy.sparse")
    dense = sparse_counts(20, 50, seed=5)
    rows, columns = np.nonzero(dense)
    order = np.random.default_rng(1).permutation(len(rows))
    rows, columns = rows[order], columns[order]
    halves = np.concatenate([dense[rows, columns] / 2] * 2).astype(np.float32)
    # As COO data the entries stay as given; to_csr sums them.
    repeated = sparse.coo_matrix((halves, (np.concatenate([rows] * 2), np.concatenate([columns] * 2))),
                                 shape=dense.shape)
    expected = as_lists(tolbrane.mi_links(dense, threshold=0.2))
    assert as_lists(tolbrane.mi_links(repeated, threshold=0.2)) == expected
    # A CSR matrix with each row's entries reversed: not canonical, and left so.
    canonical = sparse.csr_matrix(dense)
    reversed_rows = sparse.csr_matrix(
        (np.concatenate([canonical.data[a:b][::-1] for a, b in zip(canonical.indptr, canonical.indptr[1:])]),
         np.concatenate([canonical.indices[a:b][::-1] for a, b in zip(canonical.indptr, canonical.indptr[1:])]),
         canonical.indptr), shape=dense.shape)
    assert not reversed_rows.has_sorted_indices
    before = reversed_rows.indices.copy()
    assert as_lists(tolbrane.mi_links(reversed_rows, threshold=0.2)) == expected
    np.testing.assert_array_equal(reversed_rows.indices, before)
    # The same arrays put into a matrix SciPy found canonical: its cached
    # flag still says so.
    stale = sparse.csr_matrix(dense)
    assert stale.has_canonical_format
    stale.indices, stale.data = reversed_rows.indices.copy(), reversed_rows.data.copy()
    assert stale.has_canonical_format
    assert as_lists(tolbrane.mi_links(stale, threshold=0.2)) == expected
    assert as_lists(tolbrane.BinnedTable(stale).links(threshold=0.2)) == expected


def test_ranges_of_genes_join_to_the_whole_list():
    binned = tolbrane.BinnedTable(mixed_values(90, 40, seed=2))
    assert (binned.genes, binned.samples) == (90, 40)
    whole = as_lists(binned.links(threshold=0.3))
    joined = [[], [], []]
    pairs = 0
    for first, last in [(0, 7), (7, 8), (8, 50), (50, 90)]:
        part = as_lists(binned.links(threshold=0.3, first=first, last=last, threads=1))
        joined = [a + b for a, b in zip(joined, part)]
        pairs += binned.pair_count(first, last)
    assert joined == whole
    assert pairs == binned.pair_count() == 90 * 89 // 2


def test_the_memory_of_scoring_grows_with_the_samples_and_the_threads():
    narrow = tolbrane.BinnedTable(mixed_values(60, 40, seed=2))
    wide = tolbrane.BinnedTable(mixed_values(60, 4000, seed=2))
    assert 0 < narrow.links_bytes(threads=1) < wide.links_bytes(threads=1) <= wide.links_bytes(threads=2)


def test_a_binned_table_travels_as_bytes_and_by_pickle():
    binned = tolbrane.BinnedTable(mixed_values(50, 33, seed=9))
    expected = as_lists(binned.links(threshold=0.5))
    again = tolbrane.BinnedTable.from_bytes(binned.to_bytes())
    assert as_lists(again.links(threshold=0.5)) == expected
    unpickled = pickle.loads(pickle.dumps(binned))
    assert as_lists(unpickled.links(threshold=0.5)) == expected
    with pytest.raises(ValueError, match="binned table"):
        tolbrane.BinnedTable.from_bytes(binned.to_bytes()[:-1])


@pytest.mark.parametrize("call, error, message", [
    (lambda v: tolbrane.mi_links(v, threads=0), ValueError, "threads must be at least 1"),
    (lambda v: tolbrane.mi_links(v, threshold=float("nan")), ValueError, "threshold must be a number"),
    (lambda v: tolbrane.mi_links(v, threshold="high"), TypeError, "threshold must be a number"),
    (lambda v: tolbrane.mi_links(v[0]), ValueError, "2-D"),
    (lambda v: tolbrane.mi_links(v.astype(str)), TypeError, "must be numbers"),
    (lambda v: tolbrane.BinnedTable(v).links(first=11), ValueError, "first must lie between 0 and the 10 genes"),
    (lambda v: tolbrane.BinnedTable(v).links(last=-1), ValueError, "last must lie between"),
    (lambda v: tolbrane.BinnedTable(v).links(first=1.5), TypeError, "first must be an integer"),
    (lambda v: tolbrane.BinnedTable(v).links_bytes(threads=0), ValueError, "threads must be at least 1"),
])
def test_bad_arguments_raise(call, error, message):
    with pytest.raises(error, match=message):
        call(mixed_values(14, 8, seed=1)[:10])


CHILD = textwrap.dedent("""
    import numpy as np
    import tolbrane

    values = np.random.default_rng(7).uniform(0, 17, size=(1500, 64)).astype(np.float32)
    try:
        print("scoring", flush=True)
        while True:
            tolbrane.mi_links(values, threshold=0.0, threads=2)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    three_genes = np.array([[1, 1, 2, 2], [1, 2, 3, 4], [5, 5, 5, 9]], dtype=np.float32)
    print([a.tolist() for a in tolbrane.mi_links(three_genes)], flush=True)
""")


def test_sigint_during_link_scoring_raises_keyboard_interrupt():
    assert interrupted_child(CHILD) == ["interrupted", "[[0], [1], [100]]"]
