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

From a shell: python3 -m tolbrane.distributed -i TABLE [-s THRESHOLD]
[-o PAIRS] [-f FILTERED] [--scheduler ADDRESS] [--workers N] writes the
files the tool writes.
"""

import argparse
import collections
import logging
import os
import queue
import signal
import sys
import threading
import time
import uuid

import numpy as np

try:
    import distributed
except ImportError as missing:
    raise ImportError("tolbrane.distributed needs Dask's distributed (Debian: python3-distributed)") from missing

from tolbrane import _tolbrane

__all__ = ["mi_links", "write_results", "main"]

# Dask refuses single objects beyond about 4 GB; the binned table travels in
# pieces well below that.
PIECE_BYTES = 64 << 20
# A task scores for about this long once the workers' speed is known.
TASK_SECONDS = 5.0
# The first task of each worker thread, before the speed is known.
FIRST_TASK_PAIRS = 1 << 20
# At most this many pairs per task: even if every pair is linked, its links
# stay a few hundred MB.
MOST_TASK_PAIRS = 1 << 25


def mi_links(data, threshold=0.95, *, client="local", timeout=30.0, n_workers=None, retries=3,
             task_seconds=TASK_SECONDS):
    """The linked pairs of data's genes, scored on a Dask cluster: the arrays
    (first int64, second int64, score int8) that tolbrane.mi_links gives, in
    the pair list's order. The arguments after the threshold are keywords.

    data is the path of a table (tab-separated, plain or gzip, or a 10x
    directory), a table from tolbrane.read_table, a BinnedTable, or values
    as tolbrane.mi_links takes them (an array genes x samples, NaN missing,
    or a SciPy sparse matrix). client: see the module's help; timeout bounds
    the wait for a scheduler's answer and for its first worker (seconds);
    n_workers is the size of a 'local' cluster (one per core by default); a
    task that fails is run again up to `retries` times, and a task whose
    worker dies is rerun elsewhere; a task scores for about task_seconds once
    the workers' speed is known."""
    with _Connection(client, timeout, n_workers) as connection:
        binned = _binned_of(data)
        dask_client = connection.client()
        sent = _send_table(dask_client, binned)
        del binned
        found = []
        _score_on_cluster(dask_client, sent, threshold, lambda *links: found.append(links), retries, task_seconds)
    if not found:
        return np.zeros(0, np.int64), np.zeros(0, np.int64), np.zeros(0, np.int8)
    return tuple(np.concatenate([links[k] for links in found]).astype(dtype)
                 for k, dtype in enumerate((np.int64, np.int64, np.int8)))


def write_results(data, pairs_path, filtered_path, threshold=0.95, *, client="local", ids=None, names=None,
                  samples=None, timeout=30.0, n_workers=None, retries=3, task_seconds=TASK_SECONDS):
    """Scores data's genes on a Dask cluster and writes the tool's two result
    files: the pair list to pairs_path and the filtered table to
    filtered_path, byte for byte the tool's, each replaced whole or not at
    all (written to a hidden temporary file beside it that is renamed once
    complete). The pair list is written as the ranges come in, in order.

    data is the path of a table (tab-separated, plain or gzip, or a 10x
    directory), a table from tolbrane.read_table, or values (an array genes x
    samples, NaN missing, or a SciPy sparse matrix) with the texts of their
    genes and samples: ids, names and samples. A path that cannot be written
    raises OSError naming it, before any scoring; so does a file that could
    not be written whole. Ctrl-C cancels the tasks and leaves no result file
    behind (nor any old one changed). client, timeout, n_workers, retries and
    task_seconds as for mi_links."""
    pairs_path, filtered_path = os.fspath(pairs_path), os.fspath(filtered_path)
    is_path = isinstance(data, (str, bytes, os.PathLike))
    conflict = _tolbrane._result_path_conflict(data if is_path else None, pairs_path, filtered_path)
    if conflict:
        raise ValueError(conflict)
    with _Connection(client, timeout, n_workers) as connection:
        table = _result_table(data, ids, names, samples)
        binned = table.binned()
        files = _tolbrane._ResultFiles(table, pairs_path, filtered_path)
        try:
            dask_client = connection.client()
            sent = _send_table(dask_client, binned)
            del binned  # the workers have it now
            _score_on_cluster(dask_client, sent, threshold, files.add, retries, task_seconds)
            files.finish()
        finally:
            files.discard()


def _binned_of(data):
    if isinstance(data, _tolbrane.BinnedTable):
        return data
    if isinstance(data, (str, bytes, os.PathLike)):
        return _tolbrane._ResultTable.read(data).binned()
    if isinstance(data, _tolbrane.Table):
        data = data.values
    return _tolbrane.BinnedTable(data)


def _result_table(data, ids, names, samples):
    if isinstance(data, (str, bytes, os.PathLike)):
        return _tolbrane._ResultTable.read(data)
    if isinstance(data, _tolbrane.Table):
        return _tolbrane._ResultTable(data.values, data.ids, data.names, data.samples)
    if ids is None or names is None or samples is None:
        raise TypeError("values need their ids, names and samples for the result files")
    return _tolbrane._ResultTable(data, ids, names, samples)


def _cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


class _Connection:
    """The client of one run. A cluster is started, or a scheduler reached,
    in the background while the table loads."""

    def __init__(self, client_or_address, timeout, n_workers):
        self._client = None
        self._cluster = None
        self._owned = True
        self._failure = None
        self._thread = None
        if isinstance(client_or_address, distributed.Client):
            self._client, self._owned = client_or_address, False
        elif client_or_address == "local":
            self._start(self._start_local, n_workers or _cores())
        elif isinstance(client_or_address, str):
            self._start(self._connect, client_or_address, timeout)
        else:
            raise TypeError("client must be 'local', a scheduler's address or a distributed.Client, not "
                            f"{type(client_or_address).__name__}")

    def _start(self, function, *args):
        def run():
            try:
                function(*args)
            except BaseException as failure:  # handed to the caller's thread
                self._failure = failure
        self._thread = threading.Thread(target=run, name="tolbrane-dask-connection", daemon=True)
        self._thread.start()

    def _start_local(self, workers):
        self._cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                                 dashboard_address=":0", silence_logs=logging.ERROR)
        self._client = distributed.Client(self._cluster)
        self._client.register_worker_plugin(_LeaveInterruptsToTheClient())

    def _connect(self, address, timeout):
        try:
            self._client = distributed.Client(address, timeout=timeout)
        except OSError as failure:
            raise ConnectionError(f"no answer from the Dask scheduler at {address} within {timeout:g} s "
                                  f"({failure})") from None
        try:
            self._client.wait_for_workers(1, timeout=timeout)
        except (OSError, TimeoutError):
            raise TimeoutError(f"no Dask worker joined the scheduler at {address} within {timeout:g} s") from None

    def client(self):
        if self._thread is not None:
            self._thread.join()
            self._thread = None
        if self._failure is not None:
            failure, self._failure = self._failure, None
            raise failure
        return self._client

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        if self._thread is not None:
            self._thread.join()
        if self._owned:
            if self._client is not None:
                self._client.close()
            if self._cluster is not None:
                self._cluster.close()


class _LeaveInterruptsToTheClient(distributed.WorkerPlugin):
    """Makes the worker processes of a 'local' cluster ignore SIGINT: Ctrl-C
    at the terminal reaches the whole process group, and it is the client's
    to handle (it cancels the run and closes the cluster)."""

    name = "tolbrane-leave-interrupts-to-the-client"

    def setup(self, worker):
        signal.signal(signal.SIGINT, signal.SIG_IGN)


class _Ranges:
    """Ranges of first genes [first, last) that cover the table in order,
    each sized by its pairs (row j has genes - 1 - j) to run for about
    task_seconds once the scoring speed is known, and smaller towards the end
    so that the workers finish together."""

    def __init__(self, genes, task_seconds):
        self.genes = genes
        self.task_seconds = task_seconds
        self.next = 0
        self.total = self.pairs_before(genes)
        self._pairs = 0
        self._seconds = 0.0

    def pairs_before(self, row):
        return _tolbrane._pair_count(self.genes, 0, row)

    def left(self):
        return self.next < self.genes

    def known_speed(self):
        return self._seconds > 0

    def observe(self, pairs, seconds):
        if pairs > 0 and seconds > 0:
            self._pairs += pairs
            self._seconds += seconds

    def take(self, slots):
        """The next range and its pairs."""
        remaining = self.total - self.pairs_before(self.next)
        if self.known_speed():
            target = self._pairs / self._seconds * self.task_seconds
        else:
            target = FIRST_TASK_PAIRS
        target = max(1, min(target, remaining / (2 * slots), MOST_TASK_PAIRS))
        start = self.pairs_before(self.next)
        low, high = self.next + 1, self.genes
        while low < high:
            middle = (low + high) // 2
            if self.pairs_before(middle) - start >= target:
                high = middle
            else:
                low = middle + 1
        first, self.next = self.next, low
        return first, low, self.pairs_before(low) - start


# The binned tables a worker process holds, by the token of their run; the
# most recent few are kept.
_worker_tables = collections.OrderedDict()
_worker_tables_lock = threading.Lock()
_KEPT_TABLES = 2


def _worker_table(token, pieces):
    with _worker_tables_lock:
        table = _worker_tables.get(token)
        if table is None:
            table = _tolbrane.BinnedTable.from_bytes(b"".join(pieces))
            _worker_tables[token] = table
            while len(_worker_tables) > _KEPT_TABLES:
                _worker_tables.popitem(last=False)
        else:
            _worker_tables.move_to_end(token)
        return table


def _score_range(token, pieces, threshold, first, last):
    """A task: the links of the first genes [first, last), as uint32, uint32
    and int8 arrays, and the seconds the scoring took."""
    table = _worker_table(token, pieces)
    started = time.perf_counter()
    firsts, seconds, scores = table.links(threshold, first, last, threads=1)
    elapsed = time.perf_counter() - started
    return firsts.astype(np.uint32), seconds.astype(np.uint32), scores, elapsed


def _forget_table(token):
    with _worker_tables_lock:
        _worker_tables.pop(token, None)


def _thread_count(client):
    return max(1, sum(client.nthreads().values()))


class _SentTable:
    """A binned table on the workers: its genes, the futures of its pieces
    and the token each worker process keeps it under once put together."""

    def __init__(self, genes, pieces):
        self.genes = genes
        self.pieces = pieces
        self.token = uuid.uuid4().hex


def _send_table(client, binned):
    """Sends the binned table's bytes to every worker, in pieces."""
    data = binned.to_bytes()
    pieces = [data[k:k + PIECE_BYTES] for k in range(0, max(len(data), 1), PIECE_BYTES)]
    del data
    return _SentTable(binned.genes, client.scatter(pieces, broadcast=True, hash=False))


def _score_on_cluster(client, table, threshold, on_links, retries, task_seconds):
    """Scores every range of first genes of the sent table on the client's
    workers and hands each range's links to on_links(first, second, score) in
    the pair list's order, each as soon as every earlier range has come in.
    A bounded number of ranges is out at a time, so that what waits here
    stays small."""
    ranges = _Ranges(table.genes, task_seconds)
    finished = queue.SimpleQueue()
    running = {}
    arrived = {}
    submitted = written = done = 0
    slots, slots_counted = _thread_count(client), time.monotonic()
    progress = _tolbrane._ProgressLine()
    progress.start()
    complete = False
    try:
        while True:
            window = 3 * slots + 2 if ranges.known_speed() else slots
            while ranges.left() and submitted - written < window:
                first, last, pairs = ranges.take(slots)
                future = client.submit(_score_range, table.token, table.pieces, threshold, first, last,
                                       key=f"tolbrane-links-{table.token}-{submitted}", retries=retries)
                running[future] = (submitted, pairs)
                future.add_done_callback(finished.put)
                submitted += 1
            if written == submitted:
                break
            try:
                future = finished.get(timeout=0.5)
            except queue.Empty:
                progress.update(done, ranges.total)
                continue
            index, pairs = running.pop(future)
            first, second, score, seconds = future.result()
            ranges.observe(pairs, seconds)
            done += pairs
            arrived[index] = (first, second, score)
            while written in arrived:
                on_links(*arrived.pop(written))
                written += 1
            progress.update(done, ranges.total)
            if time.monotonic() - slots_counted > 5:
                slots, slots_counted = _thread_count(client), time.monotonic()
        complete = True
    finally:
        progress.finish()
        if running:
            client.cancel(list(running))
        table.pieces = None
        if complete:
            client.run(_forget_table, table.token, on_error="ignore")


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
    return str(failure)


def main(argv=None):
    """The command line: writes the tool's result files of a table scored on
    a Dask cluster. Returns the exit status."""
    parser = argparse.ArgumentParser(
        prog="python3 -m tolbrane.distributed",
        description="Scores every pair of genes of TABLE on a Dask cluster and writes the pair list and the "
                    "filtered table, the same files as tolbrane -i TABLE.")
    parser.add_argument("-i", "--infile", metavar="TABLE", required=True,
                        help="tab-separated table (plain or gzip) or 10x directory")
    parser.add_argument("-s", "--threshold", type=float, default=0.95, help="link threshold (default 0.95)")
    parser.add_argument("-o", "--outfile", metavar="PAIRS", help="pair list (default TABLE.mi)")
    parser.add_argument("-f", "--outffile", metavar="FILTERED", help="filtered table (default TABLE.flt)")
    parser.add_argument("--scheduler", metavar="ADDRESS", default="local",
                        help="address of a Dask scheduler; by default a local cluster of one worker per core")
    parser.add_argument("--workers", type=int, metavar="N",
                        help="worker processes of the local cluster (default one per core)")
    parser.add_argument("--timeout", type=float, default=30.0, metavar="SECONDS",
                        help="how long to wait for the scheduler and its first worker (default 30)")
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
    try:
        write_results(args.infile, pairs_path, filtered_path, args.threshold, client=args.scheduler,
                      timeout=args.timeout, n_workers=args.workers)
    except KeyboardInterrupt as interrupt:
        # Everything is tidied up; end by the signal, as the tool does.
        signal_number = getattr(interrupt, "signal_number", signal.SIGINT)
        signal.signal(signal_number, signal.SIG_DFL)
        os.kill(os.getpid(), signal_number)
        return 128 + signal_number
    except (OSError, ValueError, TypeError) as failure:
        print(f"tolbrane: {_failure_text(failure)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    # Run as a script this file is __main__, whose functions Dask would send
    # by value; the workers must find the named module's instead (and its
    # table cache).
    from tolbrane.distributed import main as named_main
    sys.exit(named_main())
