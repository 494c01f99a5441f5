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
        made.append(frame)
        return frame

    yield build
    from wxpump import destroy_station
    for frame in made:
        destroy_station(frame)


# Within a few seconds of its last print the run has ended; a timer waits
# at most the toolkit's own time to lay out what was printed at once (100,000
# lines take about 0.8 s here, however they are appended).
@pytest.mark.parametrize("count, lines, run_end, timer_wait", [(20000, False, 3, 1), (100000, True, 3, 2)])
def test_a_burst_of_prints_keeps_the_window_live(ticking, count, lines, run_end, timer_wait):
    frame = ticking({"script": "cr_progress.py", "count": count, "lines": lines})
    cell = frame._cells[0]
    press_start(cell, "SN")
    started = time.monotonic()
    assert cell.is_running()
    assert pump(lambda: cell.is_ready() and cell._test_thread is None, timeout=20), "the run never ended"
    ended = time.monotonic()
    printed = frame.get_shared_obj("printed")
    assert ended - printed < run_end, "the run ended %.1f s after its last print" % (ended - printed)
    ticks = [started] + [t for t in frame.ticks if t > started] + [ended]
    late = max(b - a for a, b in zip(ticks, ticks[1:]))
    assert late < timer_wait, "the ticker waited %.1f s" % late
    expected = "".join(str(i % 10) + ("\n" if lines else "") for i in range(count))
    assert output(cell) == expected
