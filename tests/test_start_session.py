"""The session the centre was started in: signals ignored or blocked, standard streams missing,
hung up or not the centre's to read, the environment the user gave it.  The centre keeps
ignoring what it was started ignoring, and every script and tool it starts begins as one
started from a fresh terminal: 0, 1 and 2 open and alive (/dev/null for standard input when the
terminal there is not the centre's to read), every signal at its default and none blocked, the
user's environment without the centre's own settings.  Each case starts the centre through
main() in a fresh process, in the session the case names, and reads what the started program
really got from inside it."""
import contextlib
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess

import pytest

from helpers import PYTHON, STAGE, poll_until, python_env, release_if_held, start_recorder, wait_for_starts
from vocabulary import CREDITS, INSTALL_DONE_CAPTION, TITLES

CENTRE = pathlib.Path(__file__).parent / "support" / "centre_session.py"
TOOL = "z47-delmo"
TITLE = TITLES[TOOL]
# The temporary folder the centres of these tests are given (the run's, as the tests' own).
TEMPORARY = os.environ.get("TMPDIR", "/tmp")
INSTALLED = ["box", INSTALL_DONE_CAPTION, f"✓ {TITLE} başarıyla kuruldu ve başlatıldı!\n\n🛡️ {CREDITS}"]

# Starts the program in argv[2:] with the signals named in argv[1] (JSON) ignored or blocked,
# as a parent that set them so and then ran the program would.
SET_SIGNALS_THEN_RUN = """
import json, os, signal, sys
how = json.loads(sys.argv[1])
for name in how.get("ignore", []):
    signal.signal(getattr(signal, name), signal.SIG_IGN)
signal.pthread_sigmask(signal.SIG_BLOCK, [getattr(signal, name) for name in how.get("block", [])])
os.execv(sys.argv[2], sys.argv[2:])
"""


def set_signals(**how):
    return [PYTHON, "-c", SET_SIGNALS_THEN_RUN, json.dumps(how)]


# Runs the program in argv[2:] as a shell in a terminal runs a job: the shell leads a session
# whose controlling terminal is the one on its standard input, and starts the program in a
# process group of its own, which takes the terminal's foreground when argv[1] is "foreground"
# (a command typed as it is, or brought back with `fg`) and leaves it to the shell otherwise (a
# command typed with `&`, or sent on with `bg`).  The shell waits for the job and ends as it did.
RUN_AS_A_TERMINALS_JOB = """
import fcntl, os, signal, sys, termios
os.setsid()
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
job = os.fork()
if job == 0:
    os.setpgid(0, 0)
    if sys.argv[1] == "foreground":
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)  # a process group not yet in the foreground
        os.tcsetpgrp(0, os.getpid())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[2], sys.argv[2:])
sys.exit(os.waitstatus_to_exitcode(os.waitpid(job, 0)[1]))
"""


def terminals_job(place):
    return [PYTHON, "-c", RUN_AS_A_TERMINALS_JOB, place]


# How people and programs start the centre: the command put before it, the standard streams a
# child cannot be given as the centre has them (missing, hung up, without a reader, or a
# terminal the centre is not the foreground of), and where the centre's streams lead (see
# Centre.streams).  nohup ignores SIGHUP; a shell's `&` ignores SIGINT and SIGQUIT; `setsid`
# leaves the terminal's streams to a centre that has no terminal of its own.
SESSIONS = {
    "no standard streams": (["bash", "-c", 'exec "$@" <&- >&- 2>&-', "bash"], {0, 1, 2}, "file"),
    "no standard error": (["bash", "-c", 'exec "$@" 2>&-', "bash"], {2}, "file"),
    "nohup": (["nohup"], set(), "file"),
    "a shell's background job": (["bash", "-c", '"$@" & wait $!', "bash"], set(), "file"),
    "SIGCHLD ignored by the session manager": (set_signals(ignore=["SIGCHLD"]), set(), "file"),
    "signals blocked by the parent": (set_signals(block=["SIGTERM", "SIGUSR1", "SIGCHLD"]), set(), "file"),
    "a terminal's foreground job": (terminals_job("foreground"), set(), "terminal"),
    "a terminal's background job": (terminals_job("background"), {0}, "terminal"),
    "setsid, its terminal closed": (["setsid"], {0, 1, 2}, "terminal closed"),
    "output into a pipe whose reader has gone": ([], {1}, "pipe without reader"),
}
# Started as a desktop's menu starts it: nothing before it, its output into the test's file.
DIRECTLY = ([], set(), "file")


def mask(signals) -> int:
    return sum(1 << (number - 1) for number in signals)


# The signals below SIGRTMIN that the C library keeps for itself (glibc's 32 and 33): no program
# can use them, and glibc's posix_spawn leaves them ignored in every child it starts.
LIBC_OWN = mask(range(32, signal.SIGRTMIN))


class Centre:
    """The centre started in a session, with its report file."""

    def __init__(self, tmp_path, session, actions, env=None):
        self.report, self.output = tmp_path / "centre.jsonl", tmp_path / "centre.out"
        prefix, self.missing, streams = SESSIONS[session] if session else DIRECTLY
        command = [*prefix, PYTHON, str(CENTRE), str(self.report), str(tmp_path / "base"), json.dumps(actions)]
        self.terminal = None  # a pseudo-terminal's master, held until the centre has ended
        with open(self.output, "w") as output, contextlib.ExitStack() as after_start:
            self.process = subprocess.Popen(command, env=python_env(env),
                                            **self.streams(streams, output, after_start))
        self.pid = self.wait_for(lambda line: line[0] == "ready")[1]

    def streams(self, kind, output, after_start) -> dict:
        """The centre's standard streams, of the kind the session names; what the test holds of
        them and must let go of once the centre has started is left to `after_start`.

        "file": no input (/dev/null), its output into the test's file, not a pipe: a script left
        behind by a centre that failed would hold a pipe open, and reading it to its end would
        never finish.  "pipe without reader": its standard output a pipe whose reader has gone
        (`… | head -1` once head has ended).  "terminal": all three a pseudo-terminal's, open
        until the centre has ended.  "terminal closed": the same, its window closed as soon as
        the centre has started."""
        if kind == "file":
            return {"stdin": subprocess.DEVNULL, "stdout": output, "stderr": subprocess.STDOUT}
        if kind == "pipe without reader":
            reader, writer = os.pipe()
            os.close(reader)
            after_start.callback(os.close, writer)
            return {"stdin": subprocess.DEVNULL, "stdout": writer, "stderr": output}
        master, slave = os.openpty()
        after_start.callback(os.close, slave)
        if kind == "terminal closed":
            after_start.callback(os.close, master)
        else:
            self.terminal = master
        return {"stdin": slave, "stdout": slave, "stderr": slave}

    def lines(self) -> list:
        if not self.report.exists():
            return []
        return [json.loads(line) for line in self.report.read_text(encoding="utf-8").splitlines()]

    def wait_for(self, wanted, timeout=60):
        """The first line `wanted` accepts, once the centre has written it."""
        found = poll_until(lambda: [line for line in self.lines() if wanted(line)],
                           f"the line wanted (so far: {self.lines()})", timeout, process=self.process)
        return found[0]

    def own(self, fd):
        return os.readlink(f"/proc/{self.pid}/fd/{fd}")

    def signal_state(self) -> dict:
        with open(f"/proc/{self.pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if line.startswith("Sig"))
        return {name: int(fields[name], 16) for name in ("SigIgn", "SigCgt")}

    def close(self):
        """Closes the centre with SIGTERM, as a logout does; returns its exit code and output."""
        os.kill(self.pid, signal.SIGTERM)
        self.wait_for(lambda line: line[0] == "quit")
        return self.process.wait(timeout=60), self.output.read_text()

    def end(self):
        if self.process.poll() is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.kill()
            self.process.wait()
        if self.terminal is not None:
            os.close(self.terminal)


@pytest.fixture
def base(tmp_path):
    folder = tmp_path / "base" / TOOL
    folder.mkdir(parents=True)
    return folder.parent


# What the centre starts first: how it is laid out in the base folder, with the environment the
# centre then needs, the action that starts it and what the centre says of it (its first line of
# that kind).
def script_child(base, recorder_at):
    (base / TOOL / "kur.sh").write_text(f'exec "{recorder_at(base.parent / "recorder")}"\n')
    return {}, ["install_one", TOOL], INSTALLED


def tool_child(base, recorder_at):
    recorder_at(base / "Z47_Delmo.exe")  # the fourth place: beside the module
    return {}, ["launch_one", TOOL], ["status", f"▶ {TITLE} başlatıldı."]


def sample_child(base, recorder_at):
    shutil.rmtree(base / TOOL)
    shutil.copytree(STAGE / TOOL, base / TOOL)
    shim = recorder_at(base.parent / "python-shim" / "python3", stands_in_for_python=True)
    env = {"PATH": f"{shim.parent}:{os.environ['PATH']}", "HOME": str(base.parent / "home"),
           "XDG_DATA_HOME": str(base.parent / "data")}
    return env, ["install_one", TOOL], INSTALLED


CHILDREN = {"script": script_child, "tool": tool_child, "sample kur.sh's tool": sample_child}
CASES = [(session, child) for session in SESSIONS for child in ("script", "tool")]
# The sample's kur.sh writes to its standard output before it starts the tool: a dead output
# would end it there (EIO on a terminal that has been closed, SIGPIPE on a pipe), and the
# install would fail.
CASES += [(session, "sample kur.sh's tool") for session in ("no standard streams", "setsid, its terminal closed",
                                                              "output into a pipe whose reader has gone")]


@pytest.mark.parametrize("session, child", CASES, ids=[f"{s}-{c}" for s, c in CASES])
def test_what_the_centre_starts_begins_with_streams_and_default_signals(tmp_path, base, session, child):
    reports = tmp_path / "started"
    env, action, said = CHILDREN[child](base, lambda path, **kw: start_recorder(path, reports, **kw))
    centre = Centre(tmp_path, session, [action], env)
    try:
        assert centre.wait_for(lambda line: line[0] == said[0]) == said
        [started] = wait_for_starts(reports, 1)
        # Every signal at its default, none blocked.
        assert (started["ignored"] & ~LIBC_OWN, started["blocked"]) == (0, 0)
        # Descriptors 0-2 open: the centre's own streams where it has them to give, /dev/null
        # where not.  A script writes its output and error into files of their own, without a
        # name, in the temporary folder (the centre reads them back, then hands them on).
        expected = {fd: "/dev/null" if fd in centre.missing else centre.own(fd) for fd in (0, 1, 2)}
        if child == "sample kur.sh's tool":
            expected = {0: "/dev/null", 1: "/dev/null", 2: "/dev/null"}  # the tool is started on its own
        if child == "script":
            kept = [started["fds"].pop(fd) for fd in (1, 2)]
            assert len(set(kept)) == 2 and all(re.fullmatch(rf"{re.escape(TEMPORARY)}/\S+ \(deleted\)", k) for k in kept)
            expected = {0: expected[0]}
        assert started["fds"] == expected
        code, output = centre.close()
        assert code == 0, output
    finally:
        centre.end()


# Qt's scaling settings, which the centre gives itself where the user has set none, and what the
# user set of them before starting the centre.
QT_SCALING = ("QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING")
USERS_SCALING = {
    "neither": {},
    "one, to another value than the centre's": {"QT_AUTO_SCREEN_SCALE_FACTOR": "0"},
    "one, to the centre's value": {"QT_ENABLE_HIGHDPI_SCALING": "1"},
}
# What bash sets in the environment of every command it runs.
BASH_OWN = {"SHLVL", "_", "PWD", "OLDPWD"}


@pytest.mark.parametrize("child", ["script", "tool"])
@pytest.mark.parametrize("users", USERS_SCALING)
def test_what_the_centre_starts_gets_the_users_environment(tmp_path, base, users, child):
    # A Qt 5 tool started with the centre's settings would draw at another scale than when the
    # desktop's menu starts it.
    reports = tmp_path / "started"
    env, action, said = CHILDREN[child](base, lambda path, **kw: start_recorder(path, reports, **kw))
    env = {**dict.fromkeys(QT_SCALING), **USERS_SCALING[users], "Z47_KULLANICININ": "değeri", **env}
    centre = Centre(tmp_path, None, [action], env)
    try:
        assert centre.wait_for(lambda line: line[0] == said[0]) == said
        [started] = wait_for_starts(reports, 1)

        def as_the_user_gave_it(environment):
            return {name: value for name, value in environment.items() if name not in BASH_OWN}
        assert as_the_user_gave_it(started["environ"]) == as_the_user_gave_it(python_env(env))
        code, output = centre.close()
        assert code == 0, output
    finally:
        centre.end()


@pytest.mark.parametrize("session, signal_number", [("nohup", signal.SIGHUP),
                                                    ("a shell's background job", signal.SIGINT)])
def test_a_signal_ignored_when_the_centre_was_started_does_not_close_it(tmp_path, base, session, signal_number):
    started, hold = tmp_path / "başladı", tmp_path / "bekle"
    os.mkfifo(hold)
    (base / TOOL / "kur.sh").write_text(f'touch "{started}"\nread -r line < "{hold}"\n')
    centre = Centre(tmp_path, session, [["install_one", TOOL]])
    try:
        poll_until(started.exists, "the install starting", 60)
        # Still ignored, not caught: the kernel drops it, so it can never reach the window.
        state = centre.signal_state()
        assert state["SigIgn"] & mask([signal_number]) and not state["SigCgt"] & mask([signal_number])
        os.kill(centre.pid, signal_number)
        with open(hold, "w") as release:
            release.write("go\n")
        centre.wait_for(lambda line: line[0] == "box")
        assert [line[0] for line in centre.lines()] == ["ready", "status", "box"]
        # The signals it was not started ignoring still close it as its close button does.
        code, output = centre.close()
        assert code == 0, output
        assert [line[:2] for line in centre.lines()[3:]] == [["close", True], ["quit"]]
    finally:
        centre.end()
        release_if_held(hold)  # a script left waiting by a centre that failed
