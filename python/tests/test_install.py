"""cmake --install puts the module where python3 finds it."""

import os
import subprocess
import sys

from conftest import built

USE = "import tolbrane; print(tolbrane.__file__); print(tolbrane.mi_matrix([[1, 1, 2, 2], [1, 2, 3, 4]]).tolist())"


def test_installed_module_imports_from_the_prefix(tmp_path):
    folder = built("TOLBRANE_PYTHON_INSTALL_DIR")
    subprocess.run([built("CMAKE_COMMAND"), "--install", built("TOLBRANE_BUILD_DIR"), "--prefix", str(tmp_path),
                    "--component", "python"], stdout=subprocess.DEVNULL, check=True)

    environment = dict(os.environ, PYTHONPATH=str(tmp_path / folder))
    used = subprocess.run([sys.executable, "-c", USE], env=environment, cwd=tmp_path, capture_output=True,
                          text=True, check=True)
    location, matrix = used.stdout.splitlines()
    assert location.startswith(str(tmp_path / folder) + os.sep)
    assert matrix == "[[100, 100], [100, 1]]"


def test_install_folder_is_searched_under_the_standard_prefixes():
    # Debian's interpreter searches /usr/local and /usr; any other searches
    # its own prefix.
    folder = built("TOLBRANE_PYTHON_INSTALL_DIR")
    prefixes = ["/usr/local", "/usr"] if folder.endswith("dist-packages") else [sys.prefix]
    for prefix in prefixes:
        assert os.path.join(prefix, folder) in sys.path
