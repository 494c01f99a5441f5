"""Demo: radio measurements. The limits passed here are wide; the cell's
limits workbook (limits/rf_limits.xlsx) replaces them by item name."""
import random

from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def run(self):
        self.set_prompt("RF measurements")
        self.sleep(0.5)
        self.assert_limits("TX power", round(random.gauss(20.0, 0.6), 2), None, None, "dBm")
        self.update_percentage(35)
        self.sleep(0.5)
        self.assert_limits("RX sensitivity", round(random.gauss(-94.0, 1.5), 1), None, None, "dBm")
        self.update_percentage(70)
        self.sleep(0.5)
        self.assert_limits("Frequency error", round(random.gauss(0.0, 4.0), 2), None, None, "kHz")

    def cleanup(self):
        pass
