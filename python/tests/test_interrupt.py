"""Ctrl-C during scoring raises KeyboardInterrupt and leaves the module usable."""

import textwrap

from conftest import interrupted_child

CHILD = textwrap.dedent("""
    import numpy as np
    import tolbrane

    values = np.random.default_rng(7).uniform(0, 17, size=(600, 64)).astype(np.float32)
    try:
        print("scoring", flush=True)
        while True:
            tolbrane.mi_matrix(values, threads=2)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    three_genes = np.array([[1, 1, 2, 2], [1, 2, 3, 4], [5, 5, 5, 9]], dtype=np.float32)
    print(tolbrane.mi_matrix(three_genes).tolist(), flush=True)
""")


def test_sigint_during_scoring_raises_keyboard_interrupt():
    assert interrupted_child(CHILD) == ["interrupted", "[[100, 100, 31], [100, 100, 41], [0, 0, 1]]"]


# A matrix of 30,000 genes is 900 MB of fresh pages, which take a good part
# of a second or more to clear before the scoring's first look for Ctrl-C.
SETTING_UP = textwrap.dedent("""
    import numpy as np
    import tolbrane

    values = np.random.default_rng(3).uniform(0, 17, size=(30000, 4)).astype(np.float32)
    try:
        print("scoring", flush=True)
        tolbrane.mi_matrix(values, threads=2)
        print("finished", flush=True)
    except KeyboardInterrupt:
        print("interrupted", flush=True)
    with open("/proc/self/status") as status:
        print(next(int(line.split()[1]) for line in status if line.startswith("VmHWM:")) >> 10, flush=True)
""")


def test_sigint_while_the_matrix_is_set_up_stops_before_it_is_all_cleared():
    outcome, peak_mb = interrupted_child(SETTING_UP)
    assert outcome == "interrupted"
    # The interrupt was acted on between blocks of the matrix, not after
    # clearing its 858 MiB.
    assert int(peak_mb) < 429
