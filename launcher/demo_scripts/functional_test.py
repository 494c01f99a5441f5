"""Demo: a short functional sequence with pass/fail results. The unit is
reached through the fixture relay K1, which the operator can switch in the
manual-operation dialog (the window's shared object "fixture_relay_closed")."""
import random

from oxu_ats import CellRunnerBase


class CellRunner(CellRunnerBase):
    def run(self):
        try:
            closed = bool(self.get_shared_obj("fixture_relay_closed"))
        except KeyError:
            closed = True  # nobody has switched it yet
        self.assert_result("Fixture contact", "closed" if closed else "open", closed)
        for step, item in enumerate(("LED check", "Button check", "Buzzer check"), start=1):
            self.set_prompt(item)
            self.sleep(0.4)
            self.assert_result(item, "done", random.random() > 0.1)
            self.update_percentage(step * 33)

    def cleanup(self):
        pass
