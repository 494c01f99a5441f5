"""The host program: opens a test station in the main window.

    /usr/bin/python3 launcher/oxu_launcher.py [station_dir]

The station directory (by default build/demo_station, or demo_station in
$OXU_ATS_BUILD_DIR when set) becomes the working directory, against which
every relative path of its configuration resolves. A station that cannot be
opened is reported in a message box and on standard error, and the program
ends with exit status 1.
"""
import os
import shutil
import socket
import sys
from urllib.parse import unquote_to_bytes

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# tools/asan.sh names its own build (build-asan); the tests read the same variable.
BUILD = os.path.abspath(os.environ.get("OXU_ATS_BUILD_DIR") or os.path.join(ROOT, "build"))
DEFAULT_STATION = os.path.join(BUILD, "demo_station")

for _p in (os.path.join(ROOT, "siblings"), BUILD):
    if _p not in sys.path:
        sys.path.insert(0, _p)


def _accepts_connection(address):
    """Whether the Unix socket at `address` (a path, or a NUL byte and a name
    in the abstract namespace) takes a connection."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(1)
        try:
            s.connect(address)
        except OSError:
            return False
    return True


def session_bus_reachable(env):
    """Whether GLib finds a session bus from `env`, as far as can be told
    without speaking D-Bus."""
    address = env.get("DBUS_SESSION_BUS_ADDRESS")
    if address is None:
        runtime = env.get("XDG_RUNTIME_DIR")
        if runtime and _accepts_connection(os.path.join(runtime, "bus")):
            return True
        # Without a bus GLib starts one with dbus-launch.
        return shutil.which("dbus-launch", path=env.get("PATH", os.defpath)) is not None
    sockets = []
    for entry in filter(None, address.split(";")):
        transport, _, params = entry.partition(":")
        keys = dict(param.partition("=")[::2] for param in params.split(","))
        if transport == "unix" and "path" in keys:
            sockets.append(unquote_to_bytes(keys["path"]))
        elif transport == "unix" and "abstract" in keys:
            sockets.append(b"\0" + unquote_to_bytes(keys["abstract"]))
        else:
            return True  # not checked here: taken as working
    return any(_accepts_connection(s) for s in sockets)


def keep_settings_in_memory_without_session_bus(env):
    """Sets GSETTINGS_BACKEND=memory in `env` when no session bus is
    reachable and no backend is chosen; must run before the toolkit starts."""
    # GTK's settings (a file dialog's last folder and size) go to dconf over
    # the session bus; without one each write prints a dconf warning on
    # standard error, where the operator reads the station's real errors.
    if "GSETTINGS_BACKEND" not in env and not session_bus_reachable(env):
        env["GSETTINGS_BACKEND"] = "memory"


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
    keep_settings_in_memory_without_session_bus(os.environ)  # the module loads wx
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
