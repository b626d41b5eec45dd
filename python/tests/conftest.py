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


def planted_values(genes, samples, seed, noises=(0.3, 0.3, 1.0, 1.0, 2.5, 2.5)):
    """Independent genes with dependent pairs planted among them: gene 2k+1
    follows gene 2k with the k-th noise (strong to weak), plus the awkward
    kinds: a gene seen in two samples only, a constant gene, missing values."""
    rng = np.random.default_rng(seed)
    values = rng.uniform(0.0, 16.9, size=(genes, samples))
    for k, noise in enumerate(noises):
        values[2 * k + 1] = np.clip(values[2 * k] + rng.normal(0.0, noise, samples), 0.0, 16.9)
    values[genes - 1] = 0.0
    values[genes - 1, :2] = 9.5
    values[genes - 2] = 3.0
    values[rng.uniform(size=values.shape) < 0.03] = np.nan
    return values.astype(np.float32)


def shared_signal_values(genes, samples, seed):
    """Genes that all follow one signal: nearly every pair is significant,
    more than the test's first level expects."""
    rng = np.random.default_rng(seed)
    signal = rng.uniform(0.0, 16.0, size=samples)
    return np.clip(signal + rng.normal(0.0, 0.8, size=(genes, samples)), 0.0, 16.9).astype(np.float32)


EDGE_COLUMNS = ("first", "second", "first_name", "second_name", "score", "reverse_score", "mi_bits", "expected_mi",
                "p", "q")


def run_tool_tested(table, folder, fdr=None, threshold=None, dpi=None):
    """Runs the built tool with an edge table (and --fdr when given) into
    folder; returns the paths of its pair list, filtered table and edge table."""
    paths = [folder / "tool.mi", folder / "tool.flt", folder / "tool.edges"]
    args = [built("TOLBRANE_BIN"), "-i", str(table), "-o", str(paths[0]), "-f", str(paths[1]), "-e", str(paths[2])]
    if fdr is not None:
        args += ["-q", str(fdr)]
    if threshold is not None:
        args += ["-s", str(threshold)]
    if dpi is not None:
        args += ["--dpi=" + str(dpi)]
    finished = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    assert finished.returncode == 0
    return paths


def edge_rows(path):
    """The edge table's rows as dicts of its columns' texts."""
    lines = pathlib.Path(path).read_text().splitlines()
    assert tuple(lines[0].split("\t")) == EDGE_COLUMNS
    return [dict(zip(EDGE_COLUMNS, line.split("\t"))) for line in lines[1:]]


def assert_links_match_edges(links, ids, rows):
    """The links mi_links(fdr=...) gives (a dict of arrays) are the edge
    table's rows: the same pairs in the same order, the same values as the
    table shows them, p and q within the rounding of their four decimals."""
    import math

    assert [(ids[f], ids[s]) for f, s in zip(links["first"], links["second"])] == \
        [(row["first"], row["second"]) for row in rows]
    for k, row in enumerate(rows):
        assert "%.4f" % links["edge_score"][k] == row["score"]
        assert "%.4f" % links["reverse_score"][k] == row["reverse_score"]
        assert "%.6f" % links["mi_bits"][k] == row["mi_bits"]
        assert "%.6f" % links["expected_mi"][k] == row["expected_mi"]
        assert math.isclose(links["p"][k], float(row["p"]), rel_tol=1e-4, abs_tol=1e-300), (k, row["p"])
        assert math.isclose(links["q"][k], float(row["q"]), rel_tol=1e-4), (k, row["q"])
