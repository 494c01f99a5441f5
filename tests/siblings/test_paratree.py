"""The application-parameter directory."""
import json

import pytest

from oxu_paratree import ParameterDirectory, ParameterGroup


@pytest.fixture
def app_config(tmp_path):
    d = tmp_path / "app_config"
    d.mkdir()
    (d / "station.json").write_text(json.dumps(
        {"line": "L3", "scanner": {"port": "/dev/ttyUSB0", "baud": 9600}, "enabled": True}))
    (d / "limits.json").write_text(json.dumps({"vmax": 3.5, "channels": [1, 2]}))
    (d / "README.txt").write_text("not a group")
    return d


def test_load_reads_every_group_by_name(app_config):
    cfg = ParameterDirectory.load(str(app_config))
    assert sorted(cfg) == ["limits", "station"]
    assert cfg.station.line == "L3"
    assert cfg["station"]["scanner"]["baud"] == 9600
    assert isinstance(cfg.station.scanner, ParameterGroup)
    assert cfg.get("station.scanner.port") == "/dev/ttyUSB0"
    assert cfg.get("station.scanner.parity", "N") == "N"
    assert cfg.limits.channels == [1, 2]
    assert cfg.to_dict()["station"]["enabled"] is True
    with pytest.raises(AttributeError, match="vmin"):
        cfg.limits.vmin
    with pytest.raises(AttributeError):
        cfg.station.line = "L4"


@pytest.mark.parametrize("make, error", [
    (lambda d: d / "absent", FileNotFoundError),
    (lambda d: (d / "file").write_text("x") and d / "file", NotADirectoryError),
    (lambda d: (d / "g").mkdir() or (d / "g" / "a.json").write_text("{bad") and d / "g", ValueError),
    (lambda d: (d / "h").mkdir() or (d / "h" / "a.json").write_text("[1]") and d / "h", ValueError),
])
def test_load_errors(tmp_path, make, error):
    with pytest.raises(error):
        ParameterDirectory.load(str(make(tmp_path)))


def test_write_group_replaces_the_file(app_config):
    ParameterDirectory.write_group(str(app_config), "limits", {"vmax": 4.0})
    assert ParameterDirectory.load(str(app_config)).limits.vmax == 4.0
    assert not list(app_config.glob("*.tmp"))
    with pytest.raises(ValueError):
        ParameterDirectory.write_group(str(app_config), "../escape", {})
