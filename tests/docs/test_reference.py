"""The reference pages in docs/ against the code: every member of the script
base class, every configuration key the station reads and every column
attribute they name exist on both sides, and the README links the pages."""
import os
import re

import pytest

import oxu_ats
import oxu_testparameters
from oxu_testparameters import HEADERS, write_sheet
from wxpump import destroy_station, pump

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DOCS = os.path.join(ROOT, "docs")
SCRIPT = os.path.join(ROOT, "tests", "fixtures", "frame", "fr_reference.py")
PAGES = ["configuration-workbook.md", "limits-workbook.md", "script-interface.md",
         "demo-station.md", "scripts-and-the-window.md"]


def page(name):
    with open(os.path.join(DOCS, name), encoding="utf-8") as f:
        return f.read()


def documented_names(text):
    """Names written as code at the start of a table row: `name` or `name(...)`."""
    return set(re.findall(r"^\| `([A-Za-z_][A-Za-z0-9_]*)[`(]", text, re.M))


def test_every_script_member_is_in_the_reference():
    members = {n for n in vars(oxu_ats.CellRunnerBase)
               if not (n.startswith("__") and n != "__init__") and not n.startswith("_abc")}
    documented = documented_names(page("script-interface.md"))
    assert members - documented == set(), "members missing from the reference"
    assert documented - members == set(), "the reference names members that do not exist"


@pytest.fixture
def keys_read(monkeypatch):
    """Every key read from a configuration workbook's sheets."""
    read = set()
    for cls in (oxu_testparameters.SheetParameters, oxu_testparameters.BookParameters):
        original = cls.get

        def get(self, key, *args, _original=original, **kwargs):
            read.add(key)
            return _original(self, key, *args, **kwargs)

        monkeypatch.setattr(cls, "get", get)
    return read


def test_every_key_the_station_reads_is_in_the_reference(wxapp, tmp_path, monkeypatch, keys_read):
    monkeypatch.chdir(tmp_path)
    write_sheet("limits.xlsx", "limits", [{"name": "v", "low": 0, "up": 2, "type": "float"}])
    write_sheet("ats_config.xlsx", "main", [("cell_count", 2)])
    for n in (1, 2):
        write_sheet("ats_config.xlsx", "cell%d" % n,
                    [("script", SCRIPT), ("assertion_config_file", "limits.xlsx")], append=True)
    frame = oxu_ats.ATSFrame()
    try:
        cell = frame._cells[0]
        for _ in range(2):  # the second run reads the reload setting
            frame.start_cell(1, "SN")
            assert pump(lambda: cell.is_ready() and cell.has_done() and cell._test_thread is None,
                        timeout=10)
        assert [a.name for a in cell.uut.assertions] == ["v", "n"]
    finally:
        destroy_station(frame)
    assert {"cell_count", "script", "stop_if_ng", "none_unit", "reload_cell_runner"} <= keys_read
    documented = documented_names(page("configuration-workbook.md"))
    assert keys_read - documented == set(), "keys missing from the reference"


def test_column_attributes_in_the_reference_exist():
    text = page("configuration-workbook.md")
    table = text[text.index("Attributes a column can show"):]
    names = documented_names(table.split("\n\n", 2)[1])
    assert {"name", "value", "lower", "upper", "unit", "result"} <= names
    a = oxu_ats.Assertion("v", 1.5, 1, 2, "V")
    for name in names:
        assert hasattr(a, name) or hasattr(a, "get_" + name), name


def test_limits_page_names_the_layout_headers():
    text = page("limits-workbook.md")
    for header in HEADERS:
        assert "| %s |" % header in text


def test_readme_links_every_page_and_links_resolve():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    for name in PAGES:
        assert "(docs/%s)" % name in readme, name
    for name in PAGES:
        for target in re.findall(r"\]\(([^)#:]+\.md)\)", page(name)):
            assert os.path.isfile(os.path.join(DOCS, target)), (name, target)


def test_keys_read_by_their_documented_type_are_those_of_the_reference():
    # A key whose Type cell is empty is read as its table in the reference
    # types it; column_info is read only with its Type given.
    documented = dict(re.findall(r"^\| `([a-z_]+)` \| (int|bool|str|list) \|", page("configuration-workbook.md"),
                                 re.M))
    typed = {**oxu_testparameters.SETTINGS["main"], **oxu_testparameters.SETTINGS["cell"]}
    assert documented.pop("column_info") == "list"
    assert typed == documented
