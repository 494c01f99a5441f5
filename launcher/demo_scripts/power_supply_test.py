"""Demo: a power supply's output voltage and current against fixed limits."""
import random

from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def run(self):
        self.set_prompt("Measuring output voltage")
        nominal = 12.0
        for step, load in enumerate((0.5, 1.0, 2.0), start=1):
            self.sleep(0.4)
            volts = random.gauss(nominal, 0.12)
            # a band of 5 % around the nominal value
            self.assert_percent_limits("Vout @ %.1f A" % load, round(volts, 3), nominal, 5, "V")
            self.update_percentage(step * 30)
        self.set_prompt("Measuring standby current")
        self.sleep(0.3)
        self.assert_limits("Standby current", round(random.uniform(8, 14), 2), 5, 15, "mA")

    def cleanup(self):
        pass
