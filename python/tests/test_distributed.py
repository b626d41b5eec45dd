"""tolbrane.distributed on a LocalCluster of two worker processes: the tool's
files byte for byte, also with a worker killed mid-run; sparse and AnnData
input; a scheduler that does not answer; Ctrl-C; the command line."""

import contextlib
import logging
import multiprocessing
import os
import pty
import re
import select
import signal
import socket
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import tolbrane
from conftest import (BUNDLED_TABLE, assert_links_match_edges, edge_rows, gene_ids, planted_values, run_tool,
                      run_tool_tested, shared_signal_values, sparse_counts, write_10x, write_table)

distributed = pytest.importorskip("distributed", reason="tolbrane.distributed needs Dask's distributed "
                                  "(python3-distributed)")
import dask  # noqa: E402 (comes with distributed)
from tolbrane import distributed as on_dask  # noqa: E402 (needs distributed)


def module_values(genes, samples, seed):
    """Genes in co-expressed modules of eight (a shared pattern over a few
    bins, each gene changing none to 40 percent of the samples) among genes
    of their own over four neighbouring bins, and a few missing values."""
    rng = np.random.default_rng(seed)
    values = (rng.integers(0, 12, size=(genes, 1)) + rng.integers(0, 4, size=(genes, samples)) +
              rng.uniform(0, 0.99, size=(genes, samples)))
    for start in range(0, genes - 8, 40):
        pattern = rng.integers(2, 6, size=samples) * 2 + rng.uniform(0, 0.99, size=samples)
        for g in range(start, start + 8):
            changed = rng.uniform(size=samples) < rng.choice([0.0, 0.0, 0.01, 0.05, 0.2, 0.4])
            values[g] = pattern
            values[g, changed] = rng.uniform(0, 17, size=changed.sum())
    values[rng.uniform(size=values.shape) < 0.003] = np.nan
    return values


def write_module_table(path, genes, samples, seed):
    """A table of module_values, its values with three decimals."""
    lines = ["\t".join(["ID", "Name"] + [f"S{k}" for k in range(samples)])]
    for g, row in enumerate(module_values(genes, samples, seed).round(3)):
        values = "\t".join(map(repr, row.tolist())).replace("nan", "NA")
        lines.append(f"ENSG{g:011d}\tgene {g}\t{values}")
    path.write_text("\n".join(lines) + "\n")
    return path


@pytest.fixture(scope="module")
def client():
    # A LocalCluster closes the nanny of a worker that died when no worker
    # of its name joins within 15 s; on a machine under load the nanny's
    # new worker takes longer, and the cluster would stay one short.
    with dask.config.set({"distributed.deploy.lost-worker-timeout": "300s"}), \
            distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                     silence_logs=logging.CRITICAL) as cluster, \
            distributed.Client(cluster) as client:
        yield client


@pytest.fixture(scope="module")
def small_table(tmp_path_factory):
    """3,000 genes x 300 samples: hundreds of links at 0.95, thousands at 0.3."""
    return write_module_table(tmp_path_factory.mktemp("small") / "modules.txt", 3000, 300, seed=1)


@pytest.fixture(scope="module")
def long_table(tmp_path_factory):
    """4,000 genes x 1,000 samples: a run of seconds in tasks of a fraction of one."""
    return write_module_table(tmp_path_factory.mktemp("long") / "modules.txt", 4000, 1000, seed=2)


def run_on_dask(table, client, threshold, **options):
    pairs, filtered = table.parent / "dask.mi", table.parent / "dask.flt"
    on_dask.write_results(table, pairs, filtered, threshold, client=client, **options)
    return pairs.read_bytes(), filtered.read_bytes()


def as_lists(links):
    return [array.tolist() for array in links]


@pytest.mark.parametrize("threshold", [0.3, 0.95])
def test_files_and_links_are_the_tools(client, small_table, threshold):
    expected = run_tool(small_table, threshold)
    assert expected[0].count(b"\n") > 300
    assert run_on_dask(small_table, client, threshold) == expected

    values = tolbrane.read_table(small_table).values
    links = on_dask.mi_links(values, threshold, client=client)
    assert [array.dtype for array in links] == [np.int64, np.int64, np.int8]
    assert as_lists(links) == as_lists(tolbrane.mi_links(values, threshold))
    assert client.status == "running"


# The report's facts of the run itself, which differ from run to run.
RUN_FACTS = re.compile(rb"<th scope=\"row\">(Command line|Threads|Time)</th><td>.*?</td>", re.S)


def test_network_files_and_dpi_are_the_tools(client, small_table, tmp_path):
    names = ["tool.mi", "tool.flt", "tool.html", "tool.graphml", "tool.tsv"]
    tool = [tmp_path / name for name in names]
    finished = subprocess.run([os.environ["TOLBRANE_BIN"], "-i", str(small_table), "-s", "0.3", "-d", "0.1",
                               "-o", str(tool[0]), "-f", str(tool[1]), "-r", str(tool[2]), "-g", str(tool[3]),
                               "-n", str(tool[4])], capture_output=True, check=True)
    assert re.fullmatch(rb"tolbrane: DPI \(tolerance 0.1\) removed [1-9][0-9]* of [0-9]+ links\n", finished.stderr)
    dask_files = [tmp_path / name.replace("tool", "dask") for name in names]
    on_dask.write_results(small_table, dask_files[0], dask_files[1], 0.3, client=client, report=dask_files[2],
                          graphml=dask_files[3], nodes=dask_files[4], dpi=0.1)
    for made, expected in zip(dask_files, tool):
        if made.suffix == ".html":
            assert RUN_FACTS.sub(b"", made.read_bytes()) == RUN_FACTS.sub(b"", expected.read_bytes())
        else:
            assert made.read_bytes() == expected.read_bytes(), made.name
    values = tolbrane.read_table(small_table).values
    links = on_dask.mi_links(values, 0.3, client=client, dpi=0.1)
    assert as_lists(links) == as_lists(tolbrane.mi_links(values, 0.3, dpi=0.1))
    assert len(links[0]) == tool[0].read_bytes().count(b"\n") - 1


def scheduler_tasks(dask_scheduler):
    return {str(key): task.processing_on.address if task.processing_on else None
            for key, task in dask_scheduler.tasks.items() if str(key).startswith("tolbrane-links-")}


def range_index(key):
    """The index of the range a task scores: its key is
    tolbrane-links-TOKEN-INDEX-SERIAL."""
    return int(key.split("-")[3])


def kill_a_worker_after_the_first_results(client, killed):
    """Kills the worker process of a range submitted after the first results
    came in (index 2 and on: the first ones are one per worker), while it
    scores it."""
    pids = client.run(os.getpid)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        for key, worker in client.run_on_scheduler(scheduler_tasks).items():
            if worker is not None and range_index(key) >= 2:
                os.kill(pids[worker], signal.SIGKILL)
                killed.append(pids[worker])
                return
        time.sleep(0.01)


def test_a_worker_killed_mid_run_has_its_ranges_rerun(client, long_table):
    expected = run_tool(long_table, 0.3)
    killed = []
    killer = threading.Thread(target=kill_a_worker_after_the_first_results, args=(client, killed))
    killer.start()
    try:
        written = run_on_dask(long_table, client, 0.3, task_seconds=0.2)
    finally:
        killer.join()
    assert killed, "no worker was killed"
    assert written == expected
    # The nanny has started another worker in its place (on a machine under
    # load that takes a minute or more).
    client.wait_for_workers(2, timeout=300)
    assert killed[0] not in client.run(os.getpid).values()


def kill_every_worker_after_the_first_results(client, killed):
    """Kills every worker process at once, while ranges of index 2 and on
    are scored: no copy of the table outlives them."""
    pids = client.run(os.getpid)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if any(worker is not None and range_index(key) >= 2
               for key, worker in client.run_on_scheduler(scheduler_tasks).items()):
            for pid in pids.values():
                os.kill(pid, signal.SIGKILL)
                killed.append(pid)
            return
        time.sleep(0.01)


def test_a_table_lost_with_every_worker_is_sent_again(client, long_table):
    expected = run_tool(long_table, 0.3)
    killed = []
    killer = threading.Thread(target=kill_every_worker_after_the_first_results, args=(client, killed))
    killer.start()
    try:
        written = run_on_dask(long_table, client, 0.3, task_seconds=0.2)
    finally:
        killer.join()
    assert len(killed) == 2
    assert written == expected
    client.wait_for_workers(2, timeout=300)


def test_sparse_input_gives_the_links_of_dense_input(client, tmp_path):
    counts = sparse_counts(400, 500, seed=3)
    counts[100:140] = counts[30] * np.arange(1, 41)[:, None]
    folder = write_10x(tmp_path / "cells", counts, [f"ENSG{k:06d}" for k in range(400)],
                       [f"G{k}" for k in range(400)], [f"C{k}-1" for k in range(500)], compressed=True)
    expected = run_tool(folder, 0.3)
    assert expected[0].count(b"\n") > 100
    assert run_on_dask(folder, client, 0.3) == expected

    sparse = pytest.importorskip("scipy.sparse", reason="SciPy (python3-scipy) is needed for sparse matrices")
    dense_links = as_lists(tolbrane.mi_links(counts, 0.3))
    assert as_lists(on_dask.mi_links(sparse.csr_matrix(counts), 0.3, client=client)) == dense_links
    assert as_lists(on_dask.mi_links(folder, 0.3, client=client)) == dense_links


def test_anndata_on_the_cluster_gives_the_links_of_one_machine(client):
    anndata = pytest.importorskip("anndata", reason="AnnData (python3-anndata) is needed for anndata_links")
    sparse = pytest.importorskip("scipy.sparse", reason="SciPy (python3-scipy) is needed for sparse matrices")
    counts = sparse_counts(200, 300, seed=5)
    counts[50:60] = counts[20] + 1
    adata = anndata.AnnData(X=sparse.csr_matrix(counts.T), dtype=np.float32)
    adata.var_names = [f"gene-{k}" for k in range(200)]
    here = tolbrane.anndata_links(adata, threshold=0.3)
    there = tolbrane.anndata_links(adata, threshold=0.3, client=client)
    assert len(here) > 40
    assert here.equals(there)


def test_values_need_their_texts_and_results_other_paths(client, small_table):
    values = np.ones((3, 4), dtype=np.float32)
    with pytest.raises(TypeError, match="ids, names and samples"):
        on_dask.write_results(values, small_table.parent / "a.mi", small_table.parent / "a.flt", client=client)
    with pytest.raises(ValueError, match="would overwrite the input data"):
        on_dask.write_results(small_table, small_table, small_table.parent / "a.flt", client=client)
    with pytest.raises(OSError) as raised:
        on_dask.write_results(small_table, small_table.parent / "absent" / "a.mi", small_table.parent / "a.flt",
                              client=client)
    assert raised.value.filename == str(small_table.parent / "absent" / "a.mi")
    assert not (small_table.parent / "a.flt").exists()
    before = sorted(os.listdir(small_table.parent))
    with pytest.raises(ValueError, match=r"ids\[1\] contains a tab"):
        on_dask.write_results(values, small_table.parent / "a.mi", small_table.parent / "a.flt", client=client,
                              ids=["g1", "g\t2", "g3"], names=list("abc"), samples=list("wxyz"))
    assert sorted(os.listdir(small_table.parent)) == before


@pytest.fixture
def inputs(tmp_path):
    """A table and a 10x directory (plain names, no genes.tsv), each also as
    read_table gives it."""
    table = tmp_path / "in.tsv"
    table.write_bytes(BUNDLED_TABLE.read_bytes())
    counts = sparse_counts(40, 30, seed=6)
    counts[10:14] = counts[3] + 1
    folder = write_10x(tmp_path / "d", counts, [f"ENSG{k:05d}" for k in range(40)], [f"G{k}" for k in range(40)],
                       [f"C{k}-1" for k in range(30)])
    return {"table": table, "read table": tolbrane.read_table(table), "10x": folder,
            "read 10x": tolbrane.read_table(folder), "10x as bytes": os.fsencode(folder)}


def files_under(folder):
    return {path: path.read_bytes() for path in sorted(folder.rglob("*")) if path.is_file()}


# (form of data, the result that names one of its files, text the refusal holds)
OVERWRITES = {
    "a table's path": ("table", "in.tsv", "in.tsv is a file the run reads"),
    "a table read": ("read table", "in.tsv", "in.tsv is a file the run reads"),
    "a 10x directory's matrix": ("10x", "d/matrix.mtx", "matrix.mtx is a file the run reads"),
    "a 10x directory read": ("read 10x", "d/barcodes.tsv", "barcodes.tsv is a file the run reads"),
    "a name the 10x reader looks for": ("read 10x", "d/genes.tsv", "a name the 10x reader looks for"),
    "a compressed name it looks for": ("10x as bytes", "d/matrix.mtx.gz", "a name the 10x reader looks for"),
}


@pytest.mark.parametrize("form, result, reason", OVERWRITES.values(), ids=OVERWRITES.keys())
@pytest.mark.parametrize("which", ["pairs", "filtered"])
def test_results_never_overwrite_the_input_whatever_form_it_comes_in(client, tmp_path, inputs, form, result,
                                                                    reason, which):
    before = files_under(tmp_path)
    other = tmp_path / "other.out"
    paths = (tmp_path / result, other) if which == "pairs" else (other, tmp_path / result)
    with pytest.raises(ValueError, match=f"would overwrite the input data: .*{reason}"):
        on_dask.write_results(inputs[form], *paths, 0.3, client=client)
    assert files_under(tmp_path) == before


def test_a_table_read_from_a_file_writes_the_tools_files(client, tmp_path):
    # A CR inside a field is kept by the reader, and so by the tool.
    table = tmp_path / "cr.txt"
    table.write_bytes(BUNDLED_TABLE.read_bytes().replace(b"\nENSG00000096384\t", b"\nENSG0000\r0096384\t"))
    expected = run_tool(table)
    assert b"ENSG0000\r0096384" in expected[0]
    pairs, filtered = tmp_path / "dask.mi", tmp_path / "dask.flt"
    on_dask.write_results(tolbrane.read_table(table), pairs, filtered, client=client)
    assert (pairs.read_bytes(), filtered.read_bytes()) == expected


def silent_listener():
    """A socket that takes connections and never answers."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    return listener


def closed_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


def test_a_scheduler_that_does_not_answer_gives_an_error_in_time():
    values = np.ones((3, 4), dtype=np.float32)
    with silent_listener() as listener:
        for address in [f"tcp://127.0.0.1:{listener.getsockname()[1]}", f"tcp://127.0.0.1:{closed_port()}"]:
            started = time.monotonic()
            with pytest.raises(ConnectionError, match=f"no answer from the Dask scheduler at {address} within 2 s"):
                on_dask.mi_links(values, client=address, timeout=2)
            assert time.monotonic() - started < 15


def test_a_scheduler_without_workers_gives_an_error_in_time():
    with distributed.LocalCluster(n_workers=0, processes=False, dashboard_address=":0",
                                  silence_logs=logging.CRITICAL) as empty:
        started = time.monotonic()
        with pytest.raises(TimeoutError, match="no Dask worker joined the scheduler"):
            on_dask.mi_links(np.ones((3, 4), dtype=np.float32), client=empty.scheduler_address, timeout=2)
        assert time.monotonic() - started < 15


def test_a_local_cluster_is_started_and_closed():
    before = set(multiprocessing.active_children())
    values = sparse_counts(60, 80, seed=2)
    assert as_lists(on_dask.mi_links(values, 0.3, client="local", n_workers=1)) == \
        as_lists(tolbrane.mi_links(values, 0.3))
    assert set(multiprocessing.active_children()) == before


def command(*args):
    return [sys.executable, "-m", "tolbrane.distributed", *args]


def test_the_command_line_writes_the_tools_files_beside_a_10x_directory(client, tmp_path):
    counts = sparse_counts(300, 200, seed=4)
    counts[10:30] = counts[5] * 3
    folder = write_10x(tmp_path / "pbmc", counts, [f"ENSG{k:06d}" for k in range(300)],
                       [f"G{k}" for k in range(300)], [f"C{k}-1" for k in range(200)])
    expected = run_tool(folder, 0.3)
    for name in ("pbmc.mi", "pbmc.flt"):
        (tmp_path / name).rename(tmp_path / f"tool-{name}")
    finished = subprocess.run(command("-i", f"{folder}/", "-s", "0.3", "--scheduler", client.scheduler.address),
                              capture_output=True, cwd=tmp_path)
    assert (finished.returncode, finished.stdout, finished.stderr) == (0, b"", b"")
    assert ((tmp_path / "pbmc.mi").read_bytes(), (tmp_path / "pbmc.flt").read_bytes()) == expected

    failed = subprocess.run(command("-i", str(folder), "-o", str(tmp_path / "absent" / "x.mi"),
                                    "--scheduler", client.scheduler.address), capture_output=True, text=True)
    assert failed.returncode == 1
    assert failed.stderr == f"tolbrane: {tmp_path / 'absent' / 'x.mi'}: No such file or directory\n"


def read_until(descriptor, pattern, seconds):
    seen = b""
    deadline = time.monotonic() + seconds
    while re.search(pattern, seen) is None and time.monotonic() < deadline:
        if select.select([descriptor], [], [], 0.1)[0]:
            try:
                seen += os.read(descriptor, 4096)
            except OSError:
                break
    return seen


def test_ctrl_c_cancels_the_run_and_leaves_no_result_file(client, long_table, tmp_path):
    table = tmp_path / "table.txt"
    table.write_bytes(long_table.read_bytes())
    (tmp_path / "table.txt.mi").write_text("old pairs\n")
    terminal, child_side = pty.openpty()
    environment = dict(os.environ, TOLBRANE_PROGRESS_DELAY_MS="0")
    child = subprocess.Popen(command("-i", str(table), "-s", "0.3", "--scheduler", client.scheduler.address),
                             stderr=child_side, stdout=subprocess.DEVNULL, env=environment)
    os.close(child_side)
    try:
        shown = read_until(terminal, rb"tolbrane: scoring \d+% of pairs, 0:\d\d elapsed", 60)
        assert b"tolbrane: scoring" in shown, shown
        child.send_signal(signal.SIGINT)
        assert child.wait(timeout=60) == -signal.SIGINT
    finally:
        child.kill()
        os.close(terminal)
    assert sorted(os.listdir(tmp_path)) == ["table.txt", "table.txt.mi"]
    assert (tmp_path / "table.txt.mi").read_text() == "old pairs\n"
    # Its ranges are gone from the scheduler, the one being scored once done.
    deadline = time.monotonic() + 30
    while client.run_on_scheduler(scheduler_tasks) and time.monotonic() < deadline:
        time.sleep(0.1)
    assert client.run_on_scheduler(scheduler_tasks) == {}


def test_ctrl_c_at_any_moment_ends_the_command_by_the_signal(long_table, tmp_path):
    # Ctrl-C at the terminal reaches the command's whole process group: the
    # client, and its local cluster's workers as they start.
    table = tmp_path / "table.txt"
    table.write_bytes(long_table.read_bytes())
    (tmp_path / "table.txt.mi").write_text("old pairs\n")
    for delay in [0.0, 0.3, 0.6, 1.0, 1.5, 2.0]:
        with open(tmp_path / "errors", "w") as errors:
            child = subprocess.Popen(command("-i", str(table), "-s", "0.3", "--workers", "1"), cwd=tmp_path,
                                     stdout=subprocess.DEVNULL, stderr=errors, start_new_session=True)
        try:
            time.sleep(delay)
            os.killpg(child.pid, signal.SIGINT)
            status = child.wait(timeout=10)
        finally:
            # Workers still starting leave when they find their parent gone;
            # they are not waited for.
            with contextlib.suppress(ProcessLookupError):
                os.killpg(child.pid, signal.SIGKILL)
            child.wait()
        said = (tmp_path / "errors").read_text()
        # An interrupt that lands while Python itself is still starting, before
        # the package's first line runs, ends it by Python's own
        # KeyboardInterrupt, status 1.
        during_imports = status == 1 and "KeyboardInterrupt" in said and "tolbrane/distributed.py" not in said
        assert status == -signal.SIGINT or during_imports, f"after {delay} s: {said}"
        assert sorted(os.listdir(tmp_path)) == ["errors", "table.txt", "table.txt.mi"], f"after {delay} s"
        assert (tmp_path / "table.txt.mi").read_text() == "old pairs\n"


def test_the_command_line_says_what_failed_in_one_line(client, tmp_path):
    counts = sparse_counts(40, 30, seed=6)
    folder = write_10x(tmp_path / "d", counts, [f"ENSG{k:05d}" for k in range(40)], [f"G{k}" for k in range(40)],
                       [f"C{k}-1" for k in range(30)])
    absent = tmp_path / "absent.txt"
    scheduler = ["--scheduler", client.scheduler.address]
    # (arguments, exit status, the line on standard error)
    cases = [
        (["-i", str(folder), "--timeout", "nan"], 2,
         "argument --timeout: the seconds must be a positive number, not nan (see --help)"),
        (["-i", str(folder), "--timeout", "-5"], 2,
         "argument --timeout: the seconds must be a positive number, not -5 (see --help)"),
        (["-i", str(folder), "--workers", "0"], 2, "argument --workers: at least 1 worker is needed, not 0 (see --help)"),
        (["-i", str(folder), "--workers", "-1"], 2,
         "argument --workers: at least 1 worker is needed, not -1 (see --help)"),
        (["-s", "0.3"], 2, "the following arguments are required: -i/--infile (see --help)"),
        (["-i", str(absent), *scheduler], 1, f"{absent}: No such file or directory"),
        (["-i", str(folder), "-o", str(folder / "matrix.mtx"), *scheduler], 1,
         f"output file {folder}/matrix.mtx would overwrite the input data: {folder}/matrix.mtx is a file the run "
         "reads"),
    ]
    before = files_under(tmp_path)
    for arguments, status, line in cases:
        finished = subprocess.run(command(*arguments), capture_output=True, text=True)
        assert (finished.returncode, finished.stdout, finished.stderr) == (status, "", f"tolbrane: {line}\n")
    assert files_under(tmp_path) == before

    shown = subprocess.run(command("-i", str(absent), "--debug", *scheduler), capture_output=True, text=True)
    assert shown.returncode == 1
    assert shown.stderr.startswith("Traceback (most recent call last):\n")
    # (Closing the client may still log a timeout of its own on a loaded machine.)
    assert f"\ntolbrane: {absent}: No such file or directory\n" in shown.stderr


def test_more_local_workers_than_cores_are_noted(tmp_path):
    table = tmp_path / "expression.txt"
    table.write_bytes(BUNDLED_TABLE.read_bytes())
    cores = len(os.sched_getaffinity(0))
    finished = subprocess.run(command("-i", str(table), "--workers", str(cores + 1)), capture_output=True, text=True)
    assert (finished.returncode, finished.stderr) == (
        0, f"tolbrane: {cores + 1} local workers share {cores} cores: the run is slower than with {cores}\n")
    assert (tmp_path / "expression.txt.mi").exists()


def test_workers_that_die_running_a_range_are_named_in_one_line(long_table, tmp_path):
    # No second chance for a task whose worker dies; every worker keeps its
    # copy of the table, so only the task is lost.
    settings = {"distributed.scheduler.allowed-failures": 0,
                "distributed.scheduler.active-memory-manager.start": False}
    with dask.config.set(settings), \
            distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0",
                                     silence_logs=logging.CRITICAL) as cluster, \
            distributed.Client(cluster) as own_client:
        killed = []
        killer = threading.Thread(target=kill_a_worker_after_the_first_results, args=(own_client, killed))
        killer.start()
        try:
            finished = subprocess.run(command("-i", str(long_table), "-s", "0.3", "-o", str(tmp_path / "out.mi"),
                                              "-f", str(tmp_path / "out.flt"), "--scheduler",
                                              cluster.scheduler_address),
                                      capture_output=True, text=True)
        finally:
            killer.join()
    assert killed
    assert finished.returncode == 1
    assert re.fullmatch(r"tolbrane: the Dask workers running genes \[\d+, \d+\) died \(out of memory, say\); "
                        r"the last was tcp://[\d.:]+\n", finished.stderr), finished.stderr
    assert os.listdir(tmp_path) == []


def test_a_remote_scheduler_whose_only_worker_dies_is_an_error_after_the_timeout(long_table, tmp_path):
    with distributed.LocalCluster(n_workers=0, processes=False, protocol="tcp", dashboard_address=":0",
                                  silence_logs=logging.CRITICAL) as cluster, \
            distributed.Client(cluster) as own_client:
        worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", cluster.scheduler_address,
                                   "--nthreads", "1", "--no-nanny", "--no-dashboard"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            own_client.wait_for_workers(1, timeout=60)
            run = subprocess.Popen(command("-i", str(long_table), "-s", "0.3", "-o", str(tmp_path / "out.mi"), "-f",
                                           str(tmp_path / "out.flt"), "--scheduler", cluster.scheduler_address,
                                           "--timeout", "3"), stderr=subprocess.PIPE, text=True)
            deadline = time.monotonic() + 60
            while not own_client.run_on_scheduler(scheduler_tasks) and time.monotonic() < deadline:
                time.sleep(0.05)
            worker.kill()
            _, errors = run.communicate(timeout=120)
        finally:
            worker.kill()
            worker.wait()
    assert (run.returncode, errors) == (
        1, f"tolbrane: no Dask worker left on the scheduler at {cluster.scheduler_address} for 3 s\n")
    assert os.listdir(tmp_path) == []


@pytest.fixture(scope="module")
def planted_table(tmp_path_factory):
    path = tmp_path_factory.mktemp("planted") / "planted.txt"
    write_table(path, gene_ids(40), planted_values(40, 150, seed=11))
    return path


def scan_passes(task_stream):
    """How many times the first range was scanned for the significance test:
    scan tasks are keyed tolbrane-scan-TOKEN-INDEX-SERIAL."""
    keys = {str(task["key"]) for task in task_stream}
    return sum(1 for key in keys if key.startswith("tolbrane-scan-") and range_index(key) == 0)


def scan_ranges(task_stream):
    return len({range_index(str(task["key"])) for task in task_stream
                if str(task["key"]).startswith("tolbrane-scan-")})


# (fdr, threshold, dpi) as in the tool: a threshold given must hold as well.
FDR_CASES = {"fdr alone": (0.05, None, None), "fdr, threshold and dpi": (0.2, 0.2, 0.1)}


@pytest.mark.parametrize("fdr, threshold, dpi", FDR_CASES.values(), ids=FDR_CASES.keys())
def test_fdr_files_and_links_are_the_tools(client, planted_table, tmp_path, fdr, threshold, dpi):
    tool = run_tool_tested(planted_table, tmp_path, fdr, threshold, dpi)
    made = [tmp_path / "dask.mi", tmp_path / "dask.flt", tmp_path / "dask.edges"]
    with distributed.get_task_stream(client) as stream:
        on_dask.write_results(planted_table, made[0], made[1], threshold, client=client, fdr=fdr, dpi=dpi,
                              edges=made[2], task_seconds=0.01)
    assert scan_ranges(stream.data) > 2
    for ours, theirs in zip(made, tool):
        assert ours.read_bytes() == theirs.read_bytes(), ours.name

    table = tolbrane.read_table(planted_table)
    links = on_dask.mi_links(table.values, threshold, client=client, fdr=fdr, dpi=dpi, task_seconds=0.01)
    assert_links_match_edges(links, table.ids, edge_rows(tool[2]))
    local = tolbrane.mi_links(table.values, threshold, fdr=fdr, dpi=dpi)
    assert {name: array.tolist() for name, array in links.items()} == \
        {name: array.tolist() for name, array in local.items()}


def test_a_level_too_low_has_the_workers_scan_again(client, tmp_path):
    path = tmp_path / "shared.txt"
    write_table(path, gene_ids(40), shared_signal_values(40, 150, seed=5))
    tool = run_tool_tested(path, tmp_path, 0.05)
    made = [tmp_path / "dask.mi", tmp_path / "dask.flt", tmp_path / "dask.edges"]
    with distributed.get_task_stream(client) as stream:
        on_dask.write_results(path, made[0], made[1], client=client, fdr=0.05, edges=made[2], task_seconds=0.01)
    assert scan_passes(stream.data) == 2 and scan_ranges(stream.data) > 2
    for ours, theirs in zip(made, tool):
        assert ours.read_bytes() == theirs.read_bytes(), ours.name
    assert len(edge_rows(made[2])) > 300


def test_an_edge_table_without_fdr_is_the_tools(client, planted_table, tmp_path):
    tool = run_tool_tested(planted_table, tmp_path, threshold=0.3)
    made = [tmp_path / "dask.mi", tmp_path / "dask.flt", tmp_path / "dask.edges"]
    on_dask.write_results(planted_table, made[0], made[1], 0.3, client=client, edges=made[2])
    for ours, theirs in zip(made, tool):
        assert ours.read_bytes() == theirs.read_bytes(), ours.name


def test_the_command_line_takes_fdr_and_an_edge_table(client, planted_table, tmp_path):
    tool = run_tool_tested(planted_table, tmp_path, 0.05)
    made = [tmp_path / "cmd.mi", tmp_path / "cmd.flt", tmp_path / "cmd.edges"]
    finished = subprocess.run(command("-i", str(planted_table), "-q", "0.05", "-o", str(made[0]), "-f",
                                      str(made[1]), "-e", str(made[2]), "--scheduler", client.scheduler.address),
                              capture_output=True)
    assert (finished.returncode, finished.stdout, finished.stderr) == (0, b"", b"")
    for ours, theirs in zip(made, tool):
        assert ours.read_bytes() == theirs.read_bytes(), ours.name

    # As the tool does, a rate that is none is noted and the threshold lists the pairs.
    expected = run_tool(planted_table)
    finished = subprocess.run(command("-i", str(planted_table), "--fdr", "2", "--scheduler",
                                      client.scheduler.address), capture_output=True, text=True)
    assert finished.returncode == 0
    assert finished.stderr == ("tolbrane: -q value '2' is no false discovery rate (0 < Q < 1); pairs are listed "
                               "by the threshold\n")
    assert (planted_table.parent / "planted.txt.mi").read_bytes() == expected[0]


def test_anndata_with_fdr_on_the_cluster_gives_the_links_of_one_machine(client, planted_table):
    anndata = pytest.importorskip("anndata")
    values = tolbrane.read_table(planted_table).values
    adata = anndata.AnnData(values.T.copy())
    local = tolbrane.anndata_links(adata, fdr=0.05)
    on_cluster = tolbrane.anndata_links(adata, fdr=0.05, client=client)
    assert local.equals(on_cluster)
    assert list(local.columns) == ["first", "second", "score", "edge_score", "reverse_score", "mi_bits",
                                   "expected_mi", "p", "q"]
    assert len(local) > 0 and (local["q"] <= 0.05).all()


@pytest.mark.parametrize("fdr", [0, 1, -0.5, float("nan")])
def test_bad_rates_raise_before_any_cluster_is_asked(planted_table, tmp_path, fdr):
    with pytest.raises(ValueError, match="fdr"):
        on_dask.mi_links(planted_table, client="tcp://127.0.0.1:1", fdr=fdr)
    with pytest.raises(ValueError, match="fdr"):
        on_dask.write_results(planted_table, tmp_path / "a.mi", tmp_path / "a.flt", client="tcp://127.0.0.1:1",
                              fdr=fdr)
