"""The script of the history benchmark's station: 125 verdict calls a unit,
measured values against limits (a few outside them), texts compared and
truth values, as a line's script records them. The unit's serial number
"SN0000042" gives its values, so a station run and a hand-built history of
the same numbers hold the same measurements."""
from oxu_ats import CellRunnerBase, UUT

ITEMS = 125
NAMES = ["Item %03d" % k for k in range(ITEMS)]


class StationUUT(UUT):
    """A unit class of the station's own (a cell's `uut_type`)."""

    def __init__(self, serial_number="", cell_number=1):
        super().__init__(serial_number=serial_number, cell_number=cell_number)
        self.work_order = (serial_number or "")[:4]


class CellRunner(CellRunnerBase):
    def run(self):
        i = int(self.uut.serial_number[2:])
        for k in range(ITEMS):
            if k % 10 == 9:
                rev = "rev-%d" % (i % 3)
                self.assert_equal(NAMES[k], rev, rev, unit="")
            elif k % 10 == 4:
                self.assert_true(NAMES[k], (i + k) % 7 != 0, stop_if_ng=False)
            else:
                self.assert_limits(NAMES[k], 5.0 + ((i * 7 + k) % 101 - 50) / 400.0, 4.9, 5.1, "V",
                                   stop_if_ng=False)

    def cleanup(self):
        pass
