"""Shared helpers for the module's tests: tables on disk, runs of the built
tool, and the tool's result files rebuilt from the module's results."""

import os
import pathlib
import signal
import subprocess
import sys

import numpy as np
import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
BUNDLED_TABLE = REPOSITORY / "examples" / "expression.txt"


def built(variable):
    """Path of a built program, handed over by ctest."""
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (run the tests through ctest)")
    return path


def value_text(value):
    """A float32 value as text the tool reads back to the same float32."""
    return "NA" if np.isnan(value) else repr(float(value))


def write_table(path, ids, values, samples=None):
    """Writes ids and a float32 genes x samples array as an expression table."""
    samples = samples or [f"S{k + 1}" for k in range(values.shape[1])]
    lines = ["\t".join(["ID", "Name"] + samples)]
    for gene_id, row in zip(ids, values):
        lines.append("\t".join([gene_id, f"name of {gene_id}"] + [value_text(v) for v in row]))
    path.write_text("\n".join(lines) + "\n")


def run_tool(table, threshold=None):
    """Runs the built tool on a table; returns its pair list and filtered table."""
    args = [built("TOLBRANE_BIN"), "-i", str(table)]
    if threshold is not None:
        args += ["-s", str(threshold)]
    finished = subprocess.run(args, stdout=subprocess.DEVNULL, check=True)
    assert finished.returncode == 0
    pairs = pathlib.Path(f"{table}.mi").read_bytes()
    filtered = pathlib.Path(f"{table}.flt").read_bytes()
    return pairs, filtered


def pair_list(ids, first, second, score):
    """The pair list the tool writes, from linked_pairs' arrays."""
    lines = ['%-14s\t%-14s\t%s\n' % ('"ID1"', '"ID2"', "Correlation(*100)")]
    lines += ["%-14s\t%-14s\t%d\n" % (ids[i], ids[j], s) for i, j, s in zip(first, second, score)]
    return "".join(lines).encode()


def filtered_table(table, first, second):
    """The filtered table the tool writes: the genes that take part in a pair."""
    linked = set(first.tolist()) | set(second.tolist())
    lines = ["\t".join(['"ID"', '"Name"'] + [f'"{s}"' for s in table.samples]) + "\n"]
    for k in sorted(linked):
        fields = [table.ids[k], table.names[k]]
        fields += ["NA" if np.isnan(v) else "%g" % v for v in table.values[k].astype(np.float64)]
        lines.append("\t".join(fields) + "\n")
    return "".join(lines).encode()


def mixed_values(genes, samples, seed):
    """A table of the kinds real data have, and the awkward ones: groups of
    genes that share their bins, near copies, missing values, values below 0
    and above 16, constant genes and a gene with every value missing."""
    rng = np.random.default_rng(seed)
    patterns = rng.integers(0, 17, size=(5, samples))
    values = patterns[rng.integers(0, 5, size=genes)] + rng.uniform(0.0, 0.99, size=(genes, samples))
    for row in values[::3]:
        changed = rng.integers(0, samples, size=2)
        row[changed] = rng.uniform(0.0, 17.0, size=2)
    values[rng.uniform(size=values.shape) < 0.08] = np.nan
    values[1, :3] = [-3.25, 20.5, 16.0]
    values[4] = 5.5
    values[7] = 0.0
    values[10] = np.nan
    values[13, :] = 7.25
    values[13, ::2] = np.nan
    return values.astype(np.float32)


def gene_ids(count):
    """IDs of every length around the pair list's column width of 14."""
    return [f"G{k:0{3 + k % 14}d}" for k in range(count)]


def write_10x(folder, counts, ids, names, barcodes, compressed=False):
    """Writes genes x cells counts as a 10x directory (column-major entries,
    zeros left out, as 10x writes them); returns the directory."""
    import gzip

    folder.mkdir()
    opener = gzip.open if compressed else open
    suffix = ".gz" if compressed else ""
    columns, rows = np.nonzero(counts.T)
    lines = ["%%MatrixMarket matrix coordinate integer general", "%% written by the tests",
             f"{counts.shape[0]} {counts.shape[1]} {len(rows)}"]
    lines += [f"{r + 1} {c + 1} {int(counts[r, c])}" for r, c in zip(rows, columns)]
    with opener(folder / f"matrix.mtx{suffix}", "wt") as out:
        out.write("\n".join(lines) + "\n")
    with opener(folder / f"features.tsv{suffix}", "wt") as out:
        out.write("".join(f"{i}\t{n}\tGene Expression\n" for i, n in zip(ids, names)))
    with opener(folder / f"barcodes.tsv{suffix}", "wt") as out:
        out.write("".join(f"{b}\n" for b in barcodes))
    return folder


def sparse_counts(genes, cells, seed):
    """Counts as single-cell data have them: mostly zero, some genes mostly
    another value, one all zero, two the same."""
    rng = np.random.default_rng(seed)
    counts = rng.poisson(rng.gamma(0.3, 2.0, size=(genes, 1)), size=(genes, cells)).astype(np.float32)
    counts[rng.uniform(size=counts.shape) < 0.6] = 0
    counts[3] = 0
    counts[5] = 4
    counts[5, ::7] = 0
    counts[8, :] = counts[2, :]
    return counts


def interrupted_child(code):
    """Runs code in a child interpreter, sends it SIGINT once it prints
    "scoring", and returns the lines it printed after; it must exit with 0."""
    child = subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "scoring\n"
        child.send_signal(signal.SIGINT)
        # The limit only keeps a hung child from hanging the suite.
        out, _ = child.communicate(timeout=300)
    finally:
        child.kill()
    assert child.returncode == 0
    return out.splitlines()
