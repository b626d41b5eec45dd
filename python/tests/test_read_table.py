"""read_table hands over what the library's reader read."""

import numpy as np
import pytest

import tolbrane
from conftest import BUNDLED_TABLE


def test_bundled_table_field_by_field():
    table = tolbrane.read_table(BUNDLED_TABLE)
    lines = BUNDLED_TABLE.read_text().splitlines()
    header, rows = lines[0].split("\t"), [line.split("\t") for line in lines[1:]]

    assert table.samples == header[2:]
    assert table.ids == [row[0] for row in rows]
    assert table.names == [row[1] for row in rows]
    assert table.values.dtype == np.float32
    assert table.values.shape == (len(rows), len(header) - 2)
    expected = np.array([[np.nan if v.startswith(("N", "n")) else float(v) for v in row[2:]] for row in rows],
                        dtype=np.float32)
    np.testing.assert_array_equal(table.values, expected)
    assert np.isnan(table.values).any()
    assert repr(table) == f"<tolbrane.Table: {len(rows)} genes x {len(header) - 2} samples>"


def test_missing_and_odd_fields_read_as_the_reader_reads_them(tmp_path):
    path = tmp_path / "table.txt"
    path.write_text("ID\tName\tday/1\tS2\tS3\r\n"
                    "g1\tgene one\t1.5\tNA\tn.d.\r\n"
                    "g2\tgene two\t\tx\t2e1  \r\n")
    table = tolbrane.read_table(path)
    assert table.samples == ["day_1", "S2", "S3"]
    assert table.names == ["gene one", "gene two"]
    np.testing.assert_array_equal(table.values, np.array([[1.5, np.nan, np.nan], [0, 0, 20]], dtype=np.float32))


def test_text_that_is_not_utf8_is_kept_byte_for_byte(tmp_path):
    path = tmp_path / "table.txt"
    path.write_bytes(b"ID\tName\tCaf\xe9\n" b"g\xff1\tM\xfcller\t1\n")
    table = tolbrane.read_table(path)
    assert [s.encode("utf-8", "surrogateescape") for s in table.samples] == [b"Caf\xe9"]
    assert table.ids[0].encode("utf-8", "surrogateescape") == b"g\xff1"
    assert table.names[0].encode("utf-8", "surrogateescape") == b"M\xfcller"


def test_values_belong_to_the_caller():
    first = tolbrane.read_table(BUNDLED_TABLE)
    first.values[:] = 0
    assert first.values.flags.writeable
    assert np.nanmax(tolbrane.read_table(BUNDLED_TABLE).values) > 0


def test_what_the_tool_notes_on_standard_error_is_a_warning(tmp_path):
    path = tmp_path / "table.txt"
    path.write_text("ID\tName\tS1\tS2\n\tn\t1\t2\ng2\tn\tx\t3\n")
    with pytest.warns(UserWarning) as warned:
        table = tolbrane.read_table(path)
    assert [str(w.message) for w in warned] == [
        f"{path}: 1 value field was not a plain number; at line 3, field 3, 'x' read as 0",
        f"{path}: 1 data line does not have the header's 4 fields: line 2 has 3, its empty first field having been "
        "trimmed away: its values stand one field to the left"]
    assert table.ids == ["n", "g2"]
