"""Bad input raises a Python exception with a clear message, never a crash."""

import os
import pathlib
import shutil
import subprocess
import sys

import numpy as np
import pytest

import tolbrane
from conftest import built, write_10x

GOOD = np.array([[1.0, 2.0, 3.0], [3.0, 2.0, 1.0]], dtype=np.float32)

# (values, exception, text the message holds)
BAD_VALUES = {
    "1-D": (np.arange(5.0), ValueError, "2-D"),
    "3-D": (np.zeros((2, 3, 4)), ValueError, "not 3-D"),
    "scalar": (4.5, ValueError, "not 0-D"),
    "empty": (np.zeros((0, 0)), ValueError, "no genes"),
    "no genes": (np.zeros((0, 5)), ValueError, "no genes"),
    "no columns": (np.zeros((5, 0)), ValueError, "no samples"),
    "strings": (np.array([["1", "2"], ["3", "4"]]), TypeError, "numbers"),
    "objects": (np.array([[1.0, None], [2.0, 3.0]], dtype=object), TypeError, "dtype object"),
    "complex": (np.ones((2, 2), dtype=complex), TypeError, "complex"),
    "booleans": (np.ones((2, 2), dtype=bool), TypeError, "bool"),
    "dates": (np.zeros((2, 2), dtype="datetime64[s]"), TypeError, "datetime64"),
    "ragged rows": ([[1.0, 2.0], [3.0]], ValueError, ""),
    "text": ("1 2 3", TypeError, "numbers"),
    "None": (None, TypeError, "numbers"),
}


@pytest.fixture(params=[
    lambda values: tolbrane.mi_matrix(values),
    lambda values: tolbrane.correlation_matrix(values),
], ids=["mi_matrix", "correlation_matrix"])
def builder(request):
    return request.param


@pytest.mark.parametrize("values, error, text", BAD_VALUES.values(), ids=BAD_VALUES.keys())
def test_bad_values(builder, values, error, text):
    with pytest.raises(error, match=text):
        builder(values)


def broken(layout, **arrays):
    """A valid matrix of three genes x four samples whose arrays are then
    replaced, as SciPy lets any caller do."""
    sparse = pytest.importorskip("scipy.sparse", reason="SciPy (python3-scipy) is needed for sparse matrices")
    values = np.array([[0, 1.5, 0, 2], [3, 0, 4, 0], [0, 0, 5, 6]], dtype=np.float32)
    matrix = getattr(sparse, layout)(values, **({"blocksize": (1, 2)} if layout == "bsr_matrix" else {}))
    for name, change in arrays.items():
        setattr(matrix, name, change(getattr(matrix, name)))
    return matrix


def lists(*rows):
    """Rows of a LIL matrix: an array of lists."""
    array = np.empty(len(rows), dtype=object)
    array[:] = [list(row) for row in rows]
    return array


# (matrix, text the ValueError holds); the CSR matrix holds 6 entries.
BROKEN_SPARSE = {
    "indptr goes back": (lambda: broken("csr_matrix", indptr=lambda p: np.array([0, 4, 2, 6], p.dtype)),
                         r"indptr\[2\] is 2, below indptr\[1\]"),
    "indptr not from 0": (lambda: broken("csr_matrix", indptr=lambda p: p + 1), r"indptr\[0\] is 1, not 0"),
    "indptr negative": (lambda: broken("csr_matrix", indptr=lambda p: np.array([-1, 2, 4, 6], p.dtype)),
                        r"indptr\[0\] is -1"),
    "indptr past the entries": (lambda: broken("csr_matrix", indptr=lambda p: np.array([0, 2, 4, 60], p.dtype)),
                                r"indptr\[3\] is 60, not the 6 entries"),
    "indptr short of the entries": (lambda: broken("csr_matrix", indptr=lambda p: np.array([0, 2, 4, 5], p.dtype)),
                                    r"indptr\[3\] is 5, not the 6 entries"),
    "indptr too short": (lambda: broken("csr_matrix", indptr=lambda p: p[:-1]), "indptr holds 3 entries, not the 4"),
    "indptr too long": (lambda: broken("csr_matrix", indptr=lambda p: np.append(p, 6)), "indptr holds 5 entries"),
    "indptr of floats": (lambda: broken("csr_matrix", indptr=lambda p: p.astype(np.float64)), "not integers"),
    "indptr 2-D": (lambda: broken("csr_matrix", indptr=lambda p: p[None, :]), "indptr is 2-D, not 1-D"),
    "column beyond the matrix": (lambda: broken("csr_matrix", indices=lambda i: i + 10),
                                 r"indices\[0\] is 11, outside the 4 columns"),
    "column negative": (lambda: broken("csr_matrix", indices=lambda i: i - 2), r"indices\[0\] is -1, outside"),
    "column of 64 bits beyond": (lambda: broken("csr_matrix", indices=lambda i: i.astype(np.uint64) + 2**63),
                                 r"indices\[0\] is 9223372036854775809"),
    "data shorter than indices": (lambda: broken("csr_matrix", data=lambda d: d[:-1]),
                                  "indices and data hold 6 and 5 entries"),
    "indices shorter than data": (lambda: broken("csr_matrix", indices=lambda i: i[:-2]),
                                  "indices and data hold 4 and 6 entries"),
    "CSC row beyond the matrix": (lambda: broken("csc_matrix", indices=lambda i: i * 5),
                                  r"outside the 3 rows"),
    "CSC indptr goes back": (lambda: broken("csc_matrix", indptr=lambda p: p[::-1].copy()), r"indptr\[0\] is 6"),
    "CSC indptr of a CSR": (lambda: broken("csc_matrix", indptr=lambda p: np.array([0, 2, 4, 6], p.dtype)),
                            "not the 5 that 4 columns need"),
    "COO row beyond the matrix": (lambda: broken("coo_matrix", row=lambda r: r + 7), r"row\[0\] is 7, outside the 3"),
    "COO column negative": (lambda: broken("coo_matrix", col=lambda c: c - 4), r"col\[0\] is -3"),
    "COO data shorter": (lambda: broken("coo_matrix", data=lambda d: d[:3]), "row, col and data hold 6, 6 and 3"),
    "BSR block column beyond": (lambda: broken("bsr_matrix", indices=lambda i: i + 2),
                                "outside the 2 columns of blocks"),
    "LIL values longer than columns": (lambda: broken("lil_matrix", data=lambda d: lists(d[0], [1.0] * 30, d[2])),
                                       r"rows\[1\] holds 2 columns but data\[1\] 30 values"),
    "LIL column beyond": (lambda: broken("lil_matrix", rows=lambda r: lists(r[0], [0, 99], r[2])),
                          r"rows\[1\]\[1\] is 99, outside the 4 columns"),
    "LIL rows missing": (lambda: broken("lil_matrix", rows=lambda r: r[:2]), "rows and data hold 2 and 3 lists"),
    "DIA offsets of other diagonals": (lambda: broken("dia_matrix", offsets=lambda o: o[:1]),
                                       "offsets holds 1 diagonals but data"),
}

SPARSE_CALLERS = {
    "mi_links": lambda values: tolbrane.mi_links(values),
    "mi_matrix": lambda values: tolbrane.mi_matrix(values),
    "BinnedTable": tolbrane.BinnedTable,
    "correlation_matrix": lambda values: tolbrane.correlation_matrix(values),
    "a table for result files": lambda values: tolbrane._tolbrane._ResultTable(values, list("abc"), list("ABC"),
                                                                              list("wxyz")),
}


@pytest.mark.parametrize("call", SPARSE_CALLERS.values(), ids=SPARSE_CALLERS.keys())
@pytest.mark.parametrize("make, text", BROKEN_SPARSE.values(), ids=BROKEN_SPARSE.keys())
def test_a_sparse_matrix_of_broken_structure_is_refused_before_scipy_reads_it(make, text, call):
    matrix = make()
    with pytest.raises(ValueError, match="^the sparse matrix's structure is broken: .*" + text):
        call(matrix)


BAD_SETTINGS = {
    "threshold as text": (dict(threshold="0.9"), TypeError, "threshold must be a number, not str"),
    "threshold None": (dict(threshold=None), TypeError, "threshold must be a number, not NoneType"),
    "threshold complex": (dict(threshold=0.5j), TypeError, "threshold must be a number, not complex"),
    "threshold NaN": (dict(threshold=float("nan")), ValueError, "threshold must be a number, not NaN"),
    "threshold NumPy NaN": (dict(threshold=np.float32("nan")), ValueError, "not NaN"),
    "threshold array": (dict(threshold=np.array([0.5, 0.6])), TypeError, ""),
    "threads as text": (dict(threads="2"), TypeError, "threads must be an integer, not str"),
    "threads fractional": (dict(threads=1.5), TypeError, "threads must be an integer, not float"),
    "threads zero": (dict(threads=0), ValueError, "threads must be at least 1"),
    "threads negative": (dict(threads=-4), ValueError, "threads must be at least 1"),
    "threads huge": (dict(threads=2**40), ValueError, "threads must fit in 32 bits"),
}


@pytest.mark.parametrize("settings, error, text", BAD_SETTINGS.values(), ids=BAD_SETTINGS.keys())
def test_bad_mi_settings(settings, error, text):
    with pytest.raises(error, match=text):
        tolbrane.mi_matrix(GOOD, **settings)


BAD_CORRELATION_SETTINGS = {
    "power fractional": (dict(power=1.5), TypeError, "power must be an integer, not float"),
    "power as text": (dict(power="2"), TypeError, "power must be an integer, not str"),
    "power huge": (dict(power=-2**31 - 1), ValueError, "power must fit in 32 bits"),
    "threshold as text": (dict(threshold="high"), TypeError, "threshold must be a number, not str"),
    "threshold NaN": (dict(threshold=float("nan")), ValueError, "not NaN"),
}


@pytest.mark.parametrize("settings, error, text", BAD_CORRELATION_SETTINGS.values(),
                         ids=BAD_CORRELATION_SETTINGS.keys())
def test_bad_correlation_settings(settings, error, text):
    with pytest.raises(error, match=text):
        tolbrane.correlation_matrix(GOOD, **settings)


def test_numbers_of_other_kinds_are_settings():
    expected = tolbrane.mi_matrix(GOOD, threshold=0.5, threads=1)
    for threshold, threads in [(np.float64(0.5), np.int64(1)), (0.5, True), (1 / 2, np.uint8(1))]:
        np.testing.assert_array_equal(tolbrane.mi_matrix(GOOD, threshold=threshold, threads=threads), expected)


BAD_MATRICES = {
    "1-D": (np.zeros(4, dtype=np.int8), ValueError, "square"),
    "not square": (np.zeros((2, 3), dtype=np.int8), ValueError, r"\(2, 3\)"),
    "3-D": (np.zeros((2, 2, 2), dtype=np.int8), ValueError, "square"),
    "float cells": (np.zeros((2, 2)), TypeError, "int8"),
    "wider integers": (np.zeros((2, 2), dtype=np.int64), TypeError, "int8"),
    "unsigned bytes": (np.zeros((2, 2), dtype=np.uint8), TypeError, "int8"),
    "None": (None, TypeError, "int8"),
}


@pytest.mark.parametrize("matrix, error, text", BAD_MATRICES.values(), ids=BAD_MATRICES.keys())
def test_bad_matrices(matrix, error, text):
    with pytest.raises(error, match=text):
        tolbrane.linked_pairs(matrix)


def test_missing_file_is_file_not_found_with_the_path(tmp_path):
    path = tmp_path / "absent.txt"
    with pytest.raises(FileNotFoundError) as raised:
        tolbrane.read_table(path)
    assert raised.value.filename == str(path)
    assert str(path) in str(raised.value)


def test_directory_is_an_os_error_with_the_path(tmp_path):
    with pytest.raises(IsADirectoryError) as raised:
        tolbrane.read_table(str(tmp_path))
    assert raised.value.filename == str(tmp_path)


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads files without read permission")
def test_unreadable_file_is_a_permission_error(tmp_path):
    path = tmp_path / "locked.txt"
    path.write_text("ID\tName\tS1\ng1\tn1\t1\n")
    path.chmod(0)
    with pytest.raises(PermissionError) as raised:
        tolbrane.read_table(path)
    assert raised.value.filename == str(path)


# (file content, text the ValueError holds)
NOT_A_TABLE = {
    "empty file": ("", "no data lines"),
    "blank lines": ("\n  \n\t\r\n", "no data lines"),
    "header only": ("ID\tName\tS1\tS2\n", "no data lines"),
    "no header": ("g1\tn1\t1\t2\ng2\tn2\t3\t4\n", "no header"),
    "header of two fields": ("ID\tName\ng1\tn1\n", "no header"),
}


@pytest.mark.parametrize("content, reason", NOT_A_TABLE.values(), ids=NOT_A_TABLE.keys())
def test_file_without_a_table_is_a_value_error_naming_the_reason(tmp_path, content, reason):
    path = tmp_path / "table.txt"
    path.write_text(content)
    with pytest.raises(ValueError, match=reason) as raised:
        tolbrane.read_table(path)
    assert str(path) in str(raised.value)


# The first bytes of files compressed in formats that read_table does not read.
COMPRESSED = {
    "bzip2": b"BZh91AY&SY\x01\x02",
    "xz": b"\xfd7zXZ\x00\x00\x04",
    "zstd": b"\x28\xb5\x2f\xfd\x04\x58",
    "zip": b"PK\x03\x04\x14\x00\x00\x00ID\tName\tS1\ng1\tn1\t1\n",
}


@pytest.mark.parametrize("head", COMPRESSED.values(), ids=COMPRESSED.keys())
def test_a_format_other_than_gzip_is_a_value_error_naming_it(tmp_path, head):
    path = tmp_path / "table.txt"
    path.write_bytes(head)
    name = [key for key, value in COMPRESSED.items() if value == head][0]
    with pytest.raises(ValueError, match=f"compressed with {name}: decompress it first") as raised:
        tolbrane.read_table(path)
    assert str(path) in str(raised.value)


def big_table(genes, samples):
    """A table of more than the reader's one-megabyte block."""
    lines = ["\t".join(["ID", "Name"] + [f"S{k}" for k in range(samples)])]
    for g in range(genes):
        lines.append("\t".join([f"gene{g}", "name"] + ["%.2f" % ((g * 7 + k * 13) % 1600 / 100) for k in range(samples)]))
    return "\n".join(lines) + "\n"


# Read in a Python of its own, with a preloaded library that changes the file
# at the reader's second pass.
READ_IN_A_CHILD = """
import sys
import tolbrane
try:
    tolbrane.read_table(sys.argv[1])
except OSError as error:
    print(type(error).__name__, error)
    sys.exit(3)
"""


@pytest.mark.parametrize("change", ["replace", "truncate"])
def test_a_table_that_changes_while_it_is_read_raises_os_error(tmp_path, change):
    shim = built("TOLBRANE_CHANGE_SHIM")
    path = tmp_path / "table.txt"
    path.write_text(big_table(2000, 128))
    other = tmp_path / "other.txt"
    other.write_text("ID\tName\tS1\ng1\tn1\t1\n")
    environment = dict(os.environ)
    environment["LD_PRELOAD"] = ":".join(filter(None, [environment.get("LD_PRELOAD"), shim]))
    environment["ASAN_OPTIONS"] = environment.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    environment["TOLBRANE_SHIM_TABLE"] = str(path)
    environment["TOLBRANE_SHIM_CHANGE"] = "truncate" if change == "truncate" else f"replace:{other}"
    finished = subprocess.run([sys.executable, "-c", READ_IN_A_CHILD, str(path)], env=environment,
                              capture_output=True, text=True)
    assert finished.returncode == 3, finished.stdout + finished.stderr
    assert finished.stdout == f"OSError {path} changed while it was read; nothing was loaded\n"


@pytest.mark.parametrize("path, error", [(42, TypeError), (None, TypeError), ("bad\0path", ValueError)],
                         ids=["number", "None", "NUL byte"])
def test_bad_paths(path, error):
    with pytest.raises(error):
        tolbrane.read_table(path)


def test_bytes_and_path_objects_name_files(tmp_path):
    path = tmp_path / "table.txt"
    path.write_text("ID\tName\tS1\ng1\tn1\t1.5\n")
    for name in [path, str(path), os.fsencode(path), pathlib.PurePath(path)]:
        assert tolbrane.read_table(name).ids == ["g1"]


def written(path, content):
    """path, holding content."""
    path.write_text(content)
    return path


def unreadable_file(folder):
    """A file this process cannot read: one without read permission, or where
    that does not stop us (root), /proc/self/mem, whose reading fails with EIO."""
    path = written(folder / "locked.txt", "ID\tName\tS1\ng1\tn1\t1\n")
    path.chmod(0)
    if not os.access(path, os.R_OK):
        return path
    if os.path.exists("/proc/self/mem"):
        return "/proc/self/mem"
    pytest.skip("no file here is unreadable to this process")


def xz_table(folder):
    if shutil.which("xz") is None:
        pytest.skip("xz is not installed")
    path = written(folder / "table.txt", "ID\tName\tS1\tS2\tS3\ng1\tn1\t1\t2\t3\ng2\tn2\t3\t2\t1\n")
    subprocess.run([shutil.which("xz"), str(path)], check=True)
    return folder / "table.txt.xz"


def ten_x(folder):
    return write_10x(folder / "cells", np.arange(6.0).reshape(2, 3) + 1, ["g1", "g2"], ["n1", "n2"], ["c1", "c2", "c3"])


def malformed_10x(folder):
    directory = ten_x(folder)
    written(directory / "matrix.mtx", "%%MatrixMarket matrix array real general\n2 3\n1\n2\n3\n4\n5\n6\n")
    return directory


def incomplete_10x(folder):
    directory = ten_x(folder)
    (directory / "barcodes.tsv").unlink()
    return directory


# The bad inputs that the R package's tests list too, by the same names
# (r/tests/testthat/test-bad-input-kinds.R reads this table): each meets its
# input in a scratch folder and raises the exception given here, and R
# signals the condition class of the same kind (tolbrane_missing for
# FileNotFoundError, tolbrane_unreadable or tolbrane_changed for another
# OSError, tolbrane_malformed, tolbrane_compressed, tolbrane_too_many_samples
# or tolbrane_value_error for ValueError, tolbrane_type_error for TypeError,
# tolbrane_out_of_memory for MemoryError).
SHARED_BAD_INPUT = {
    "missing file": (lambda folder: tolbrane.read_table(folder / "absent.txt"), FileNotFoundError),
    "unreadable file": (lambda folder: tolbrane.read_table(unreadable_file(folder)), OSError),
    "directory": (lambda folder: tolbrane.read_table(folder), OSError),
    "empty file": (lambda folder: tolbrane.read_table(written(folder / "empty.txt", "")), ValueError),
    "no header": (lambda folder: tolbrane.read_table(written(folder / "t.txt", "g1\tn1\t1\t2\n")), ValueError),
    "xz-compressed file": (lambda folder: tolbrane.read_table(xz_table(folder)), ValueError),
    "malformed 10x directory": (lambda folder: tolbrane.read_table(malformed_10x(folder)), ValueError),
    "missing 10x file": (lambda folder: tolbrane.read_table(incomplete_10x(folder)), FileNotFoundError),
    "non-numeric values": (lambda folder: tolbrane.mi_matrix(np.array([["1", "2"], ["3", "4"]])), TypeError),
    "1-D values": (lambda folder: tolbrane.mi_matrix(np.array([1.0, 2.0, 3.0])), ValueError),
    "empty values": (lambda folder: tolbrane.mi_matrix(np.zeros((0, 0))), ValueError),
    "NaN threshold": (lambda folder: tolbrane.mi_matrix(GOOD, threshold=float("nan")), ValueError),
    "threads 0": (lambda folder: tolbrane.mi_matrix(GOOD, threads=0), ValueError),
}


@pytest.mark.parametrize("meet, error", SHARED_BAD_INPUT.values(), ids=SHARED_BAD_INPUT.keys())
def test_shared_bad_input_raises_its_exception(tmp_path, meet, error):
    with pytest.raises(error) as raised:
        meet(tmp_path)
    # The OSError rows are the other kinds of OSError, never the missing file's.
    if error is OSError:
        assert not isinstance(raised.value, FileNotFoundError)
