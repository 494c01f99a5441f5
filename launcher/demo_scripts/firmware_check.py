"""Demo: the unit reports its firmware version and passes its self test."""
from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def run(self):
        self.set_prompt("Reading firmware version")
        self.sleep(0.5)
        expected = self.cell_config.get("expected_firmware", "2.4.1")
        self.assert_equal("Firmware version", "2.4.1", expected)
        self.set_prompt("Self test")
        self.sleep(0.5)
        self.assert_true("Self test passed", "pass")

    def cleanup(self):
        pass
