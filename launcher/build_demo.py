"""Writes the demo station directory that the launcher opens by default.

    /usr/bin/python3 launcher/build_demo.py build/demo_station

The station holds everything its configuration names, with relative paths
(the launcher makes the station directory the working directory):

    ats_config.xlsx       sheet "main" (four cells in two columns) and cell1..cell4
    scripts/*.py          one test script per cell (copied from launcher/demo_scripts)
    limits/rf_limits.xlsx the limits workbook of cell 2
    app_config/*.json     the application-parameter directory
    manual_operation_dialog.py  the station's manual-operation dialog
                          (copied from launcher/demo_tools)
"""
import json
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "siblings"))

from oxu_testparameters import write_sheet  # noqa: E402

MAIN = [
    ("cell_count", 4),
    ("column_count", 2),
    ("show_toolbar", True),
    ("show_statistics_panel", True),
    ("startup_in_debug_mode", False),
    ("run_ticker", False),
    ("ticker_interval", 100),
    ("mop_block_ticker", True),
]

# Cell 2 shows its own columns: what it measured against the limits workbook.
RF_COLUMNS = [("Test Item", 220, "name"), ("Measured", 120, "value"), ("Low", 100, "lower"),
              ("High", 100, "upper"), ("Unit", 70), ("Verdict", 90, "result")]

# The other cells show the default columns, narrower: with two cells side by
# side on a 1920-pixel screen every column shows, the verdict included.
ITEM_COLUMNS = [("Name", 260), ("Value", 150), ("Lower", 120), ("Upper", 120), ("Unit", 80),
                ("Result", 90)]

CELLS = {
    1: [("script", "scripts/power_supply_test.py"), ("runner_class_name", "CellRunner"),
        ("none_unit", ""), ("stop_if_ng", True), ("column_info", ITEM_COLUMNS)],
    2: [("script", "scripts/rf_test.py"), ("runner_class_name", "CellRunner"),
        ("assertion_config_file", "limits/rf_limits.xlsx"), ("column_info", RF_COLUMNS),
        ("stop_if_ng", False)],
    3: [("script", "scripts/firmware_check.py"), ("runner_class_name", "CellRunner"),
        ("show_debug_shell", False), ("expected_firmware", "2.4.1"), ("column_info", ITEM_COLUMNS)],
    4: [("script", "scripts/functional_test.py"), ("runner_class_name", "CellRunner"),
        ("none_unit", "N/A"), ("column_info", ITEM_COLUMNS)],
}

# Rows of the limits workbook: they replace the limits that rf_test.py passes.
RF_LIMITS = [
    {"name": "TX power", "value": 20.0, "low": 18.5, "up": 21.5, "unit": "dBm", "type": "float"},
    {"name": "RX sensitivity", "value": -92.0, "low": -120.0, "up": -90.0, "unit": "dBm",
     "type": "float"},
    {"name": "Frequency error", "value": 0.0, "low": -10.0, "up": 10.0, "unit": "kHz",
     "type": "float"},
]

APP_CONFIG = {
    "station": {"line": "Demo line 1", "operator_shift": "A",
                "scanner": {"port": "/dev/ttyUSB0", "baud": 9600}},
    "power_supply": {"nominal_voltage": 12.0, "tolerance_percent": 5.0, "retries": 2},
}


def build(station):
    os.makedirs(station, exist_ok=True)
    config = os.path.join(station, "ats_config.xlsx")
    write_sheet(config, "main", MAIN)
    for number, rows in CELLS.items():
        write_sheet(config, "cell%d" % number, rows, append=True)

    limits = os.path.join(station, "limits")
    os.makedirs(limits, exist_ok=True)
    write_sheet(os.path.join(limits, "rf_limits.xlsx"), "limits", RF_LIMITS)

    scripts = os.path.join(station, "scripts")
    os.makedirs(scripts, exist_ok=True)
    source = os.path.join(HERE, "demo_scripts")
    for name in sorted(os.listdir(source)):
        if name.endswith(".py"):
            shutil.copyfile(os.path.join(source, name), os.path.join(scripts, name))

    tools = os.path.join(HERE, "demo_tools")
    for name in sorted(os.listdir(tools)):
        if name.endswith(".py"):
            shutil.copyfile(os.path.join(tools, name), os.path.join(station, name))

    app_config = os.path.join(station, "app_config")
    os.makedirs(app_config, exist_ok=True)
    for group, data in APP_CONFIG.items():
        with open(os.path.join(app_config, group + ".json"), "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False, indent=2)
            f.write("\n")
    return station


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: build_demo.py STATION_DIR")
    build(sys.argv[1])
