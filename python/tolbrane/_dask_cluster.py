"""The Dask client of one distributed run, and waiting on work that Ctrl-C
must not be kept waiting for."""

import logging
import math
import os
import signal
import threading
import warnings

import dask
import distributed

# How much of Dask's own logging a local cluster lets through; the command
# line lowers it to nothing but with --debug.
local_log_level = logging.ERROR


def in_background(function, *args):
    """function(*args) on a thread of its own, waited for here. Ctrl-C ends
    the wait at once: the library's reading, binning and packing cannot be
    stopped part-way, so an interrupted call runs to its end behind and its
    result is dropped."""
    outcome = {}

    def run():
        try:
            outcome["value"] = function(*args)
        except BaseException as failure:  # handed to the waiting thread
            outcome["failure"] = failure

    thread = threading.Thread(target=run, name="tolbrane-background", daemon=True)
    thread.start()
    wait_for(thread)
    if "failure" in outcome:
        raise outcome.pop("failure")
    return outcome.pop("value")


def wait_for(thread):
    """Joins a thread a tenth of a second at a time, so that a signal handler
    runs soon whichever thread the signal reached."""
    while thread.is_alive():
        thread.join(0.1)


def within(seconds, function, *args):
    """Runs function(*args) on a thread of its own and waits for it at most
    `seconds`: for tidying up after Ctrl-C, which must not hang on a
    scheduler that does not answer."""
    thread = threading.Thread(target=function, args=args, name="tolbrane-tidy", daemon=True)
    thread.start()
    thread.join(seconds)


def cores():
    """The cores this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def checked_timeout(timeout):
    if isinstance(timeout, bool) or not isinstance(timeout, (int, float)):
        raise TypeError(f"timeout must be a number of seconds, not {type(timeout).__name__}")
    if not (timeout > 0 and math.isfinite(timeout)):
        raise ValueError(f"timeout must be a positive number of seconds, not {timeout!r}")
    return float(timeout)


def checked_workers(n_workers):
    if n_workers is None:
        return None
    if isinstance(n_workers, bool) or not isinstance(n_workers, int):
        raise TypeError(f"n_workers must be an integer, not {type(n_workers).__name__}")
    if n_workers < 1:
        raise ValueError(f"n_workers must be at least 1, not {n_workers}")
    return n_workers


class Connection:
    """The client of one run. A cluster is started, or a scheduler reached,
    in the background while the table loads. After Ctrl-C nothing waits for
    it: what was started is closed behind, and a process that ends by the
    signal takes its local workers with it (they exit with their parent)."""

    def __init__(self, client_or_address, timeout, n_workers):
        self._client = None
        self._cluster = None
        self._owned = True
        self._failure = None
        self._thread = None
        self.timeout = checked_timeout(timeout)
        n_workers = checked_workers(n_workers)
        if isinstance(client_or_address, distributed.Client):
            self._client, self._owned = client_or_address, False
            self.address = client_or_address.scheduler.address
        elif client_or_address == "local":
            self.address = "the local cluster"
            workers = n_workers or cores()
            if workers > cores():
                warnings.warn(f"{workers} local workers share {cores()} cores: the run is slower than with "
                              f"{cores()}", UserWarning, stacklevel=3)
            self._start(self._start_local, workers)
        elif isinstance(client_or_address, str):
            self.address = client_or_address
            self._start(self._connect, client_or_address, self.timeout)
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
        try:
            self._thread.start()
        except BaseException:
            self._close_behind()
            raise

    def _start_local(self, workers):
        # The binned table is sent to every worker for the whole run: the
        # memory manager would drop all copies but one between tasks.
        with dask.config.set({"distributed.scheduler.active-memory-manager.start": False}):
            self._cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                                     dashboard_address=":0", silence_logs=local_log_level)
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
        """The client, once connected; raises what connecting raised."""
        if self._thread is not None:
            wait_for(self._thread)
            self._thread = None
        if self._failure is not None:
            failure, self._failure = self._failure, None
            raise failure
        return self._client

    def __enter__(self):
        return self

    def __exit__(self, kind, value, trace):
        if not self._owned:
            return
        if kind is not None and issubclass(kind, KeyboardInterrupt):
            self._close_behind()
        else:
            self._close()

    def _close(self):
        if self._thread is not None:
            self._thread.join()
        if self._client is not None:
            self._client.close()
        if self._cluster is not None:
            self._cluster.close()

    def _close_behind(self):
        def close():
            try:
                self._close()
            except Exception:  # nobody is left to tell
                pass
        threading.Thread(target=close, name="tolbrane-dask-close", daemon=True).start()


class _LeaveInterruptsToTheClient(distributed.WorkerPlugin):
    """Makes the worker processes of a 'local' cluster ignore SIGINT: Ctrl-C
    at the terminal reaches the whole process group, and it is the client's
    to handle (it cancels the run and closes the cluster)."""

    name = "tolbrane-leave-interrupts-to-the-client"

    def setup(self, worker):
        signal.signal(signal.SIGINT, signal.SIG_IGN)
