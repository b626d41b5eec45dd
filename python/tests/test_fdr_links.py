"""Links chosen by a false discovery rate from Python: the same pairs, p and
q as the tool's edge table, and the tool's files from write_results."""

import numpy as np
import pytest

import tolbrane
from conftest import (assert_links_match_edges, edge_rows, gene_ids, planted_values, run_tool_tested,
                      shared_signal_values, write_table)


@pytest.fixture(scope="module")
def planted_table(tmp_path_factory):
    path = tmp_path_factory.mktemp("planted") / "planted.txt"
    write_table(path, gene_ids(40), planted_values(40, 150, seed=11))
    return path


# (fdr, threshold, dpi): a threshold given with fdr must hold as well.
CASES = {
    "fdr alone": (0.05, None, None),
    "fdr and a threshold": (0.05, 0.2, None),
    "fdr and dpi": (0.2, None, 0.1),
}


@pytest.mark.parametrize("fdr, threshold, dpi", CASES.values(), ids=CASES.keys())
def test_links_and_files_are_the_tools(planted_table, tmp_path, fdr, threshold, dpi):
    tool = run_tool_tested(planted_table, tmp_path, fdr, threshold, dpi)
    rows = edge_rows(tool[2])
    assert len(rows) >= 4
    table = tolbrane.read_table(planted_table)

    links = tolbrane.mi_links(table.values, threshold, fdr=fdr, dpi=dpi)
    assert set(links) == {"first", "second", "score", "edge_score", "reverse_score", "mi_bits", "expected_mi", "p",
                          "q"}
    assert_links_match_edges(links, table.ids, rows)

    made = [tmp_path / "py.mi", tmp_path / "py.flt", tmp_path / "py.edges"]
    tolbrane.write_results(planted_table, made[0], made[1], threshold, fdr=fdr, dpi=dpi, edges=made[2])
    for ours, theirs in zip(made, tool):
        assert ours.read_bytes() == theirs.read_bytes(), ours.name


def test_planted_pairs_are_found_and_the_threshold_narrows_them(planted_table):
    values = tolbrane.read_table(planted_table).values
    links = tolbrane.mi_links(values, fdr=0.05)
    found = set(zip(links["first"].tolist(), links["second"].tolist()))
    assert {(0, 1), (2, 3)} <= found
    assert np.all(links["q"] <= 0.05) and np.all(links["p"] <= links["q"])
    narrowed = tolbrane.mi_links(values, 0.2, fdr=0.05)
    assert set(zip(narrowed["first"].tolist(), narrowed["second"].tolist())) == \
        {pair for pair, score in zip(zip(links["first"].tolist(), links["second"].tolist()),
                                     links["edge_score"]) if score > 0.2}


def test_without_fdr_the_results_are_unchanged(planted_table, tmp_path):
    values = tolbrane.read_table(planted_table).values
    plain = tolbrane.mi_links(values)
    assert isinstance(plain, tuple) and len(plain) == 3
    assert [a.tolist() for a in plain] == [a.tolist() for a in tolbrane.mi_links(values, 0.95)]
    # An edge table without fdr: every link's p, q shown as NA.
    tool = run_tool_tested(planted_table, tmp_path, threshold=0.3)
    made = [tmp_path / "py.mi", tmp_path / "py.flt", tmp_path / "py.edges"]
    tolbrane.write_results(planted_table, made[0], made[1], 0.3, edges=made[2])
    for ours, theirs in zip(made, tool):
        assert ours.read_bytes() == theirs.read_bytes(), ours.name
    assert all(row["q"] == "NA" for row in edge_rows(made[2]))


def test_a_table_needing_a_second_scan_gives_the_tools_list(tmp_path):
    path = tmp_path / "shared.txt"
    write_table(path, gene_ids(40), shared_signal_values(40, 150, seed=5))
    binned = tolbrane.BinnedTable(tolbrane.read_table(path).values)
    selection = tolbrane._tolbrane._SignificanceSelection(binned, 0.05)
    first_level = selection.level
    selection.add(tolbrane._tolbrane._significance_scan(binned, selection.level, 0, binned.genes))
    assert not selection.resolve() and selection.level > first_level
    tool = run_tool_tested(path, tmp_path, 0.05)
    links = tolbrane.mi_links(tolbrane.read_table(path).values, fdr=0.05)
    assert len(links["first"]) > 300
    assert_links_match_edges(links, gene_ids(40), edge_rows(tool[2]))


@pytest.mark.parametrize("fdr", [0, 1, 1.5, -0.1, float("nan")])
def test_bad_rates_raise_value_error(planted_table, fdr):
    values = tolbrane.read_table(planted_table).values
    with pytest.raises(ValueError, match="fdr"):
        tolbrane.mi_links(values, fdr=fdr)
    with pytest.raises(ValueError, match="fdr"):
        tolbrane.write_results(planted_table, planted_table.parent / "x.mi", planted_table.parent / "x.flt",
                               fdr=fdr)
    assert not (planted_table.parent / "x.mi").exists()


def test_a_rate_of_another_kind_raises_type_error(planted_table):
    values = tolbrane.read_table(planted_table).values
    for fdr in ("0.05", True):
        with pytest.raises(TypeError, match="fdr"):
            tolbrane.mi_links(values, fdr=fdr)


def test_an_edge_table_over_the_input_is_refused(planted_table):
    with pytest.raises(ValueError, match="overwrite"):
        tolbrane.write_results(planted_table, planted_table.parent / "y.mi", planted_table.parent / "y.flt",
                               edges=planted_table)
