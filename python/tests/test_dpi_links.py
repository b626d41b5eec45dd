"""mi_links(dpi=...): the links the data processing inequality keeps, against
a triangle-by-triangle reference over MI computed here from the bins, and the
tool's --dpi pair list."""

import itertools
import subprocess

import numpy as np
import pytest

import tolbrane
from conftest import BUNDLED_TABLE, built


def module_values(genes, samples, seed):
    """Genes copying a few patterns with their own share of changed samples
    (so that MI values are all distinct): many triangles, direct and not."""
    rng = np.random.default_rng(seed)
    patterns = rng.integers(1, 15, size=(4, samples)) + 0.5
    values = np.empty((genes, samples))
    for g in range(genes):
        values[g] = patterns[g % 4]
        changed = rng.uniform(size=samples) < rng.uniform(0.05, 0.7)
        values[g, changed] = rng.integers(1, 15, size=changed.sum()) + 0.5
    return values


def bins(values):
    """The seventeen fixed bins: the integer part clamped to 0..16, NaN in 0."""
    clean = np.nan_to_num(values, nan=0.0)
    return np.clip(np.where(clean > 0, np.floor(clean), 0), 0, 16).astype(int)


def mi_bits(a, b):
    joint = np.zeros((17, 17))
    np.add.at(joint, (a, b), 1)
    joint /= len(a)
    outer = np.outer(joint.sum(1), joint.sum(0))
    cells = joint > 0
    return float((joint[cells] * np.log2(joint[cells] / outer[cells])).sum())


def reference_kept(values, links, tolerance):
    """Each triangle of listed links judged on the whole list, one by one."""
    binned = bins(values)
    first, second, _ = links
    listed = {(int(i), int(j)): mi_bits(binned[i], binned[j]) for i, j in zip(first, second)}
    removed = set()
    genes = sorted({g for pair in listed for g in pair})
    for i, j, k in itertools.combinations(genes, 3):
        sides = [(i, j), (i, k), (j, k)]
        if not all(side in listed for side in sides):
            continue
        for side in sides:
            others = [listed[other] for other in sides if other != side]
            if listed[side] < (1 - tolerance) * min(others):
                removed.add(side)
    return [(i, j) for i, j in zip(first.tolist(), second.tolist()) if (i, j) not in removed]


@pytest.mark.parametrize("tolerance", [0.0, 0.15, 0.6])
@pytest.mark.parametrize("threads", [1, 2])
def test_dpi_keeps_what_the_reference_keeps(tolerance, threads):
    values = module_values(40, 120, seed=7)
    everything = tolbrane.mi_links(values, threshold=0.1, threads=threads)
    kept = tolbrane.mi_links(values, threshold=0.1, threads=threads, dpi=tolerance)
    expected = reference_kept(values, everything, tolerance)
    assert len(everything[0]) > 100 and len(expected) > 0
    if tolerance < 0.5:
        assert len(expected) < len(everything[0])
    assert list(zip(kept[0].tolist(), kept[1].tolist())) == expected
    # The scores are those of the unfiltered list.
    scores = {(i, j): s for i, j, s in zip(*(array.tolist() for array in everything))}
    assert kept[2].tolist() == [scores[pair] for pair in expected]


def test_dpi_links_are_the_tools_pair_list(tmp_path):
    table = tmp_path / "expression.txt"
    table.write_bytes(BUNDLED_TABLE.read_bytes())
    subprocess.run([built("TOLBRANE_BIN"), "-i", str(table), "-s", "0.4", "-d", "0.05"], check=True,
                   capture_output=True)
    values = tolbrane.read_table(table)
    first, second, score = tolbrane.mi_links(values.values, threshold=0.4, dpi=0.05)
    lines = (tmp_path / "expression.txt.mi").read_text().splitlines()[1:]
    ids = values.ids
    assert [line.split("\t") for line in lines] == [
        [f"{ids[i]:<14}", f"{ids[j]:<14}", str(s)] for i, j, s in zip(first, second, score)]


@pytest.mark.parametrize("dpi, error", [(1.0, ValueError), (-0.1, ValueError), (float("nan"), ValueError),
                                        ("0.1", TypeError), (True, TypeError)])
def test_a_tolerance_outside_zero_to_one_raises(dpi, error):
    with pytest.raises(error, match="dpi"):
        tolbrane.mi_links(module_values(6, 10, seed=1), dpi=dpi)
