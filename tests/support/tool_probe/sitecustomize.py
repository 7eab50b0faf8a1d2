"""Loaded by Python at start-up (as sitecustomize, through PYTHONPATH) in the programs a test
starts: in a sample tool's app.py it writes down, once the tool's window is on the screen, what
the program is and what it began with, as one JSON file in the folder Z47_TOOL_REPORTS named by
its process id.  The tool then runs on until it is ended.  Any other program, or without that
variable, it leaves alone."""
import os
import sys

_reports = os.environ.get("Z47_TOOL_REPORTS")

if _reports and sys.argv and sys.argv[0].endswith("app.py"):
    # What the program began with, before Python or Qt opened anything of their own.
    _began = {
        "pid": os.getpid(),
        "sid": os.getsid(0),
        "cmdline": open("/proc/self/cmdline", "rb").read().decode().split("\0")[:-1],
        "fds": {fd: os.readlink(f"/proc/self/fd/{fd}") if os.path.exists(f"/proc/self/fd/{fd}") else None
                for fd in (0, 1, 2)},
    }

    import json

    from PyQt5 import QtCore, QtWidgets

    class _Watcher(QtCore.QObject):
        def eventFilter(self, obj, event):
            if event.type() == QtCore.QEvent.Show and isinstance(obj, QtWidgets.QWidget) and obj.isWindow():
                QtWidgets.QApplication.instance().removeEventFilter(self)
                report = dict(_began, title=obj.windowTitle())
                partial = os.path.join(_reports, "." + str(report["pid"]))
                with open(partial, "w", encoding="utf-8") as f:
                    json.dump(report, f, ensure_ascii=False)
                os.rename(partial, os.path.join(_reports, str(report["pid"])))
            return False

    _Application = QtWidgets.QApplication

    class _Watched(_Application):
        def __init__(self, *args):
            super().__init__(*args)
            self._z47_watcher = _Watcher()
            self.installEventFilter(self._z47_watcher)

    QtWidgets.QApplication = _Watched
