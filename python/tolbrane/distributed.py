"""Scoring past one machine, on a Dask cluster.

mi_links gives the same arrays as tolbrane.mi_links, and write_results the
tool's two result files, byte for byte, from the same table scored on the
workers of a Dask cluster. The table is binned once, here; its binned form
goes to every worker once, in pieces of at most 64 MB; each task scores a
range of first genes through the library's gene-range scorer and sends back
the links as compact arrays, which are merged in the pair list's order.

client is 'local' (a LocalCluster of one worker process per core, closed
afterwards), the address of a scheduler ('tcp://host:8786'), or a
distributed.Client, which is used and left open.

With a false discovery rate (fdr=) each task scans a range of first genes
for the significance test and sends back what the scan found; the scans are
added here in order and the test's global step runs here, which may ask for
every range to be scanned again at a higher level.

From a shell: python3 -m tolbrane.distributed -i TABLE [-s THRESHOLD]
[-q Q] [-e EDGES] [-o PAIRS] [-f FILTERED] [--scheduler ADDRESS]
[--workers N] [--timeout S] [--debug] writes the files the tool writes.
"""

import signal

if __name__ == "__main__":
    # Until main() can tidy up, Ctrl-C ends the command as the signal does,
    # without a trace of the imports it stopped.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
elif __name__ == "__mp_main__":
    # A worker process of the command's local cluster, which imports this
    # module first: Ctrl-C at the terminal reaches it too, and it is the
    # command's to handle.
    signal.signal(signal.SIGINT, signal.SIG_IGN)

import argparse  # noqa: E402 (after the signal's disposition)
import logging  # noqa: E402
import math  # noqa: E402
import numbers  # noqa: E402
import os  # noqa: E402
import sys  # noqa: E402
import threading  # noqa: E402
import traceback  # noqa: E402
import warnings  # noqa: E402

import numpy as np  # noqa: E402

try:
    import distributed  # noqa: F401 (the modules below need it)
except ImportError as missing:
    raise ImportError("tolbrane.distributed needs Dask's distributed (Debian: python3-distributed)") from missing

from tolbrane import _tolbrane  # noqa: E402
from tolbrane import _dask_cluster  # noqa: E402
from tolbrane._dask_cluster import Connection, in_background  # noqa: E402
from tolbrane._dask_scoring import (TASK_SECONDS, SentTable, scan_on_cluster, score_on_cluster,  # noqa: E402
                                    send_table, table_pieces)

__all__ = ["mi_links", "write_results", "main"]


def mi_links(data, threshold=None, *, client="local", timeout=30.0, n_workers=None, retries=3,
             task_seconds=TASK_SECONDS, dpi=None, fdr=None):
    """The linked pairs of data's genes, scored on a Dask cluster: the arrays
    (first int64, second int64, score int8) that tolbrane.mi_links gives, in
    the pair list's order. The arguments after the threshold are keywords.

    data is the path of a table (tab-separated, plain or gzip, or a 10x
    directory), a table from tolbrane.read_table, a BinnedTable, or values
    as tolbrane.mi_links takes them (an array genes x samples, NaN missing,
    or a SciPy sparse matrix). client: see the module's help; timeout bounds
    the wait for a scheduler's answer and for a worker (seconds); n_workers
    is the size of a 'local' cluster (one per core by default); a task that
    fails is run again up to `retries` times, a task whose worker dies is
    rerun elsewhere, and a table whose every copy died with the workers is
    sent again up to `retries` times; a task scores for about task_seconds
    once the workers' speed is known. Ctrl-C raises KeyboardInterrupt at
    once, whatever the run is doing. dpi (0 <= dpi < 1) removes the weakest
    link of every triangle, as tolbrane.mi_links(dpi=...) does.

    threshold None is 0.95. fdr (0 < fdr < 1) lists the pairs whose
    q-value is at most fdr and returns the dict of arrays that
    tolbrane.mi_links(fdr=...) returns, the same values: the workers scan,
    the test's global step runs here."""
    _check_dpi(dpi)
    _check_fdr(fdr)
    with Connection(client, timeout, n_workers) as connection:
        binned, table = in_background(_sent_table_of, data)
        if fdr is not None:
            selection = _select(connection, binned, table, fdr, retries, task_seconds)
            return _tolbrane._tested_links(binned, 0.0 if threshold is None else threshold, threshold is not None,
                                           fdr, dpi, threads=os.cpu_count() or 2, selection=selection)
        threshold = 0.95 if threshold is None else threshold
        found = []
        _score(connection, table, threshold, lambda *links: found.append(links), retries, task_seconds)
    if not found:
        return np.zeros(0, np.int64), np.zeros(0, np.int64), np.zeros(0, np.int8)
    links = tuple(np.concatenate([links[k] for links in found]).astype(dtype)
                  for k, dtype in enumerate((np.int64, np.int64, np.int8)))
    return links if dpi is None else binned._dpi_filtered(*links, dpi)


def _check_dpi(dpi):
    if dpi is None:
        return
    if isinstance(dpi, bool) or not isinstance(dpi, numbers.Real):
        raise TypeError(f"dpi must be a number or None, not {type(dpi).__name__}")
    if not 0 <= dpi < 1:
        raise ValueError("dpi must lie in [0, 1)")


def _check_fdr(fdr):
    if fdr is None:
        return
    if isinstance(fdr, bool) or not isinstance(fdr, numbers.Real):
        raise TypeError(f"fdr must be a number or None, not {type(fdr).__name__}")
    if not 0 < fdr < 1:
        raise ValueError("fdr must lie strictly between 0 and 1")


def write_results(data, pairs_path, filtered_path, threshold=None, *, client="local", ids=None, names=None,
                  samples=None, timeout=30.0, n_workers=None, retries=3, task_seconds=TASK_SECONDS, report=None,
                  graphml=None, nodes=None, dpi=None, fdr=None, edges=None):
    """Scores data's genes on a Dask cluster and writes the tool's two result
    files: the pair list to pairs_path and the filtered table to
    filtered_path, byte for byte the tool's, each replaced whole or not at
    all (written to a hidden temporary file beside it that is renamed once
    complete). The pair list is written as the ranges come in, in order.

    data is the path of a table (tab-separated, plain or gzip, or a 10x
    directory), a table from tolbrane.read_table, or values (an array genes x
    samples, NaN missing, or a SciPy sparse matrix) with the texts of their
    genes and samples: ids, names and samples (str, without tabs or line
    ends). Results that would overwrite the file data was read from (any of
    a 10x directory's names included) or name one file are refused with
    ValueError before anything is written. A path that cannot be written
    raises OSError naming it, before any scoring; so does a file that could
    not be written whole. Ctrl-C cancels the tasks and leaves no result file
    behind (nor any old one changed). client, timeout, n_workers, retries and
    task_seconds as for mi_links.

    report, graphml and nodes are optional paths of the tool's --report,
    --graphml and --nodes files; dpi (0 <= dpi < 1) filters the links as
    --dpi does, before any file is written. The files are the tool's, byte
    for byte (the report's command line, threads, time and memory aside;
    for a 10x directory its input names the files read).

    threshold None is the tool's 0.95; fdr (0 < fdr < 1) lists the pairs
    whose q-value is at most fdr, as --fdr does, and a threshold given as
    well must hold too (as -s with --fdr). edges is the path of the edge
    table (--edges), with or without fdr. The workers scan for the test; its
    global step runs here."""
    pairs_path, filtered_path = os.fspath(pairs_path), os.fspath(filtered_path)
    optional = {name: None if path is None else os.fspath(path)
                for name, path in (("report", report), ("graphml", graphml), ("nodes", nodes), ("edges", edges))}
    _check_dpi(dpi)
    _check_fdr(fdr)
    conflict = _tolbrane._result_path_conflict(_source_of(data), pairs_path, filtered_path, **optional)
    if conflict:
        raise ValueError(conflict)
    threads = os.cpu_count() or 2
    with Connection(client, timeout, n_workers) as connection:
        table, binned, sent = in_background(_tables_of, data, ids, names, samples)
        files = _tolbrane._ResultFiles(table, pairs_path, filtered_path, **optional,
                                       dpi=math.nan if dpi is None else dpi,
                                       threshold=0.95 if threshold is None else threshold, threads=threads,
                                       fdr=fdr, threshold_given=threshold is not None)
        try:
            if fdr is None:
                _score(connection, sent, 0.95 if threshold is None else threshold, files.add, retries,
                       task_seconds)
            else:
                selection = _select(connection, binned, sent, fdr, retries, task_seconds)
                files.add_significant(selection, threads)
            files.finish()
        finally:
            files.discard()


def _is_path(data):
    return isinstance(data, (str, bytes, os.PathLike))


def _source_of(data):
    """The file data was read from, which results must never overwrite."""
    if _is_path(data):
        return data
    if isinstance(data, _tolbrane.Table):
        return data._source
    return None


def _sent_table_of(data):
    """data binned and cut into pieces to send."""
    if isinstance(data, _tolbrane.BinnedTable):
        binned = data
    elif _is_path(data):
        binned = _tolbrane._ResultTable.read(data).binned()
    else:
        binned = _tolbrane.BinnedTable(data.values if isinstance(data, _tolbrane.Table) else data)
    return binned, SentTable(binned.genes, table_pieces(binned))


def _tables_of(data, ids, names, samples):
    """The table whose files are written, and its binned form cut into pieces."""
    if _is_path(data):
        table = _tolbrane._ResultTable.read(data)
    elif isinstance(data, _tolbrane.Table):
        table = _tolbrane._ResultTable(data.values, data.ids, data.names, data.samples, as_read=True)
    elif ids is None or names is None or samples is None:
        raise TypeError("values need their ids, names and samples for the result files")
    else:
        table = _tolbrane._ResultTable(data, ids, names, samples)
    binned = table.binned()
    return table, binned, SentTable(binned.genes, table_pieces(binned))


def _score(connection, table, threshold, on_links, retries, task_seconds):
    client = connection.client()
    send_table(client, table)
    score_on_cluster(client, table, threshold, on_links, retries, task_seconds, connection.timeout,
                     connection.address)


def _select(connection, binned, table, fdr, retries, task_seconds):
    """The pairs of the sent table significant at fdr: the workers scan the
    ranges, the global step runs here; when it finds the level of the scans
    too low, every range is scanned again at the level it asks for."""
    selection = _tolbrane._SignificanceSelection(binned, fdr)
    threads = os.cpu_count() or 2
    client = connection.client()
    while not selection.resolved:
        send_table(client, table)
        scan_on_cluster(client, table, selection.level, selection.add, retries, task_seconds, connection.timeout,
                        connection.address)
        in_background(selection.resolve, threads)
    return selection


class _Interrupted(KeyboardInterrupt):
    """SIGTERM or SIGHUP, which end the command as Ctrl-C does."""

    def __init__(self, signal_number):
        super().__init__(signal.Signals(signal_number).name)
        self.signal_number = signal_number


def _raise_interrupted(signal_number, _frame):
    raise _Interrupted(signal_number)


def _failure_text(failure):
    if isinstance(failure, OSError) and failure.strerror and failure.filename is not None:
        return f"{os.fsdecode(failure.filename)}: {failure.strerror}"
    if isinstance(failure, (OSError, ValueError, TypeError, RuntimeError)) and str(failure):
        return str(failure)
    # Anything else is named by its kind: a MemoryError on a worker, say.
    text = str(failure)
    return f"{type(failure).__name__}: {text}" if text else type(failure).__name__


class _Parser(argparse.ArgumentParser):
    """Refuses a bad command line in one line, as the tool's notes read."""

    def error(self, message):
        print(f"tolbrane: {message} (see --help)", file=sys.stderr)
        sys.exit(2)


def _seconds(text):
    try:
        seconds = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number of seconds") from None
    if not (seconds > 0 and math.isfinite(seconds)):
        raise argparse.ArgumentTypeError(f"the seconds must be a positive number, not {text}")
    return seconds


def _workers(text):
    try:
        count = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if count < 1:
        raise argparse.ArgumentTypeError(f"at least 1 worker is needed, not {count}")
    return count


def _fdr_setting(text):
    """The false discovery rate of -q, as the tool takes it: anything but a
    number 0 < Q < 1 is noted and the pairs are listed by the threshold."""
    if text is None:
        return None
    try:
        fdr = float(text) if text.strip() == text else math.nan
    except ValueError:
        fdr = math.nan
    if text == "":
        print("tolbrane: -q has no value; pairs are listed by the threshold", file=sys.stderr)
        return None
    if not 0 < fdr < 1:
        print(f"tolbrane: -q value '{text}' is no false discovery rate (0 < Q < 1); pairs are listed by the "
              "threshold", file=sys.stderr)
        return None
    return fdr


def _show_note(message, category, filename, lineno, file=None, line=None):
    print(f"tolbrane: {message}", file=sys.stderr)


def main(argv=None):
    """The command line: writes the tool's result files of a table scored on
    a Dask cluster. Returns the exit status."""
    if threading.current_thread() is threading.main_thread():
        signal.signal(signal.SIGINT, signal.default_int_handler)
    parser = _Parser(
        prog="python3 -m tolbrane.distributed",
        description="Scores every pair of genes of TABLE on a Dask cluster and writes the pair list and the "
                    "filtered table, the same files as tolbrane -i TABLE.")
    parser.add_argument("-i", "--infile", metavar="TABLE", required=True,
                        help="tab-separated table (plain or gzip) or 10x directory")
    parser.add_argument("-s", "--threshold", type=float, help="link threshold (default 0.95; with -q, a pair must "
                                                               "pass it as well only when it is given)")
    parser.add_argument("-q", "--fdr", metavar="Q",
                        help="list the pairs whose q-value is at most Q (0 < Q < 1), as the tool's --fdr")
    parser.add_argument("-e", "--edges", metavar="EDGES", help="write the edge table of the listed pairs to EDGES")
    parser.add_argument("-o", "--outfile", metavar="PAIRS", help="pair list (default TABLE.mi)")
    parser.add_argument("-f", "--outffile", metavar="FILTERED", help="filtered table (default TABLE.flt)")
    parser.add_argument("--scheduler", metavar="ADDRESS", default="local",
                        help="address of a Dask scheduler; by default a local cluster of one worker per core")
    parser.add_argument("--workers", type=_workers, metavar="N",
                        help="worker processes of the local cluster (default one per core)")
    parser.add_argument("--timeout", type=_seconds, default=30.0, metavar="SECONDS",
                        help="how long to wait for the scheduler and for a worker (default 30)")
    parser.add_argument("--debug", action="store_true",
                        help="on failure, show the traceback and Dask's own messages")
    args = parser.parse_args(argv)

    pairs_path = args.outfile or _tolbrane._derived_result_path(args.infile, ".mi")
    filtered_path = args.outffile or _tolbrane._derived_result_path(args.infile, ".flt")
    if not args.outfile:
        _tolbrane._mark_derived_result_path(pairs_path, "-o")
    if not args.outffile:
        _tolbrane._mark_derived_result_path(filtered_path, "-f")
    for signal_number in (signal.SIGTERM, signal.SIGHUP):
        if signal.getsignal(signal_number) != signal.SIG_IGN:
            signal.signal(signal_number, _raise_interrupted)
    # What went wrong is said in one line; Dask's own log lines and the
    # warnings' source lines come with --debug only.
    warnings.showwarning = _show_note
    if not args.debug:
        # Read by the local workers as they start, before they hear of it.
        os.environ["DASK_LOGGING__DISTRIBUTED"] = "critical"
        # A run ended by a signal leaves the local workers' semaphores to
        # multiprocessing's resource tracker, which removes them; it need
        # not say so.
        os.environ["PYTHONWARNINGS"] = ",".join(
            filter(None, [os.environ.get("PYTHONWARNINGS"), "ignore::UserWarning:multiprocessing.resource_tracker"]))
    _dask_cluster.local_log_level = logging.WARNING if args.debug else logging.CRITICAL + 1
    if not args.debug:
        logging.getLogger("distributed").setLevel(logging.CRITICAL + 1)
        # A client closed on a loaded machine may leave a timed-out future
        # behind, which asyncio reports as it is collected.
        logging.getLogger("asyncio").setLevel(logging.CRITICAL + 1)
    try:
        write_results(args.infile, pairs_path, filtered_path, args.threshold, client=args.scheduler,
                      timeout=args.timeout, n_workers=args.workers, fdr=_fdr_setting(args.fdr), edges=args.edges)
    except KeyboardInterrupt as interrupt:
        # Everything is tidied up; end by the signal, as the tool does.
        signal_number = getattr(interrupt, "signal_number", signal.SIGINT)
        signal.signal(signal_number, signal.SIG_DFL)
        os.kill(os.getpid(), signal_number)
        return 128 + signal_number
    except Exception as failure:
        if args.debug:
            traceback.print_exc()
        print(f"tolbrane: {_failure_text(failure)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    # Run as a script this file is __main__, whose functions Dask would send
    # by value; the workers must find the named module's instead (and its
    # table cache).
    from tolbrane.distributed import main as named_main
    sys.exit(named_main())
