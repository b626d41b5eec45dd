"""Writes the sample report and a screenshot of the whole page, 1280 pixels
wide, in headless chromium:

    python3 tests/exports/report_screenshot.py build/tests/report_sample OUT.png [example|full|fdr|no-links|one-gene]

or a screenshot of a page already written, such as the tool's report on the
bundled example (docs/report-example.png):

    build/tolbrane -i examples/expression.txt -s 0.5 -r example.html
    python3 tests/exports/report_screenshot.py --page example.html OUT.png

then, to keep it small: pngquant --quality=60-85 --speed 1 --output docs/report-example.png OUT.png
"""
import base64
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def main(sample, output, kind="example"):
    with tempfile.TemporaryDirectory() as folder:
        if sample == "--page":
            page = Path(output).resolve()
            output = kind
        else:
            page = Path(folder) / "report.html"
            subprocess.run([sample, kind, str(page), str(Path(folder) / "expected.json")], check=True)
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or shutil.which("chromium-browser")
        for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=1280,900", "--hide-scrollbars",
                     "--user-data-dir=" + str(Path(folder) / "profile")]:
            options.add_argument(flag)
        driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        try:
            driver.get(page.as_uri())
            height = driver.execute_script("return document.documentElement.scrollHeight")
            shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
                "format": "png", "captureBeyondViewport": True,
                "clip": {"x": 0, "y": 0, "width": 1280, "height": height, "scale": 1}})
        finally:
            driver.quit()
    Path(output).write_bytes(base64.b64decode(shot["data"]))


if __name__ == "__main__":
    main(*sys.argv[1:])
