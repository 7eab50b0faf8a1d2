"""The centre as its start command runs it (main), for tests of the session it was started in.
It runs the window's actions one after another and writes what the centre says as JSON lines to
a file, since it may have been started without standard streams:

    centre_session.py REPORT BASE ACTIONS

BASE is the folder that holds the tool folders (BASE_Z47_DIR); ACTIONS is a JSON list of
[method, tool folder], called on the window as soon as the event loop runs ("uninstall_one" is
answered Yes).  The lines:

    ["ready", pid]                      the window is up and its signal handling in place
    ["box", caption, text]              a message box the centre shows (answered at once)
    ["status", text]                    the status line right after an action was called
    ["close", accepted, status line]    the window was asked to close
    ["quit"]                            the event loop is about to end
"""
import json
import os
import sys

import Z47_Kurulum_Merkezi as centre

report_file, base, actions = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])


def report(*what):
    with open(report_file, "a", encoding="utf-8") as f:
        f.write(json.dumps(what, ensure_ascii=False) + "\n")


class Boxes:
    Yes, No, Ok = centre.QMessageBox.Yes, centre.QMessageBox.No, centre.QMessageBox.Ok

    @staticmethod
    def information(parent, title, text, *rest):
        report("box", title, text)
        return Boxes.Ok

    @staticmethod
    def warning(parent, title, text, *rest):
        report("box", title, text)
        return Boxes.Ok

    @staticmethod
    def question(parent, title, text, *rest):
        report("box", title, text)
        return Boxes.Yes


class Centre(centre.Z47InstallerCenter):
    def closeEvent(self, event):
        super().closeEvent(event)
        report("close", event.isAccepted(), self.lbl_status.text())


class Application(centre.QApplication):
    def exec_(self):
        window = next(w for w in self.topLevelWidgets() if isinstance(w, Centre))
        self.aboutToQuit.connect(lambda: report("quit"))
        report("ready", os.getpid())
        for method, folder in actions:
            getattr(window, method)(next(p for p in centre.PROGRAMS if p["folder"] == folder))
            report("status", window.lbl_status.text())
        return super().exec_()


centre.QMessageBox = Boxes
centre.BASE_Z47_DIR = centre.Path(base)
centre.Z47InstallerCenter = Centre
centre.QApplication = Application
centre.main()
