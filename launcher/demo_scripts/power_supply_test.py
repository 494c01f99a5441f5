"""Demo: a power supply's output voltage and current. The set point, the
band around it and the retry count come from the application parameters
(app_config/power_supply.json), so an edit in the parameter editor changes
the next run."""
import random

from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def setting(self, key, default):
        config = self.app_config  # read anew: a reload shows at the next run
        return default if config is None else config.get("power_supply." + key, default)

    def run(self):
        nominal = float(self.setting("nominal_voltage", 12.0))
        tolerance = float(self.setting("tolerance_percent", 5.0))
        retries = int(self.setting("retries", 2))
        self.print("Set point %.2f V, band %.1f %%, %d retries" % (nominal, tolerance, retries))
        self.set_prompt("Measuring output voltage")
        band = nominal * tolerance / 100
        for step, load in enumerate((0.5, 1.0, 2.0), start=1):
            name = "Vout @ %.1f A" % load
            for attempt in range(retries + 1):
                self.sleep(0.4)
                volts = round(random.gauss(nominal, 0.01 * nominal), 3)
                if self.try_limits(name, volts, nominal - band, nominal + band, "V").is_ok():
                    break
                self.print("%s: %.3f V outside the band, attempt %d" % (name, volts, attempt + 1))
            self.assert_percent_limits(name, volts, nominal, tolerance, "V")
            self.update_percentage(step * 30)
        self.set_prompt("Measuring standby current")
        self.sleep(0.3)
        self.assert_limits("Standby current", round(random.uniform(8, 14), 2), 5, 15, "mA")

    def cleanup(self):
        pass
