"""Scoring a binned table on the workers of a Dask cluster: the table is sent
to every worker once, in pieces, and each task scores a range of first genes
and sends back its links, which are handed on in the pair list's order."""

import collections
import queue
import threading
import time
import uuid

import numpy as np
import distributed
from distributed.scheduler import KilledWorker

from tolbrane import _tolbrane
from tolbrane._dask_cluster import within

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


class Ranges:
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


def _scan_range(token, pieces, level, first, last):
    """A task: the significance scan of the first genes [first, last) at
    level, as bytes, and the seconds it took."""
    table = _worker_table(token, pieces)
    started = time.perf_counter()
    scan = _tolbrane._significance_scan(table, level, first, last, threads=1)
    return scan, time.perf_counter() - started


def _forget_table(token):
    with _worker_tables_lock:
        _worker_tables.pop(token, None)


def _thread_count(client):
    return max(1, sum(client.nthreads().values()))


def table_pieces(binned):
    """The binned table's bytes in pieces of at most PIECE_BYTES."""
    data = binned.to_bytes()
    return [data[k:k + PIECE_BYTES] for k in range(0, max(len(data), 1), PIECE_BYTES)]


class SentTable:
    """A binned table on the workers: its genes, its bytes (kept to send
    again), the futures of the pieces sent and the token each worker process
    keeps it under once put together."""

    def __init__(self, genes, pieces):
        self.genes = genes
        self.data = pieces
        self.pieces = None
        self.token = uuid.uuid4().hex
        self.sendings = 0
        # Tasks submitted over the table's runs: a key is never used twice,
        # so a run after another (a rescan) never meets the results of the
        # one before under the same key.
        self.submissions = 0


def send_table(client, table):
    """Sends the table's pieces to every worker (again, when the copies the
    workers held were lost with them)."""
    table.pieces = client.scatter(table.data, broadcast=True, hash=False)
    table.sendings += 1


class _Run:
    """The ranges out on the cluster: each one's future, index and size."""

    def __init__(self, client, table, task, argument, retries, task_seconds):
        self.client = client
        self.table = table
        self.task = task
        self.argument = argument
        self.retries = retries
        self.ranges = Ranges(table.genes, task_seconds)
        self.finished = queue.SimpleQueue()
        self.running = {}
        self.submitted = 0

    def submit(self, index, first, last, pairs):
        # A range run again goes under a key of its own: the futures of a
        # cancelled key would share its state.
        kind = "links" if self.task is _score_range else "scan"
        key = f"tolbrane-{kind}-{self.table.token}-{index}-{self.table.submissions}"
        self.table.submissions += 1
        future = self.client.submit(self.task, self.table.token, self.table.pieces, self.argument, first, last,
                                    key=key, retries=self.retries)
        self.running[future] = (index, first, last, pairs, self.table.sendings)
        future.add_done_callback(self.finished.put)

    def submit_next(self, slots):
        first, last, pairs = self.ranges.take(slots)
        self.submit(self.submitted, first, last, pairs)
        self.submitted += 1


def _died_text(first, last, killed):
    times = getattr(killed, "allowed_failures", None)
    worker = getattr(getattr(killed, "last_worker", None), "address", None)
    return (f"the Dask workers running genes [{first}, {last}) died" + (f" {times + 1} times" if times else "") +
            " (out of memory, say)" + (f"; the last was {worker}" if worker else ""))


def score_on_cluster(client, table, threshold, on_links, retries, task_seconds, timeout, address):
    """Scores every range of first genes of the sent table on the client's
    workers and hands each range's links to on_links(first, second, score) in
    the pair list's order, each as soon as every earlier range has come in.
    See run_on_cluster."""
    run_on_cluster(client, table, _score_range, threshold, on_links, retries, task_seconds, timeout, address)


def scan_on_cluster(client, table, level, on_scan, retries, task_seconds, timeout, address):
    """Takes the significance scan of every range of first genes of the sent
    table at level on the client's workers and hands each range's bytes to
    on_scan in the table's order. See run_on_cluster."""
    run_on_cluster(client, table, _scan_range, level, on_scan, retries, task_seconds, timeout, address)


def run_on_cluster(client, table, task, argument, on_result, retries, task_seconds, timeout, address):
    """Runs task(token, pieces, argument, first, last) for every range of
    first genes of the sent table on the client's workers and hands each
    range's result (all but the seconds it took, its last item) to
    on_result in the table's order, each as soon as every earlier range has
    come in.
    A bounded number of ranges is out at a time, so that what waits here
    stays small. Ranges whose workers died are run again; when every copy of
    the table died with its workers it is sent again (up to `retries`
    times). No worker for `timeout` seconds is an error."""
    run = _Run(client, table, task, argument, retries, task_seconds)
    arrived = {}
    written = done = 0
    slots, slots_counted = _thread_count(client), time.monotonic()
    workerless_since = None
    progress = _tolbrane._ProgressLine()
    progress.start()
    complete = False
    try:
        while True:
            window = 3 * slots + 2 if run.ranges.known_speed() else slots
            while run.ranges.left() and run.submitted - written < window:
                run.submit_next(slots)
            if written == run.submitted:
                break
            try:
                future = run.finished.get(timeout=0.5)
            except queue.Empty:
                progress.update(done, run.ranges.total)
                if client.scheduler_info()["workers"]:
                    workerless_since = None
                elif workerless_since is None:
                    workerless_since = time.monotonic()
                elif time.monotonic() - workerless_since > timeout:
                    raise TimeoutError(f"no Dask worker left on the scheduler at {address} for {timeout:g} s")
                continue
            index, first, last, pairs, sending = run.running.pop(future)
            lost = future.cancelled()
            try:
                result = None if lost else future.result()
            except KilledWorker as killed:
                raise RuntimeError(_died_text(first, last, killed)) from None
            except distributed.CancelledError:
                lost = True
            if lost:
                # Its table was lost: every worker that held a copy died.
                if sending == table.sendings:
                    if table.sendings > retries:
                        raise RuntimeError(f"the Dask workers holding the table died {table.sendings} times "
                                           f"(out of memory, say) while genes [{first}, {last}) were scored")
                    try:
                        client.wait_for_workers(1, timeout=timeout)
                    except (OSError, TimeoutError):
                        raise TimeoutError(f"no Dask worker left on the scheduler at {address} for "
                                           f"{timeout:g} s") from None
                    send_table(client, table)
                run.submit(index, first, last, pairs)
                continue
            *payload, seconds = result
            run.ranges.observe(pairs, seconds)
            done += pairs
            arrived[index] = payload
            while written in arrived:
                on_result(*arrived.pop(written))
                written += 1
            progress.update(done, run.ranges.total)
            if time.monotonic() - slots_counted > 5:
                slots, slots_counted = _thread_count(client), time.monotonic()
        complete = True
    finally:
        progress.finish()
        if run.running:
            # Bounded: after Ctrl-C a scheduler that does not answer must not
            # keep the command waiting.
            within(2.0, client.cancel, list(run.running))
        table.pieces = None
        if complete:
            client.run(_forget_table, table.token, on_error="ignore")
