"""A key of a configuration sheet that is not the station's but one or two
edits from a station key the same sheet lacks stops the start-up, naming the
workbook, sheet, row, the key and the key meant; a script's own keys, also
one a letter from a station key the sheet holds as well, keep working."""
import pytest

import oxu_ats
from oxu_testparameters import ParameterError


@pytest.mark.parametrize("sheet, key, meant", [
    ("cell1", "assertion_config_flie", "assertion_config_file"),  # two letters swapped
    ("main", "cell_cuont", "cell_count"),
    ("cell1", "stop_if_nG", "stop_if_ng"),  # letter case counts
    ("cell1", "none_unti", "none_unit"),
    ("cell1", "reload_cell_runer", "reload_cell_runner"),  # a letter dropped
    ("cell1", "show_debugg_shell", "show_debug_shell"),  # a letter added
    ("cell1", "column_inof", "column_info"),
    ("main", "Ticker_Interval", "ticker_interval"),  # two edits
    ("main", "run_tikcer", "run_ticker"),
])
def test_a_misspelt_station_key_stops_the_start_up(station, sheet, key, meant):
    main = [r for r in [("cell_count", 2), ("column_count", 2)] if r[0] != meant]
    cell = [("script", "s.py"), ("runner_class_name", "CellRunner")]
    rows = main if sheet == "main" else cell
    rows.append((key, 1))
    row = len(rows) + 1  # below the header row
    station.workbook(main=main, cells={1: cell})
    with pytest.raises(ParameterError) as info:
        oxu_ats.ATSFrame()
    assert str(info.value) == ("Workbook 'ats_config.xlsx', sheet %r, row %d: the key %r is not a key of the "
                               "station; did you mean %r?" % (sheet, row, key, meant))


def test_a_script_keeps_its_own_keys(station):
    cell_rows = [("script", "s.py"), ("scripts", "a.py;b.py"), ("voltage", 12.0), ("Stop_if_ng_count", 3),
                 ("stop_if_ng", False), ("stop_if_nG", True), ("cell_name", "left")]
    frame = station.frame(main=[("cell_count", 1), ("celll_counts", 7)], cells={1: cell_rows})
    sheet = frame._cells[0].cell_config
    assert [sheet.get(k) for k in ("scripts", "voltage", "Stop_if_ng_count", "stop_if_nG", "cell_name")] == \
        ["a.py;b.py", 12.0, 3, True, "left"]
