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
