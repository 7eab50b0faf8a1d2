"""Helpers the test files share: the result text of a good run, and running snippets of Python in
a fresh interpreter, for behaviour that happens once per process (the module's import, main's
application object).  Fixtures live in conftest.py."""
import contextlib
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile
import textwrap
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
STAGE = ROOT / "build" / "centre"
PYTHON = "/usr/bin/python3"

def built_module() -> pathlib.Path:
    """The module as the build stages it; a clear stop when the tree has not been built."""
    found = sorted(STAGE.glob("Z47_Kurulum_Merkezi*.so"))
    if not found:
        raise RuntimeError(f"no built module in {STAGE}: build the tree first (make build-all, or make test)")
    return found[0]


def project_version() -> str:
    """The centre's version, as the top-level CMakeLists.txt names it."""
    return re.search(r"project\(z47_centre VERSION (\S+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


# The result text of a run of scripts in which nothing failed.
SUCCESS = "İşlem başarıyla tamamlandı."


def changed(env: dict, changes: dict) -> dict:
    """A copy of `env` with `changes` made; a value of None removes the variable."""
    out = dict(env)
    for key, value in changes.items():
        if value is None:
            out.pop(key, None)
        else:
            out[key] = value
    return out


@contextlib.contextmanager
def folder_every_user_reaches(prefix: str):
    """A new folder in /tmp that every user may enter, removed afterwards.  The build folder,
    and pytest's folders in it, may lie where only its owner may enter (a checkout under
    /root), so what runs as another user is given this instead."""
    path = pathlib.Path(tempfile.mkdtemp(prefix=prefix, dir="/tmp"))
    try:
        path.chmod(0o755)
        yield path
    finally:
        shutil.rmtree(path)


def python_env(env=None, module_dir=STAGE) -> dict:
    """The environment of a fresh interpreter that finds the module first; `env` as for
    changed()."""
    full_env = dict(os.environ)
    full_env.setdefault("QT_QPA_PLATFORM", "offscreen")
    full_env["PYTHONPATH"] = str(module_dir)
    return changed(full_env, env or {})


def start_python(code: str, *args, env=None, **popen) -> subprocess.Popen:
    """Starts `code` in a fresh interpreter with `args` as sys.argv[1:]; the caller waits."""
    return subprocess.Popen([PYTHON, "-c", textwrap.dedent(code), *map(str, args)], env=python_env(env), **popen)


def run_python(code: str, *args, env=None, cwd=None, timeout=120, module_dir=STAGE) -> subprocess.CompletedProcess:
    """Runs `code` with the module's folder first on sys.path and `args` as sys.argv[1:];
    returns the finished process."""
    return subprocess.run([PYTHON, "-c", textwrap.dedent(code), *map(str, args)], env=python_env(env, module_dir),
                          cwd=cwd, timeout=timeout, capture_output=True, text=True)


def run_json(code: str, *args, **kwargs):
    """Runs `code`, which prints one JSON document last; returns it decoded."""
    done = run_python(code, *args, **kwargs)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout.strip().splitlines()[-1])


# A program that writes down what it began with, then ends at once: its words, its process and
# session, its environment, where its descriptors 0-2 lead, and the signals it was given ignored
# and blocked.
# Bash, because it changes nothing of its own process before it runs a command: it opens a
# command's output in the command's process (dash would first move its own descriptor aside,
# and a pipe or command substitution would take a free standard descriptor), and hands every
# command the signal state it began with (its own, while it runs, is its business).  Each start
# leaves one folder named by its process id in the reports folder; the folder appears whole.
# Its commands are named by their paths: a test may put stand-ins for them first on PATH.
# Standing in for python3, it passes `-c` on to the system's python3, so that a script may
# check it and use it as an interpreter, and the program started with it is recorded.
START_RECORDER = """#!/bin/bash
{python}
reports='{reports}'
/bin/mkdir -p "$reports/.$$"
/bin/ls -l /proc/$$/fd/ > "$reports/.$$/fds"
/bin/cat /proc/self/status > "$reports/.$$/status"
/bin/cat /proc/$$/stat > "$reports/.$$/stat"
/bin/cat /proc/$$/environ > "$reports/.$$/environ"
printf '%s\\0' "$0" "$@" > "$reports/.$$/args"
/bin/mv "$reports/.$$" "$reports/$$"
"""
PYTHON_PASSTHROUGH = '[ "$1" != -c ] || exec /usr/bin/python3 "$@"'


def start_recorder(path: pathlib.Path, reports: pathlib.Path, stands_in_for_python=False) -> pathlib.Path:
    """Writes the recording program at `path`; its starts are written down under `reports`."""
    path.parent.mkdir(parents=True, exist_ok=True)
    reports.mkdir(parents=True, exist_ok=True)
    path.write_text(START_RECORDER.format(python=PYTHON_PASSTHROUGH if stands_in_for_python else "",
                                          reports=str(reports).replace("'", "'\\''")), encoding="utf-8")
    path.chmod(0o755)
    return path


def read_start(folder: pathlib.Path) -> dict:
    status = dict(line.split(":", 1) for line in (folder / "status").read_text().splitlines() if ":" in line)
    stat = (folder / "stat").read_text()
    fields = stat[stat.rindex(")") + 2:].split()
    fds = {}
    for line in (folder / "fds").read_text().splitlines():
        if " -> " in line:
            name, target = line.split(" -> ", 1)
            fds[int(name.split()[-1])] = target
    environ = (folder / "environ").read_bytes().decode(errors="surrogateescape").split("\0")[:-1]
    return {
        "args": (folder / "args").read_bytes().decode().split("\0")[:-1],
        "environ": dict(entry.split("=", 1) for entry in environ),
        "pid": int(folder.name),
        "sid": int(fields[3]),
        "fds": {fd: fds.get(fd) for fd in (0, 1, 2)},
        "ignored": int(status["SigIgn"], 16),
        "blocked": int(status["SigBlk"], 16),
    }


def poll_until(condition, what: str, timeout=60.0, process=None, must=True):
    """The first truthy value `condition()` returns, asked every 20 ms: the wait for a file a
    process writes, or a state it reaches (the handshake the tests wait on).  Fails saying
    `what` did not happen in time, or at once when `process` (a Popen) has ended first; with
    `must` false it returns None at the deadline instead."""
    deadline = time.monotonic() + timeout
    while True:
        found = condition()
        if found:
            return found
        if process is not None and process.poll() is not None:
            raise AssertionError(f"{what}: the process ended with {process.returncode} first")
        if time.monotonic() > deadline:
            if not must:
                return None
            raise AssertionError(f"{what} did not happen in {timeout} s")
        time.sleep(0.02)


def wait_for_starts(reports: pathlib.Path, count: int, timeout=60) -> list:
    """The records of the first `count` starts, once there are that many (in start order)."""
    def started() -> list:
        return sorted((p for p in reports.iterdir() if not p.name.startswith(".")), key=lambda p: int(p.name))
    poll_until(lambda: len(started()) >= count, f"{count} programs starting", timeout)
    return [read_start(p) for p in started()]


def running(pid: int) -> bool:
    """Whether the process runs (a process that has ended but not been collected does not)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except FileNotFoundError:
        return False
    return stat[stat.rindex(")") + 2] not in "ZX"


def end_session(sid: int, timeout=30):
    """Ends every process of the session `sid` leads (a tool the test had started), at once if
    they will not end on SIGTERM; returns once its leader has gone."""
    for signal_number in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(sid, signal_number)
        except ProcessLookupError:
            return
        if poll_until(lambda: not running(sid), "the session ending", timeout, must=False):
            return


def release_when_held(fifo, what: str, process=None):
    """Lets a script go on once it waits on `fifo` (has it open to read): the handshake for a
    script that must be past a point, not merely started."""
    def writer():
        try:
            return os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError:  # nobody is reading it yet
            return None
    held = poll_until(writer, what, process=process)
    os.write(held, b"go\n")
    os.close(held)


def release_if_held(fifo):
    """Lets a script that waits on `fifo` go on, if one does: a script left behind by a centre
    that failed would otherwise wait for ever."""
    try:
        held = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
    except OSError:  # nobody is reading it
        return
    os.write(held, b"go\n")
    os.close(held)
