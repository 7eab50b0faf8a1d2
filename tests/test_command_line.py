"""The centre's command line, as main() reads it before anything of Qt is made: --help and
--version answer without a window or a display, a wrong option is refused with status 2, and
Qt's own options, plain words and whatever follows "--" open the window as before."""
import json
import os
import subprocess
import textwrap

import pytest

from helpers import PYTHON, project_version, python_env, run_python
from vocabulary import COMMAND, USAGE, option_needs_value, unknown_option

# main() in a fresh process, the words after "-c" its command line.  The module's QApplication
# is a subclass that notes that it was made and, once the loop runs, what a person would see;
# it then closes the window.  How main ended (SystemExit and its code) is written to
# Z47_TEST_SEEN, and the SystemExit goes on to end the process.
CENTRE = """
    import json, os, sys
    import Z47_Kurulum_Merkezi as m
    from PyQt5.QtCore import QTimer

    seen = {"application": False, "window": None}

    class ClosingApp(m.QApplication):
        def __init__(self, argv):
            seen["application"] = True
            super().__init__(argv)

        def exec_(self):
            seen["window"] = {
                "windows": [type(w).__name__ for w in self.topLevelWidgets() if w.isVisible()],
                "platform": self.platformName(),
                "style": self.style().objectName(),
                "right_to_left": self.layoutDirection() == m.Qt.RightToLeft,
                "style_sheet": self.styleSheet(),
                "arguments": self.arguments()[1:],
            }
            QTimer.singleShot(0, self.closeAllWindows)
            return super().exec_()

    m.QApplication = ClosingApp
    try:
        m.main()
    except SystemExit as end:
        seen["end"] = ["SystemExit", end.code]
        raise
    finally:
        with open(os.environ["Z47_TEST_SEEN"], "w", encoding="utf-8") as out:
            json.dump(seen, out)
"""


@pytest.fixture
def no_display(tmp_path):
    """An environment without any display, whose home and XDG folders are the test's own;
    run(*words) starts the centre in it and returns (the process, what the centre saw)."""
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    home = tmp_path / "home"
    seen = tmp_path / "seen.json"
    env = {"DISPLAY": None, "WAYLAND_DISPLAY": None, "QT_QPA_PLATFORM": None, "HOME": str(home),
           "XDG_CONFIG_HOME": str(home / ".config"), "XDG_CACHE_HOME": str(home / ".cache"),
           "XDG_DATA_HOME": str(home / ".local/share"), "XDG_RUNTIME_DIR": str(runtime), "Z47_TEST_SEEN": str(seen)}

    def run(*words):
        done = run_python(CENTRE, *words, env=env)
        assert seen.exists(), done.stderr
        return done, json.loads(seen.read_text(encoding="utf-8"))

    run.env = env
    run.seen = seen
    return run


@pytest.mark.parametrize("words, stdout", [
    (["--help"], USAGE),
    (["-h"], USAGE),
    (["--version"], f"{COMMAND} {project_version()}\n"),
    # The first word that decides, decides.
    (["--help", "--bogus"], USAGE),
    (["--version", "--help"], f"{COMMAND} {project_version()}\n"),
    # A value of Qt's is no option of its own; a plain word is harmless.
    (["-platform", "--version", "--help"], USAGE),
    (["belge.txt", "--version"], f"{COMMAND} {project_version()}\n"),
], ids=["help", "h", "version", "help-before-bogus", "version-before-help", "value-of-a-qt-option", "after-a-word"])
def test_help_and_version_answer_on_stdout_without_a_window_or_a_display(no_display, words, stdout):
    done, seen = no_display(*words)
    assert (done.returncode, done.stdout, done.stderr) == (0, stdout, "")
    assert seen["end"] == ["SystemExit", 0]
    assert not seen["application"]


@pytest.mark.parametrize("words, stderr", [
    (["--bogus"], unknown_option("--bogus")),
    (["-x"], unknown_option("-x")),
    (["--bogus", "--help"], unknown_option("--bogus")),
    (["belge.txt", "-x"], unknown_option("-x")),
    (["--help=evet"], unknown_option("--help=evet")),
    (["-reverse=1"], unknown_option("-reverse=1")),
    (["---platform", "offscreen"], unknown_option("---platform")),
    # Qt's -platform with nothing after it.
    (["-platform"], option_needs_value("-platform")),
    (["-reverse", "--style"], option_needs_value("--style")),
], ids=["bogus", "x", "bogus-before-help", "after-a-word", "help-with-a-value", "flag-with-a-value",
        "three-dashes", "platform-without-value", "style-without-value"])
def test_a_wrong_option_is_one_line_on_stderr_and_status_2_without_a_window(no_display, words, stderr):
    done, seen = no_display(*words)
    assert (done.returncode, done.stdout, done.stderr) == (2, "", stderr)
    assert seen["end"] == ["SystemExit", 2]
    assert not seen["application"]


# Each start names its platform on the command line, since the environment has none: a window
# that opens proves Qt was handed the platform, and what else Qt made of its options is looked
# at in the application.
@pytest.mark.parametrize("words, looked_at", [
    (["-platform", "offscreen"], {"platform": "offscreen", "arguments": []}),
    (["--platform", "offscreen"], {"platform": "offscreen", "arguments": []}),
    (["-platform=offscreen"], {"platform": "offscreen", "arguments": []}),
    (["--platform=offscreen"], {"platform": "offscreen", "arguments": []}),
    (["-platform", "offscreen", "-style", "windows"], {"style": "windows"}),
    (["--platform=offscreen", "-style=windows"], {"style": "windows"}),
    (["-platform", "offscreen", "--style", "windows"], {"style": "windows"}),
    (["-platform", "offscreen", "-reverse"], {"right_to_left": True}),
    (["-platform", "offscreen", "-stylesheet", "/yok/gorunum.qss"], {"style_sheet": "file:////yok/gorunum.qss"}),
    (["-platform", "offscreen", "--stylesheet=/yok/gorunum.qss"], {"style_sheet": "file:////yok/gorunum.qss"}),
    # X11's options: Qt's offscreen platform leaves them alone, and so does the centre.
    (["-platform", "offscreen", "-display", ":1", "-geometry", "800x600+0+0"],
     {"arguments": ["-display", ":1", "-geometry", "800x600+0+0"]}),
    (["-platform", "offscreen", "-qwindowgeometry", "900x700+10+10", "-qwindowtitle", "--help", "-widgetcount"],
     {"arguments": []}),
    # Words without a dash (a file, an address) and whatever follows "--" are not options,
    # neither the centre's nor Qt's.
    (["-platform", "offscreen", "belge.txt", "https://ornek.org/", "-"],
     {"arguments": ["belge.txt", "https://ornek.org/", "-"]}),
    (["-platform", "offscreen", "--", "--help", "--bogus", "-reverse"], {"right_to_left": False, "arguments": []}),
], ids=["platform", "platform-two-dashes", "platform-equals", "platform-two-dashes-equals", "style", "style-equals",
        "style-two-dashes", "reverse", "stylesheet", "stylesheet-equals", "x11", "qt-window-options",
        "plain-words", "after-double-dash"])
def test_qt_options_and_plain_words_open_the_window(no_display, words, looked_at):
    done, seen = no_display(*words)
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
    assert seen["end"] == ["SystemExit", 0]
    window = seen["window"]
    assert window["windows"] == ["Z47InstallerCenter"]
    assert {key: window[key] for key in looked_at} == looked_at


@pytest.mark.parametrize("words, status", [(["--help"], 0), (["--version"], 0), (["--bogus"], 2)])
def test_without_standard_streams_nothing_is_said_and_the_status_stays(no_display, words, status):
    # Started with descriptors 1 and 2 closed, Python has no sys.stdout or sys.stderr (None), as
    # a program started from a desktop on Windows has none.
    started = subprocess.run(["/bin/sh", "-c", 'exec "$@" >&- 2>&-', "sh", PYTHON, "-c", textwrap.dedent(CENTRE),
                              *words], env=python_env(no_display.env), timeout=120)
    assert started.returncode == status
    seen = json.loads(no_display.seen.read_text(encoding="utf-8"))
    assert seen["end"] == ["SystemExit", status]
    assert not seen["application"]


def test_the_module_documentation_names_the_version_the_command_prints(no_display):
    done, _ = no_display("--version")
    version = done.stdout.split()[-1]
    documented = run_python("import Z47_Kurulum_Merkezi as m; print(m.__doc__)").stdout
    assert f"Sürüm {version}\n" in documented
    assert version == project_version()
