"""Times tolbrane.mi_matrix from Python on one table.

    python3 bench/python_bench.py TABLE THREADS

Reads TABLE with tolbrane.read_table (not timed), then prints one line: the
seconds that one mi_matrix(values, threads=THREADS) call took, conversion of
the array and allocation of the matrix included.

The module is taken from PYTHONPATH, or else from build/python of this source
tree. When this interpreter has no NumPy (a pyenv python3 first on PATH, say),
the script runs itself again under /usr/bin/python3, which has Debian's.
"""

import os
import pathlib
import sys
import time

DEBIAN_PYTHON = "/usr/bin/python3"

try:
    import numpy  # noqa: F401  (the module needs it)
except ImportError:
    if os.path.exists(DEBIAN_PYTHON) and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON):
        os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON] + sys.argv)
    raise

try:
    import tolbrane
except ImportError:
    sys.path.append(str(pathlib.Path(__file__).resolve().parents[1] / "build" / "python"))
    import tolbrane


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: python3 bench/python_bench.py TABLE THREADS")
    values = tolbrane.read_table(sys.argv[1]).values
    threads = int(sys.argv[2])
    start = time.perf_counter()
    tolbrane.mi_matrix(values, threads=threads)
    print(f"{time.perf_counter() - start:.4f}")


if __name__ == "__main__":
    main()
