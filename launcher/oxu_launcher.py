"""The host program: opens a test station in the main window.

    /usr/bin/python3 launcher/oxu_launcher.py [station_dir]

The station directory (build/demo_station by default) becomes the working
directory, against which every relative path of its configuration resolves.
A station that cannot be opened is reported in a message box and on
standard error, and the program ends with exit status 1.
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


def failure_message(station_dir, error):
    """The text shown when the station in `station_dir` cannot be opened."""
    notes = "".join("\n" + note for note in getattr(error, "__notes__", ()))
    return "The test station in %s cannot be opened:\n\n%s: %s%s" % (
        station_dir, type(error).__name__, error, notes)


def report_failure(station_dir, error):
    """Says why the station cannot be opened, on standard error and in a
    message box (the wx.App must exist); returns the exit status, 1."""
    import wx
    from oxu_wxtools import MB

    message = failure_message(station_dir, error)
    print(message, file=sys.stderr)
    # A window half built by the failed construction is never shown; it goes
    # first (a box would take it as its parent and go with it). Windows are
    # deleted when the event loop is idle: run one for a moment.
    for window in wx.GetTopLevelWindows():
        window.Destroy()
    loop = wx.GUIEventLoop()
    wx.CallLater(50, loop.Exit)
    loop.Run()
    MB.Error(message, "Test station")
    return 1


def main(argv):
    """Opens the station and runs the event loop; returns the exit status
    when the station cannot be opened (closing the window ends the process)."""
    station = os.path.abspath(argv[1]) if len(argv) > 1 else DEFAULT_STATION
    import oxu_ats  # noqa: F401  (loading it starts nothing)
    import wx

    app = wx.App(False)
    if not os.path.isdir(station):
        return report_failure(station, FileNotFoundError(
            "the station directory does not exist (the demo is built by tools/build.sh)"))
    try:
        frame = open_station(station)
    except Exception as e:  # the window cannot be built: say why, then end
        return report_failure(station, e)
    frame.Show()
    app.MainLoop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
