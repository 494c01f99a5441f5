"""The launcher and the demo builder on the module path of the launcher
tests, and the demo station they open, built once per test file."""
import os
import sys

import pytest

LAUNCHER = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                        "launcher")
if LAUNCHER not in sys.path:
    sys.path.insert(0, LAUNCHER)


@pytest.fixture(scope="module")
def demo(tmp_path_factory):
    import build_demo
    return build_demo.build(str(tmp_path_factory.mktemp("station") / "demo_station"))
