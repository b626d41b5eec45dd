"""Times the distributed route against the tool, side by side.

    python3 bench/dask_bench.py scaling TABLE [--repeats N] [--threshold T] [--workers 1 2] [--build DIR]
    python3 bench/dask_bench.py per-pair [--genes G] [--cells C ...] [--build DIR]

scaling: per repetition, one after the other: the tool on 2 threads, then
python3 -m tolbrane.distributed on a local cluster of each number of workers
(default 1 and 2), each a whole run from start to exit (cluster start,
load, binning, scoring, both files, cluster close). The distributed runs also
report how long their scoring took (sending the binned table to the workers,
the tasks, the links merged and written) and the CPU seconds their worker
processes used, from start to the end of the scoring. Every run's files are checked
against the tool's. Prints each run, then the medians and their ratios, the
binned table's size and the workers' peak memory.

per-pair: writes single-cell tables (make_table --single-cell GENES CELLS,
93 percent zeros) of growing cell counts and prints, for each, the binned
table's size, the size of the engine's form of it (BinnedTable.links_bytes on
one thread), and the scoring's microseconds per pair on one thread and on a
local cluster's one worker (sending the table included): what estimates of
larger runs start from.

The module is taken from PYTHONPATH, or else from build/python of this
source tree; the tool and make_table from the build folder (--build, default
build). Runs under /usr/bin/python3 when this interpreter lacks Dask.
"""

import argparse
import filecmp
import json
import os
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

DEBIAN_PYTHON = "/usr/bin/python3"
ROOT = pathlib.Path(__file__).resolve().parents[1]

try:
    import distributed  # noqa: F401  (the route needs it)
except ImportError:
    if os.path.exists(DEBIAN_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    raise

try:
    import tolbrane
except ImportError:
    sys.path.append(str(ROOT / "build" / "python"))
    import tolbrane

# A distributed run, instrumented: the seconds of its scoring, and the peak
# memory of its workers and of itself, go to the file named by argv[1]; the
# rest of argv is the command line's.
INSTRUMENTED_RUN = """
import json, sys, time
import tolbrane.distributed as route

report = {"scoring": 0.0}
send, score = route.send_table, route.score_on_cluster

def peak_kb():
    with open("/proc/self/status") as status:
        return int(next(line for line in status if line.startswith("VmHWM:")).split()[1])

def cpu_seconds():
    import os
    times = os.times()
    return times.user + times.system

def timed(step):
    def run(client, *args):
        started = time.perf_counter()
        result = step(client, *args)
        report["scoring"] += time.perf_counter() - started
        report["workers_peak_kb"] = sorted(client.run(peak_kb).values())
        report["workers_cpu"] = sum(client.run(cpu_seconds).values())
        return result
    return run

route.send_table, route.score_on_cluster = timed(send), timed(score)
status = route.main(sys.argv[2:])
report["client_peak_kb"] = peak_kb()
with open(sys.argv[1], "w") as out:
    json.dump(report, out)
sys.exit(status)
"""


def python_environment():
    """The environment of a child that imports the same tolbrane."""
    package_folder = str(pathlib.Path(tolbrane.__file__).resolve().parents[1])
    return dict(os.environ, PYTHONPATH=os.pathsep.join(filter(None, [package_folder, os.environ.get("PYTHONPATH")])))


def output_names(folder, name):
    return folder / f"{name}.mi", folder / f"{name}.flt"


def run_tool(build, table, threshold, folder):
    pairs, filtered = output_names(folder, "tool")
    started = time.perf_counter()
    subprocess.run([str(build / "tolbrane"), "-i", str(table), "-s", str(threshold), "-t", "2", "-o", str(pairs),
                    "-f", str(filtered)], stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started


def run_distributed(table, threshold, workers, folder):
    pairs, filtered = output_names(folder, f"dask{workers}")
    report_path = folder / "report.json"
    started = time.perf_counter()
    subprocess.run([DEBIAN_PYTHON, "-c", INSTRUMENTED_RUN, str(report_path), "-i", str(table), "-s",
                    str(threshold), "-o", str(pairs), "-f", str(filtered), "--workers", str(workers)],
                   env=python_environment(), check=True)
    elapsed = time.perf_counter() - started
    report = json.loads(report_path.read_text())
    tool_pairs, tool_filtered = output_names(folder, "tool")
    if not (filecmp.cmp(pairs, tool_pairs, shallow=False) and filecmp.cmp(filtered, tool_filtered, shallow=False)):
        sys.exit(f"the files of {workers} workers differ from the tool's")
    return elapsed, report


def scaling(args):
    build = pathlib.Path(args.build).resolve()
    table = pathlib.Path(args.table).resolve()
    runs = {"tool": [], **{w: [] for w in args.workers}}
    scoring = {w: [] for w in args.workers}
    cpu = {w: [] for w in args.workers}
    peaks = {}
    with tempfile.TemporaryDirectory(prefix="dask_bench.") as scratch:
        folder = pathlib.Path(scratch)
        for repeat in range(args.repeats):
            runs["tool"].append(run_tool(build, table, args.threshold, folder))
            line = [f"run {repeat + 1}: tool 2 threads {runs['tool'][-1]:.1f} s"]
            for workers in args.workers:
                elapsed, report = run_distributed(table, args.threshold, workers, folder)
                runs[workers].append(elapsed)
                scoring[workers].append(report["scoring"])
                cpu[workers].append(report["workers_cpu"])
                peaks[workers] = (report["workers_peak_kb"], report["client_peak_kb"])
                line.append(f"{workers} worker(s) {elapsed:.1f} s (scoring {report['scoring']:.1f} s, "
                            f"workers' CPU {report['workers_cpu']:.1f} s)")
            print("; ".join(line), flush=True)

    from tolbrane import _tolbrane
    binned = _tolbrane._ResultTable.read(table).binned()
    pairs = binned.pair_count()
    print(f"\n{table.name}: {binned.genes} genes x {binned.samples} samples, {pairs} pairs, binned table "
          f"{len(binned.to_bytes()) / 2**20:.1f} MiB; medians of {args.repeats} (seconds)")
    print(f"{'':22s}{'whole run':>12s}{'scoring':>12s}{'workers CPU':>13s}{'CPU us/pair':>13s}")
    tool = statistics.median(runs["tool"])
    print(f"{'tool, 2 threads':22s}{tool:12.1f}")
    for workers in args.workers:
        whole, score = statistics.median(runs[workers]), statistics.median(scoring[workers])
        used = statistics.median(cpu[workers])
        print(f"{f'dask, {workers} worker(s)':22s}{whole:12.1f}{score:12.1f}{used:13.1f}{used / pairs * 1e6:13.2f}")
    if len(args.workers) >= 2:
        low, high = args.workers[0], args.workers[-1]
        print(f"scoring {low} / {high} workers: "
              f"{statistics.median(scoring[low]) / statistics.median(scoring[high]):.2f}x")
    for workers in args.workers:
        print(f"dask {workers} worker(s) / tool 2 threads, whole run: {statistics.median(runs[workers]) / tool:.2f}")
    for workers, (worker_peaks, client_peak) in peaks.items():
        shown = ", ".join(f"{kb / 1024:.0f}" for kb in worker_peaks)
        print(f"peak memory, {workers} worker(s): workers {shown} MiB, client {client_peak / 1024:.0f} MiB")


def per_pair(args):
    import distributed as dask_distributed
    from tolbrane import distributed as route

    build = pathlib.Path(args.build).resolve()
    print(f"{'cells':>9s}{'binned MiB':>12s}{'engine MiB':>12s}{'us/pair 1 thread':>18s}{'us/pair worker':>16s}")
    with tempfile.TemporaryDirectory(prefix="dask_bench.") as scratch, \
            dask_distributed.LocalCluster(n_workers=1, threads_per_worker=1, dashboard_address=":0") as cluster, \
            dask_distributed.Client(cluster) as client:
        for cells in args.cells:
            folder = pathlib.Path(scratch) / f"sc{cells}"
            subprocess.run([str(build / "bench" / "make_table"), "--single-cell", str(args.genes), str(cells), "11",
                            "--mtx", str(folder)], check=True)
            binned = tolbrane.BinnedTable(tolbrane.read_table(folder).values)
            size = len(binned.to_bytes())
            pairs = binned.pair_count()
            started = time.perf_counter()
            binned.links(threshold=0.95, threads=1)
            here = (time.perf_counter() - started) / pairs * 1e6
            started = time.perf_counter()
            route.mi_links(binned, 0.95, client=client)
            there = (time.perf_counter() - started) / pairs * 1e6
            engine = binned.links_bytes(threads=1)
            print(f"{cells:9d}{size / 2**20:12.1f}{engine / 2**20:12.1f}{here:18.3f}{there:16.3f}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    scaling_command = commands.add_parser("scaling")
    scaling_command.add_argument("table")
    scaling_command.add_argument("--repeats", type=int, default=3)
    scaling_command.add_argument("--threshold", type=float, default=0.95)
    scaling_command.add_argument("--workers", type=int, nargs="+", default=[1, 2])
    per_pair_command = commands.add_parser("per-pair")
    per_pair_command.add_argument("--genes", type=int, default=1000)
    per_pair_command.add_argument("--cells", type=int, nargs="+", default=[10000, 30000, 100000])
    for command in (scaling_command, per_pair_command):
        command.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    scaling(args) if args.command == "scaling" else per_pair(args)


if __name__ == "__main__":
    main()
