"""The HTML report in a real headless browser (Debian's chromium through
chromedriver): no console error, nothing fetched, every figure with its marks,
hover details, and a screenshot that is not blank; for a full run, an FDR run,
a run without links and a table of one gene, generated, and for reports the
tool itself wrote: on the bundled example, an FDR run on a table with planted
pairs (the null's score counts beside the observed ones), a table with no link
and a table of one gene."""
import base64
import json
import os
import shutil
import subprocess
from html.parser import HTMLParser

import pytest

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
except ImportError:
    pytest.skip("selenium is missing (Debian: python3-selenium): the report's browser tests not run",
                allow_module_level=True)

CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver")
if CHROMIUM is None or DRIVER is None:
    pytest.skip("chromium or chromedriver is missing (Debian: chromium, chromium-driver): "
                "the report's browser tests not run", allow_module_level=True)

SAMPLE = os.environ["REPORT_SAMPLE"]
TOOL = os.environ["TOLBRANE"]
EXAMPLE = os.environ["TOLBRANE_EXAMPLE"]
KINDS = ["full", "fdr", "no-links", "one-gene", "tool-example", "tool-fdr", "tool-no-links", "tool-one-gene"]


def noise_table(genes, samples, seed):
    """Independent values on the 0-16 scale: no pair comes near a high threshold."""
    import random
    generator = random.Random(seed)
    lines = ["ID\tName\t" + "\t".join("s%d" % k for k in range(samples))]
    for g in range(genes):
        values = ["%.2f" % generator.uniform(1, 15) for _ in range(samples)]
        lines.append("G%d\tgene %d\t" % (g, g) + "\t".join(values))
    return "\n".join(lines) + "\n"


def planted_table(genes, samples, seed):
    """Independent genes but for the first eight, which are four pairs of
    noisy copies: an FDR run lists them."""
    import random
    generator = random.Random(seed)
    lines = noise_table(genes, samples, seed).splitlines()
    for pair in range(4):
        base = [generator.uniform(1, 15) for _ in range(samples)]
        for member in range(2):
            g = 2 * pair + member
            values = ["%.2f" % (v + generator.uniform(0, 0.5)) for v in base]
            lines[1 + g] = "G%d\tgene %d\t" % (g, g) + "\t".join(values)
    return "\n".join(lines) + "\n"


def tool_page(kind, folder):
    """Runs the tool with --report on a table; returns the page and what its
    marks must be, from the library's parts run on the same table."""
    if kind == "tool-example":
        table, rule = folder / "expression.txt", "0.5"
        shutil.copyfile(EXAMPLE, table)
    elif kind == "tool-fdr":
        table, rule = folder / (kind + ".txt"), "fdr=0.05"
        table.write_text(planted_table(40, 60, 5), encoding="utf-8")
    else:
        table, rule = folder / (kind + ".txt"), "0.95"
        table.write_text(noise_table(1 if kind == "tool-one-gene" else 40, 60, 5), encoding="utf-8")
    page, expected = folder / (kind + ".html"), folder / (kind + ".json")
    listing = ["--fdr=" + rule[4:]] if rule.startswith("fdr=") else ["-s", rule]
    run = subprocess.run([TOOL, "-i", str(table)] + listing + ["-r", str(page)], cwd=folder,
                         capture_output=True, check=True)
    if kind == "tool-fdr":
        # The test's summary, one note a line.
        assert run.stderr and all(line.startswith(b"tolbrane: ") for line in run.stderr.splitlines())
    else:
        assert run.stderr == b""
    subprocess.run([SAMPLE, "table", str(table), rule, str(folder / (kind + ".library.html")), str(expected)],
                   check=True)
    return page, json.loads(expected.read_text(encoding="utf-8"))


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--disable-dev-shm-usage", "--window-size=1280,900",
                 "--user-data-dir=" + str(tmp_path_factory.mktemp("profile"))]:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    yield driver
    driver.quit()


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    folder = tmp_path_factory.mktemp("reports")
    written = {}
    for kind in KINDS:
        if kind.startswith("tool-"):
            written[kind] = tool_page(kind, folder)
            continue
        page, expected = folder / (kind + ".html"), folder / (kind + ".json")
        subprocess.run([SAMPLE, kind, str(page), str(expected)], check=True)
        written[kind] = (page, json.loads(expected.read_text(encoding="utf-8")))
    return written


def count(driver, selector):
    return driver.execute_script("return document.querySelectorAll(arguments[0]).length", selector)


def expected_marks(expected):
    """Selector -> how many elements the inputs call for."""
    return {
        "#fig-scores rect.bar": expected["bars"],
        "#fig-scores path.null": expected["null_paths"],
        "#fig-threshold path.curve": expected["threshold_curves"],
        "#fig-q": 1 if expected["q_figure"] else 0,
        "#fig-q path.curve": expected["q_curves"],
        "#fig-density g.cells rect": expected["density_cells"],
        "#hub-table tbody tr": expected["hub_rows"],
        "#fig-network line.edge": expected["network_edges"],
        "#fig-network circle.node": expected["network_nodes"],
        "#fig-network text.node-label": expected["network_labels"],
        "#fig-joint svg": expected["joint_tables"],
        "#fig-joint g.cells rect": expected["joint_cells"],
    }


VOID = {"meta", "br", "hr", "img", "input", "link"}


class StaticCount(HTMLParser):
    """Counts the page's elements as written, before any script runs, by the
    figure that holds them and the classes of the element and its ancestors."""

    def __init__(self):
        super().__init__()
        self.stack, self.found, self.references = [], [], []

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        self.references += [name for name in ("src", "href", "srcset", "action") if name in attributes]
        outer_figure, outer_classes = self.stack[-1] if self.stack else (None, set())
        figure = attributes.get("id") if tag == "figure" else outer_figure
        classes = outer_classes | set((attributes.get("class") or "").split())
        self.found.append((figure, tag, classes))
        if tag not in VOID:
            self.stack.append((figure, classes))

    def handle_endtag(self, tag):
        if tag not in VOID and self.stack:
            self.stack.pop()

    def marks(self, figure, tag, kind):
        return sum(1 for f, t, c in self.found if f == figure and t == tag and kind in c)


@pytest.mark.parametrize("kind", KINDS)
def test_page_as_written_holds_every_mark_and_references_nothing(pages, kind):
    page, expected = pages[kind]
    html = page.read_text(encoding="utf-8")
    parser = StaticCount()
    parser.feed(html)
    assert parser.references == []
    assert "url(" not in html and "@import" not in html
    assert parser.marks("fig-scores", "rect", "bar") == expected["bars"]
    assert parser.marks("fig-density", "rect", "cells") == expected["density_cells"]
    assert parser.marks("fig-network", "line", "edge") == expected["network_edges"]
    assert parser.marks("fig-network", "circle", "node") == expected["network_nodes"]
    assert parser.marks("fig-joint", "rect", "cells") == expected["joint_cells"]
    assert len(page.read_bytes()) < 2_000_000


def screenshot_colours(driver, png):
    """How many distinct colours the screenshot has, and the share of the commonest."""
    return driver.execute_async_script("""
        var done = arguments[arguments.length - 1];
        var image = new Image();
        image.onload = function () {
          var canvas = document.createElement('canvas');
          canvas.width = image.width; canvas.height = image.height;
          var context = canvas.getContext('2d');
          context.drawImage(image, 0, 0);
          var data = context.getImageData(0, 0, image.width, image.height).data, counts = {}, top = 0;
          for (var i = 0; i < data.length; i += 4) {
            var key = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
            counts[key] = (counts[key] || 0) + 1;
            if (counts[key] > top) top = counts[key];
          }
          done([Object.keys(counts).length, top / (data.length / 4), image.width]);
        };
        image.src = 'data:image/png;base64,' + arguments[0];
    """, base64.b64encode(png).decode("ascii"))


@pytest.mark.parametrize("kind", KINDS)
def test_page_in_the_browser(browser, pages, kind, tmp_path):
    page, expected = pages[kind]
    browser.get("about:blank")
    browser.get_log("browser")
    browser.get_log("performance")
    browser.get(page.as_uri())
    browser.execute_script("return document.readyState")

    errors = [entry for entry in browser.get_log("browser") if entry["level"] in ("SEVERE", "WARNING")]
    assert errors == []
    assert browser.execute_script("return performance.getEntriesByType('resource').length") == 0
    requested = [json.loads(entry["message"])["message"]["params"] for entry in browser.get_log("performance")
                 if json.loads(entry["message"])["message"]["method"] == "Network.requestWillBeSent"]
    # The page requests itself and nothing else; nothing at all (the
    # browser's own pages included) goes out to a network.
    assert {request["request"]["url"] for request in requested
            if request.get("documentURL") == page.as_uri()} == {page.as_uri()}
    assert not [request["request"]["url"] for request in requested
                if not request["request"]["url"].startswith(("file:", "chrome:", "data:", "about:"))]

    for selector, wanted in expected_marks(expected).items():
        assert count(browser, selector) == wanted, selector
    degree_points = count(browser, "#fig-degrees circle.point")
    if expected["distinct_degrees"] == 0:
        assert degree_points == 0
    else:
        assert 1 <= degree_points <= expected["distinct_degrees"]
    if expected["null_paths"]:
        legend = browser.execute_script(
            "return Array.from(document.querySelectorAll('#fig-scores g.legend text')).map(t => t.textContent)")
        assert "expected under the null (shuffled genes)" in legend
        assert count(browser, "#fig-scores path.null[d]") == 1
    if kind == "tool-fdr":
        assert expected["null_paths"] == 1 and expected["q_figure"] and expected["network_edges"] >= 4
    for figure in ("fig-scores", "fig-threshold", "fig-degrees", "fig-density"):
        assert count(browser, "#%s text.axis-title" % figure) == 2, figure
    if expected["network_edges"] == 0:
        assert count(browser, "#fig-network text.no-data") == 1
    if expected["hub_name"]:
        name = browser.find_element(By.CSS_SELECTOR, "#hub-table tbody tr td:nth-child(3)").text
        assert name == expected["hub_name"]

    # The script moved every title into a tooltip that hovering shows.
    assert count(browser, "svg.chart title") == 0
    if expected["bars"] > 0:
        bar = browser.find_element(By.CSS_SELECTOR, "#fig-scores rect.bar")
        browser.execute_script("arguments[0].scrollIntoView({block: 'center'})", bar)
        ActionChains(browser).move_to_element(bar).perform()
        tip = browser.find_element(By.ID, "tip")
        assert tip.is_displayed() and tip.text.startswith("score ")

    browser.execute_script("window.scrollTo(0, 0)")
    png = browser.get_screenshot_as_png()
    (tmp_path / (kind + ".png")).write_bytes(png)
    colours, commonest, width = screenshot_colours(browser, png)
    assert width == 1280
    assert colours > 16 and commonest < 0.97
