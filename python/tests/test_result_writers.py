"""The tool's result files written from Python by the library (the private
classes tolbrane.distributed writes with): byte for byte the tool's, each
replaced whole or not at all, and OSError where the tool would write to
standard output instead."""

import errno
import os

import numpy as np
import pytest

import tolbrane
from tolbrane import _tolbrane
from conftest import BUNDLED_TABLE, gene_ids, mixed_values, run_tool, sparse_counts, write_10x, write_table


FOUR_GENES = np.array([[1, 1, 2], [1, 2, 3], [5, 5, 9], [2, 2, 4]], dtype=np.float32)


def write_by_ranges(table, folder, threshold, ranges):
    """Writes both files from the links of the ranges, in order; returns their bytes."""
    binned = table.binned()
    files = _tolbrane._ResultFiles(table, folder / "out.mi", folder / "out.flt")
    for first, last in ranges:
        files.add(*binned.links(threshold, first, last, threads=1))
    files.finish()
    return (folder / "out.mi").read_bytes(), (folder / "out.flt").read_bytes()


def generated_table(folder):
    path = folder / "generated.txt"
    write_table(path, gene_ids(45), mixed_values(45, 22, seed=3))
    return path


def ten_x_directory(folder):
    counts = sparse_counts(40, 60, seed=2)
    counts[10:14] = counts[20] + (counts[20] > 0)
    return write_10x(folder / "pbmc", counts, [f"ENSG{k:05d}" for k in range(40)],
                     [f"Gene {k}" for k in range(40)], [f"AAAC{k:03d}-1" for k in range(60)], compressed=True)


def bundled_table(folder):
    path = folder / "expression.txt"
    path.write_bytes(BUNDLED_TABLE.read_bytes())
    return path


INPUTS = {"bundled example": bundled_table, "missing values": generated_table, "10x directory": ten_x_directory}


@pytest.mark.parametrize("threshold", [0.95, 0.3])
@pytest.mark.parametrize("make_input", INPUTS.values(), ids=INPUTS.keys())
def test_files_written_range_by_range_are_the_tools(tmp_path, make_input, threshold):
    path = make_input(tmp_path)
    expected = run_tool(path, threshold)
    table = _tolbrane._ResultTable.read(path)
    genes = table.genes
    assert write_by_ranges(table, tmp_path, threshold, [(0, genes)]) == expected
    assert write_by_ranges(table, tmp_path, threshold, [(0, 1), (1, 5), (5, 5), (5, genes)]) == expected
    assert sorted(os.listdir(tmp_path)) == sorted([path.name, path.name + ".mi", path.name + ".flt", "out.mi",
                                                   "out.flt"])


def test_values_with_their_texts_write_the_files_of_their_table(tmp_path):
    path = generated_table(tmp_path)
    expected = run_tool(path, 0.3)
    table = tolbrane.read_table(path)
    dense = _tolbrane._ResultTable(table.values, table.ids, table.names, table.samples)
    assert write_by_ranges(dense, tmp_path, 0.3, [(0, 45)]) == expected

    folder = ten_x_directory(tmp_path)
    expected = run_tool(folder, 0.3)
    table = tolbrane.read_table(folder)
    sparse = _tolbrane._ResultTable(table.values, table.ids, table.names, table.samples)
    assert write_by_ranges(sparse, tmp_path, 0.3, [(0, 40)]) == expected


def test_texts_must_fit_the_values():
    values = np.ones((5, 4), dtype=np.float32)
    with pytest.raises(ValueError, match="ids hold 4 texts, not the 5 of the values"):
        _tolbrane._ResultTable(values, ["a"] * 4, ["n"] * 5, ["s"] * 4)
    with pytest.raises(TypeError, match=r"samples\[0\] must be str, not int"):
        _tolbrane._ResultTable(values, ["a"] * 5, ["n"] * 5, [1, 2, 3, 4])


# (texts given in place of the good ones, text the ValueError holds): a
# result file's fields are separated by tabs and its lines by line ends.
BAD_TEXTS = {
    "tab in an ID": (dict(ids=["a", "b\tc", "d", "e"]), r"ids\[1\] contains a tab"),
    "line feed in a name": (dict(names=["A", "B", "C", "D\n"]), r"names\[3\] contains a line feed"),
    "carriage return in a sample": (dict(samples=["s1", "s\r2", "s3"]), r"samples\[1\] contains a carriage return"),
    "NUL in an ID": (dict(ids=["a", "b", "c\0", "d"]), r"ids\[2\] contains a NUL character"),
    "tab in bytes": (dict(names=[b"A", b"B\t", b"C", b"D"]), r"names\[1\] contains a tab"),
}


@pytest.mark.parametrize("texts, reason", BAD_TEXTS.values(), ids=BAD_TEXTS.keys())
def test_texts_that_would_break_the_files_lines_are_refused(texts, reason):
    given = dict(ids=list("abcd"), names=list("ABCD"), samples=["s1", "s2", "s3"])
    given.update(texts)
    with pytest.raises(ValueError, match=reason):
        _tolbrane._ResultTable(FOUR_GENES, given["ids"], given["names"], given["samples"])


@pytest.mark.parametrize("target, number", [("absent/out.mi", errno.ENOENT), (".", errno.EISDIR)])
def test_a_path_that_cannot_be_created_raises_and_writes_nothing(tmp_path, capfd, target, number):
    table = _tolbrane._ResultTable.read(generated_table(tmp_path))
    path = str(tmp_path / target)
    for pairs, filtered in [(path, tmp_path / "out.flt"), (tmp_path / "out.mi", path)]:
        with pytest.raises(OSError) as raised:
            _tolbrane._ResultFiles(table, pairs, filtered)
        assert (raised.value.errno, raised.value.filename) == (number, path)
    assert capfd.readouterr() == ("", "")
    assert os.listdir(tmp_path) == ["generated.txt"]


def test_a_file_that_cannot_be_written_whole_raises_at_its_end():
    if not os.path.exists("/dev/full"):
        pytest.skip("no /dev/full here")
    table = _tolbrane._ResultTable(FOUR_GENES, list("abcd"), list("ABCD"), ["s1", "s2", "s3"])
    files = _tolbrane._ResultFiles(table, "/dev/full", "/dev/null")
    with pytest.raises(OSError) as raised:
        files.finish()
    assert (raised.value.errno, raised.value.filename) == (errno.ENOSPC, "/dev/full")


def test_a_discarded_file_leaves_the_old_one_and_no_temporary_file(tmp_path):
    table = _tolbrane._ResultTable.read(generated_table(tmp_path))
    (tmp_path / "out.mi").write_text("old pairs\n")
    files = _tolbrane._ResultFiles(table, tmp_path / "out.mi", tmp_path / "out.flt")
    assert len(os.listdir(tmp_path)) == 4  # the table, the old file and two temporary files
    files.add(*table.binned().links(0.3))
    files.discard()
    assert sorted(os.listdir(tmp_path)) == ["generated.txt", "out.mi"]
    assert (tmp_path / "out.mi").read_text() == "old pairs\n"
    with pytest.raises(ValueError, match="closed"):
        files.add(*table.binned().links(0.3))


def test_links_that_are_no_pairs_of_the_table_are_refused(tmp_path):
    table = _tolbrane._ResultTable(FOUR_GENES, list("abcd"), list("ABCD"), ["s1", "s2", "s3"])
    files = _tolbrane._ResultFiles(table, tmp_path / "out.mi", tmp_path / "out.flt")
    for first, second in [(1, 1), (2, 1), (0, 4)]:
        with pytest.raises(ValueError, match="not a pair of genes"):
            files.add(np.array([first]), np.array([second]), np.array([50], dtype=np.int8))
    with pytest.raises(ValueError, match="one length"):
        files.add(np.array([0, 1]), np.array([1]), np.array([50], dtype=np.int8))
    files.discard()
