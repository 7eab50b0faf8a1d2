"""Puts the folder of the script the runtime runs first on sys.path, as an ordinary interpreter
does.

The package's runtime reads python312._pth, which fixes sys.path: the folder of the script it
runs is not on it, and PYTHONPATH is ignored.  A tool the centre starts with
`pythonw.exe <tool folder>\\app.py` could then not import a module of its own folder.  The
runtime's site step imports this module (z47_script_folder.pth in Lib\\site-packages says so)
before the script runs.  In the launcher's own runtime there is no script, and nothing changes.
"""
import os
import sys


def _put_script_folder_first():
    script = sys.argv[0] if sys.argv else ""
    if not script.lower().endswith((".py", ".pyw")) or not os.path.isfile(script):
        return  # no script: the launcher, "-c", "-m" or the interactive prompt
    folder = os.path.dirname(os.path.abspath(script))
    if folder not in sys.path:
        sys.path.insert(0, folder)


_put_script_folder_first()
