"""Demo: radio measurements against the radio's nominal limits. The cell's
limits workbook (limits/rf_limits.xlsx) overrides them item by item, so a
line adjusts limits without touching the script; when the workbook cannot
be loaded the cell still judges against these."""
import random

from oxu_ats import CellRunnerBase

# name: (lower, upper, unit)
NOMINAL = {
    "TX power": (18.0, 22.0, "dBm"),
    "RX sensitivity": (None, -88.0, "dBm"),
    "Frequency error": (-12.0, 12.0, "kHz"),
}


class CellRunner(CellRunnerBase):
    def measure(self, name, value):
        lower, upper, unit = NOMINAL[name]
        self.assert_limits(name, value, lower, upper, unit)

    def run(self):
        self.set_prompt("RF measurements")
        self.sleep(0.5)
        self.measure("TX power", round(random.gauss(20.0, 0.6), 2))
        self.update_percentage(35)
        self.sleep(0.5)
        self.measure("RX sensitivity", round(random.gauss(-94.0, 1.5), 1))
        self.update_percentage(70)
        self.sleep(0.5)
        self.measure("Frequency error", round(random.gauss(0.0, 4.0), 2))

    def cleanup(self):
        pass
