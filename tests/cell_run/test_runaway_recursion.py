"""A script that recurses without end is one more script error: the run
ends "Exception Aborted" with the traceback on the output page, and the
station goes on. Each case runs in a fresh process in which nothing has
failed inside the module before (the first error there is the one that
meets the recursion limit)."""
import json
import os

import pytest

from childrun import spawn
from cellrun_kit import fixture

HERE = os.path.dirname(os.path.abspath(__file__))

CHILD = '''
import json, os, sys, tempfile
sys.path[:0] = [%(tests)r, %(here)r]
import wx
import oxu_ats
from cellrun_kit import output, press_start, prompt, run_to_end, write_station

app = wx.App(False)
os.chdir(tempfile.mkdtemp())
cfg = write_station(os.path.abspath("ats_config.xlsx"),
                    [{"script": %(runaway)r, "step": %(step)r}, {"script": "cr_pass.py"}])
frame = oxu_ats.ATSFrame(config_file=cfg, app_config_dir="no_app_config")
runaway, plain = frame._cells
press_start(runaway, "SN-1")
run_to_end(runaway, timeout=60)
press_start(plain, "SN-2")
run_to_end(plain)
lines = output(runaway).strip().splitlines()
print(json.dumps({"prompt": prompt(runaway)[0], "history": runaway.ui_history_grid.GetCellValue(0, 3),
                  "traceback": lines[0] == "Traceback (most recent call last):", "error": lines[-1],
                  "other cell": prompt(plain)[0]}))
# Ends as closing the station does, without the interpreter's shutdown.
sys.stdout.flush()
os._exit(0)
'''


@pytest.mark.parametrize("step", ["assert_true", "assert_limits"])
def test_runaway_recursion_ends_the_run_and_the_station_goes_on(step):
    code = CHILD % {"tests": os.path.dirname(HERE), "here": HERE, "runaway": fixture("cr_runaway.py"),
                    "step": step}
    done = spawn(code, timeout=120)
    assert done.returncode == 0, done.stderr[-3000:]
    seen = json.loads(done.stdout.strip().splitlines()[-1])
    assert seen.pop("error").startswith("RecursionError: maximum recursion depth exceeded")
    assert seen == {"prompt": "Exception Aborted", "history": "Exception Aborted", "traceback": True,
                    "other cell": "OK"}
