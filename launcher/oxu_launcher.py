"""The host program: opens a test station in the main window.

    /usr/bin/python3 launcher/oxu_launcher.py [station_dir]

The station directory (build/demo_station by default) becomes the working
directory, against which every relative path of its configuration resolves.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_STATION = os.path.join(ROOT, "build", "demo_station")

for _p in (os.path.join(ROOT, "siblings"), os.path.join(ROOT, "build")):
    if _p not in sys.path:
        sys.path.insert(0, _p)


def open_station(station_dir):
    """Make `station_dir` the working directory and build the main window
    there; needs the wx.App to exist on this thread. Returns the window."""
    import oxu_ats

    os.chdir(station_dir)
    # The station's own modules (its manual_operation_dialog) live there too.
    here = os.getcwd()
    if here not in sys.path:
        sys.path.append(here)
    return oxu_ats.ATSFrame()


def main(argv):
    station = os.path.abspath(argv[1]) if len(argv) > 1 else DEFAULT_STATION
    if not os.path.isdir(station):
        sys.exit("Station directory %r does not exist (build the demo with "
                 "`cmake --build build`)." % station)
    import oxu_ats  # noqa: F401  (loading it starts nothing)
    import wx

    app = wx.App(False)
    frame = open_station(station)
    frame.Show()
    app.MainLoop()


if __name__ == "__main__":
    main(sys.argv)
