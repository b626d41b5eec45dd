"""GraphML files written by the library read back through networkx with every
node, edge and attribute as written (the sample program says what was)."""
import os
import subprocess
import xml.etree.ElementTree as ElementTree

import pytest

try:
    import networkx
except ImportError:
    pytest.skip("networkx is missing (Debian: python3-networkx): GraphML read-back through networkx not run",
                allow_module_level=True)

SAMPLE = os.environ["GRAPHML_SAMPLE"]
GRAPHML = "{http://graphml.graphdrawing.org/xmlns}"


def read_tsv(path):
    with open(path, encoding="ascii") as handle:
        header, *rows = [line.rstrip("\n").split("\t") for line in handle]
    return [dict(zip(header, row)) for row in rows]


def text(hex_text):
    return "" if hex_text == "-" else bytes.fromhex(hex_text).decode("utf-8")


def written(tmp_path, kind):
    subprocess.run([SAMPLE, str(tmp_path), kind], check=True)
    return (tmp_path / "graph.graphml", read_tsv(tmp_path / "expected_nodes.tsv"),
            read_tsv(tmp_path / "expected_edges.tsv"))


@pytest.mark.parametrize("kind", ["plain", "p-values", "empty", "nasty-text"])
def test_every_node_edge_and_attribute_reads_back(tmp_path, kind):
    path, nodes, edges = written(tmp_path, kind)
    graph = networkx.read_graphml(path)
    assert not graph.is_directed()
    assert list(graph.nodes) == [node["node"] for node in nodes]
    assert graph.number_of_edges() == len(edges)
    for node in nodes:
        attributes = graph.nodes[node["node"]]
        # networkx leaves an empty text out; the writer wrote it.
        assert attributes.get("id", "") == text(node["id"])
        assert attributes.get("name", "") == text(node["name"])
        assert attributes["degree"] == int(node["degree"])
        assert graph.degree[node["node"]] == int(node["degree"])
        assert attributes["entropy"] == float(node["entropy"])
        assert attributes["outside_share"] == float(node["outside_share"])
    read_edges = list(graph.edges(data=True))
    for (source, target, attributes), edge in zip(read_edges, edges):
        assert {source, target} == {edge["source"], edge["target"]}
        assert attributes["score"] == int(edge["score"])
        assert attributes["reverse_score"] == int(edge["reverse_score"])
        assert attributes["mi_bits"] == float(edge["mi_bits"])
        for key in ("p", "q"):
            if edge[key] == "absent":
                assert key not in attributes
            else:
                assert attributes[key] == float(edge[key])


@pytest.mark.parametrize("kind, keys", [
    ("plain", {"score", "reverse_score", "mi_bits"}),
    ("p-values", {"score", "reverse_score", "mi_bits", "p", "q"}),
])
def test_keys_are_declared_with_their_types_and_p_q_only_when_computed(tmp_path, kind, keys):
    path, _, _ = written(tmp_path, kind)
    root = ElementTree.parse(path).getroot()
    declared = {(key.get("for"), key.get("attr.name")): key.get("attr.type") for key in root.iter(GRAPHML + "key")}
    assert declared == {
        ("node", "id"): "string", ("node", "name"): "string", ("node", "degree"): "int",
        ("node", "entropy"): "double", ("node", "outside_share"): "double",
        **{("edge", name): {"score": "int", "reverse_score": "int"}.get(name, "double") for name in keys},
    }
    assert root.find(GRAPHML + "graph").get("edgedefault") == "undirected"


def test_the_file_carries_no_character_xml_forbids(tmp_path):
    path, nodes, _ = written(tmp_path, "nasty-text")
    raw = path.read_bytes()
    raw.decode("utf-8")
    # Tabs, line breaks and carriage returns in the text are character
    # references; the only control character left is the line end between
    # elements. No DEL, C1 control or U+FFFE/U+FFFF either.
    assert not any(byte < 0x20 and byte != 0x0A for byte in raw)
    assert b"\x7f" not in raw
    assert not any(0x80 <= code <= 0x9F or code in (0xFFFE, 0xFFFF) for code in map(ord, raw.decode("utf-8")))
    assert any("\ufffd" in text(node["id"]) + text(node["name"]) for node in nodes)


def test_a_graph_the_tool_wrote_holds_the_pair_list(tmp_path):
    """The tool's GraphML and node table on the bundled example: the edges are
    the pair list's lines with their scores, the nodes the filtered table's
    genes, and the node table agrees with the graph."""
    tool, example = os.environ["TOLBRANE"], os.environ["TOLBRANE_EXAMPLE"]
    subprocess.run([tool, "-i", example, "-s", "0.5", "-o", str(tmp_path / "pairs.mi"), "-f", str(tmp_path / "kept.flt"),
                    "-g", str(tmp_path / "graph.graphml"), "-n", str(tmp_path / "nodes.tsv")],
                   check=True, capture_output=True)
    pairs = [line.split("\t") for line in (tmp_path / "pairs.mi").read_text().splitlines()[1:]]
    kept = [line.split("\t")[0] for line in (tmp_path / "kept.flt").read_text().splitlines()[1:]]
    assert len(pairs) > 10
    graph = networkx.read_graphml(tmp_path / "graph.graphml")
    assert [graph.nodes[node]["id"] for node in graph.nodes] == kept
    listed = {frozenset((a.strip(), b.strip())): int(score) for a, b, score in pairs}
    read = {frozenset((graph.nodes[u]["id"], graph.nodes[v]["id"])): data["score"]
            for u, v, data in graph.edges(data=True)}
    assert read == listed
    for u, v, data in graph.edges(data=True):
        assert 0 <= data["reverse_score"] <= 100 and data["mi_bits"] > 0
        assert "p" not in data and "q" not in data
    table = read_tsv(tmp_path / "nodes.tsv")
    assert [row["id"] for row in table] == kept
    for row, node in zip(table, graph.nodes):
        assert int(row["degree"]) == graph.degree[node] == graph.nodes[node]["degree"]
        assert float(row["entropy"]) == round(graph.nodes[node]["entropy"], 4)
    ranks = sorted(int(row["hub_rank"]) for row in table)
    assert ranks == list(range(1, len(table) + 1))
