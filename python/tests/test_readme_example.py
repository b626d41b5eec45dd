"""The README's Python example runs as written and prints what it shows."""

import re
import subprocess
import sys

from conftest import REPOSITORY


def test_readme_example_prints_what_the_readme_shows():
    readme = (REPOSITORY / "README.md").read_text()
    section = readme.split("## From Python", 1)[1].split("\n## ", 1)[0]
    code, shown = re.findall(r"```[a-z]*\n(.*?)```", section, flags=re.S)[:2]
    assert "tolbrane.mi_matrix" in code
    printed = subprocess.run([sys.executable, "-c", code], cwd=REPOSITORY, capture_output=True, text=True,
                             check=True).stdout
    assert printed == shown
