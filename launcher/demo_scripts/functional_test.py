"""Demo: a short functional sequence with pass/fail results."""
import random

from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def run(self):
        for step, item in enumerate(("LED check", "Button check", "Buzzer check"), start=1):
            self.set_prompt(item)
            self.sleep(0.4)
            self.assert_result(item, "done", random.random() > 0.1)
            self.update_percentage(step * 33)

    def cleanup(self):
        pass
