"""The tool's result files of a table scored on this machine."""

import math
import numbers
import os

from tolbrane import _tolbrane


def write_results(data, pairs_path, filtered_path, threshold=None, *, ids=None, names=None, samples=None, threads=2,
                  dpi=None, fdr=None, edges=None, report=None, graphml=None, nodes=None):
    """Scores data's genes on this machine and writes the tool's result
    files, byte for byte what tolbrane -i TABLE writes with the same
    options: the pair list to pairs_path, the filtered table to
    filtered_path and, when their paths are given, the edge table (edges,
    as --edges), the report, the GraphML file and the node table. Each is
    replaced whole or not at all.

    data is the path of a table (tab-separated, plain or gzip, or a 10x
    directory), a table from tolbrane.read_table, or values (an array genes
    x samples, NaN missing) with the texts of their genes and samples: ids,
    names and samples. threshold None is the tool's 0.95; fdr (0 < fdr < 1)
    lists the pairs whose q-value is at most fdr, as --fdr does, and then a
    threshold given as well must hold too (as -s with --fdr), while None
    leaves the threshold out. dpi (0 <= dpi < 1) filters the links as --dpi
    does. Results that would overwrite the file data was read from, or name
    one file, raise ValueError before anything is written; a path that
    cannot be written raises OSError."""
    paths = {"pairs": pairs_path, "filtered": filtered_path, "edges": edges, "report": report, "graphml": graphml,
             "nodes": nodes}
    paths = {name: None if path is None else os.fspath(path) for name, path in paths.items()}
    _check_dpi(dpi)
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    conflict = _tolbrane._result_path_conflict(_source_of(data), **paths)
    if conflict:
        raise ValueError(conflict)
    table = result_table_of(data, ids, names, samples)
    _tolbrane._write_results(table, paths["pairs"], paths["filtered"],
                             threshold=0.95 if threshold is None else threshold,
                             threshold_given=threshold is not None, threads=threads,
                             dpi=math.nan if dpi is None else dpi, fdr=fdr, edges=paths["edges"],
                             report=paths["report"], graphml=paths["graphml"], nodes=paths["nodes"])


def _check_dpi(dpi):
    if dpi is None:
        return
    if isinstance(dpi, bool) or not isinstance(dpi, numbers.Real):
        raise TypeError(f"dpi must be a number or None, not {type(dpi).__name__}")
    if not 0 <= dpi < 1:
        raise ValueError("dpi must lie in [0, 1)")


def _is_path(data):
    return isinstance(data, (str, bytes, os.PathLike))


def _source_of(data):
    """The file data was read from, which results must never overwrite."""
    if _is_path(data):
        return data
    if isinstance(data, _tolbrane.Table):
        return data._source
    return None


def result_table_of(data, ids, names, samples):
    """The table whose files are written: read, or built from values and texts."""
    if _is_path(data):
        return _tolbrane._ResultTable.read(data)
    if isinstance(data, _tolbrane.Table):
        return _tolbrane._ResultTable(data.values, data.ids, data.names, data.samples, as_read=True)
    if ids is None or names is None or samples is None:
        raise TypeError("values need their ids, names and samples for the result files")
    return _tolbrane._ResultTable(data, ids, names, samples)
