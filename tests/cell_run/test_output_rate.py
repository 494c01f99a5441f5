"""A script may print at any rate: the output page shows every text in
order, the run ends soon after the script, and the window's timers keep
their time meanwhile."""
import time

import pytest

import oxu_ats
from cellrun_kit import output, press_start, pump, write_station


class TickingWindow(oxu_ats.ATSFrame):
    """Notes the moment of every ticker run and keeps the ticker going."""

    def ticker_function(self):
        self.ticks.append(time.monotonic())


@pytest.fixture
def ticking(wxapp, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    made = []

    def build(settings):
        cfg = write_station(tmp_path / "ats_config.xlsx", [settings],
                            main={"run_ticker": True, "ticker_interval": 50})
        frame = TickingWindow(config_file=cfg, app_config_dir=str(tmp_path / "none"))
        frame.ticks = []
        # Shown, as a station is: the toolkit lays out a shown page as it draws it.
        frame.Show()
        made.append(frame)
        return frame

    yield build
    from wxpump import destroy_station
    for frame in made:
        destroy_station(frame)


def run_printing(frame, timeout=20):
    """Starts the cell and pumps until its run has ended; the moments of
    the start and of the end."""
    cell = frame._cells[0]
    press_start(cell, "SN")
    started = time.monotonic()
    assert cell.is_running()
    assert pump(lambda: cell.is_ready() and cell._test_thread is None, timeout=timeout), "the run never ended"
    return started, time.monotonic()


def printed_text(count, lines):
    return "".join(str(i % 10) + ("\n" if lines else "") for i in range(count))


def test_progress_dots_end_their_run_at_once_and_no_timer_waits(ticking):
    frame = ticking({"script": "cr_progress.py", "count": 20000, "lines": False})
    started, ended = run_printing(frame)
    printed = frame.get_shared_obj("printed")
    assert ended - printed < 3, "the run ended %.1f s after its last print" % (ended - printed)
    ticks = [started] + [t for t in frame.ticks if t > started] + [ended]
    late = max(b - a for a, b in zip(ticks, ticks[1:]))
    assert late < 1, "the ticker waited %.1f s" % late
    assert output(frame._cells[0]) == printed_text(20000, False)


def test_a_burst_of_lines_is_shown_in_a_few_appends(ticking):
    # How long the toolkit takes to lay out 100,000 lines depends on the
    # build (a sanitizer's is many times slower): what the cell controls is
    # how often it asks.
    frame = ticking({"script": "cr_progress.py", "count": 100000, "lines": True})
    page = frame._cells[0].ui_test_output
    appends = []
    page.AppendText = lambda text: (appends.append(len(text)), type(page).AppendText(page, text))
    run_printing(frame, timeout=60)
    assert output(frame._cells[0]) == printed_text(100000, True)
    assert len(appends) <= 100, "%d appends" % len(appends)
