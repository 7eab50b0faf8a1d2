#!/usr/bin/python3
"""Start-up cost of the centre against its peers: from spawning the process to the first painted
frame of the window, for

    bare     a bare PyQt5 window (QApplication, an empty QMainWindow of the same size)
    peer     the same window as a plain PyQt5 program in Python (bench/peer_centre.py)
    centre   the centre (the C++ module's main())

Each sample is a fresh process; the kinds are interleaved round by round after a warm-up, so
that a busy moment of the machine weighs on all alike.  Every process reports its own phases
on the machine's monotonic clock (shared by all processes), the parent notes the spawn:

    start      spawn -> the interpreter runs the first line (the same for all kinds)
    import     the module's import (PyQt5's widgets included) / the bare window's PyQt5 import
    main       main() up to the window: high-DPI policy, the application, its name,
               translations, font
    window     the window's construction (cards, style sheets, accessible names)
    paint      show -> the first painted frame (fitting to the screen, polish, layout, paint)

Printed: the medians of each phase and of the total, the paired ratios (per round: centre /
peer, centre / bare, peer / bare; their medians) and the peak memory (the maximum resident
set of each process; medians).  A benchmark, not a test: nothing here passes or fails.

    bench_startup.py [--runs N] [--platform offscreen|xvfb] [--stage FOLDER]

--stage measures the centre of another staged build (a folder holding the module beside the
tools' folders, as build/centre does), to set one build against another through the same peer.
"""
import argparse
import json
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
STAGE = ROOT / "build" / "centre"
PEER = ROOT / "bench" / "peer_centre.py"
PYTHON = "/usr/bin/python3"
PHASES = ["start", "import", "main", "window", "paint"]

# The hook every kind starts with: notes when the interpreter got here, wraps the window's
# class to time its construction, reports every mark once the first paint has been handled.
HOOK = """
import json, os, time
marks = {"start": time.monotonic()}
from PyQt5.QtCore import QEvent, QObject, QTimer
class FirstPaint(QObject):
    def eventFilter(self, obj, event):
        if event.type() == QEvent.Paint and "painted" not in marks:
            marks["painted"] = time.monotonic()
            QTimer.singleShot(0, self.report)
        return False
    def report(self):
        os.write(1, json.dumps(marks).encode() + b"\\n")
        os._exit(0)
watcher = FirstPaint()
def timed_window(base):
    class Timed(base):
        def __init__(self):
            marks["window"] = time.monotonic()
            super().__init__()
            marks["shown"] = time.monotonic()
            self.installEventFilter(watcher)
    return Timed
marks["hooked"] = time.monotonic()
"""

MODULE = HOOK + """
import Z47_Kurulum_Merkezi as m
marks["imported"] = time.monotonic()
m.Z47InstallerCenter = timed_window(m.Z47InstallerCenter)
m.main()
"""

BARE = HOOK + """
import sys
from PyQt5.QtWidgets import QApplication, QMainWindow
marks["imported"] = time.monotonic()
app = QApplication(sys.argv)
win = timed_window(QMainWindow)()
win.resize(1120, 740)
win.show()
app.exec_()
"""


def phases(spawned: float, marks: dict) -> dict:
    """Each phase's milliseconds; "shown" to "painted" includes show() itself."""
    return {"start": marks["start"] - spawned, "import": marks["imported"] - marks["hooked"],
            "main": marks["window"] - marks["imported"], "window": marks["shown"] - marks["window"],
            "paint": marks["painted"] - marks["shown"], "total": marks["painted"] - spawned}


def sample(kind: str, env: dict) -> tuple:
    code = BARE if kind == "bare" else MODULE
    spawned = time.monotonic()
    proc = subprocess.Popen([PYTHON, "-c", code], env=env[kind], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0 or not out.strip():
        raise RuntimeError(f"{kind}: the sample failed with {proc.returncode}")
    spans = phases(spawned, json.loads(out.decode().strip().splitlines()[-1]))
    return {name: seconds * 1000.0 for name, seconds in spans.items()}, usage.ru_maxrss / 1024.0


def start_xvfb() -> tuple:
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        return xvfb, ":" + reader.readline().strip()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--platform", choices=["offscreen", "xvfb"], default="offscreen")
    parser.add_argument("--stage", type=pathlib.Path, default=STAGE)
    args = parser.parse_args()
    stage = args.stage.resolve()

    peer_dir = pathlib.Path(tempfile.mkdtemp(prefix="z47-peer-"))
    xvfb = None
    try:
        # The peer is imported under the centre's name, with the tools' folders (the icon)
        # of the stage.
        shutil.copy(PEER, peer_dir / "Z47_Kurulum_Merkezi.py")
        screen = {"QT_QPA_PLATFORM": "offscreen"}
        if args.platform == "xvfb":
            xvfb, display = start_xvfb()
            screen = {"QT_QPA_PLATFORM": "xcb", "DISPLAY": display}
        base = dict(os.environ, **screen)
        env = {"bare": base, "centre": dict(base, PYTHONPATH=str(stage)),
               "peer": dict(base, PYTHONPATH=str(peer_dir), Z47_PEER_BASE=str(stage), PYTHONDONTWRITEBYTECODE="1")}
        # The peer's bytecode is made once, as an installed program has it.
        subprocess.run([PYTHON, "-c", "import py_compile, sys; py_compile.compile(sys.argv[1])",
                        str(peer_dir / "Z47_Kurulum_Merkezi.py")], check=True)
        env["peer"].pop("PYTHONDONTWRITEBYTECODE")
        kinds = ["bare", "peer", "centre"]
        for kind in kinds * 2:  # warm the file cache; not counted
            sample(kind, env)
        spans = {kind: [] for kind in kinds}
        peaks = {kind: [] for kind in kinds}
        for _ in range(args.runs):
            for kind in kinds:
                ms, mib = sample(kind, env)
                spans[kind].append(ms)
                peaks[kind].append(mib)
    finally:
        if xvfb is not None:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(peer_dir, ignore_errors=True)

    def median(kind, phase):
        return statistics.median(s[phase] for s in spans[kind])

    def paired(a, b):
        return statistics.median(x["total"] / y["total"] for x, y in zip(spans[a], spans[b]))

    print(f"{args.runs} rounds, interleaved ({args.platform}, the centre of {stage}); medians in ms")
    print(f"{'':8}" + "".join(f"{p:>9}" for p in PHASES + ["total"]) + f"{'peak MiB':>10}")
    for kind in kinds:
        print(f"{kind:8}" + "".join(f"{median(kind, p):9.1f}" for p in PHASES + ["total"])
              + f"{statistics.median(peaks[kind]):10.1f}")
    print(f"paired ratios (median of rounds): centre/peer {paired('centre', 'peer'):.3f}, "
          f"centre/bare {paired('centre', 'bare'):.3f}, peer/bare {paired('peer', 'bare'):.3f}")
    print(f"peak memory, centre - peer: {statistics.median(peaks['centre']) - statistics.median(peaks['peer']):+.1f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
