"""A failed run says why: after what ended badly, the last lines each such script wrote to its
error output, readable and cut to a readable size whatever came before; and the box names the
run log.  What the scripts write still reaches the centre's own error output."""
import shutil

import pytest

from helpers import STAGE
from vocabulary import INSTALL_ERROR_CAPTION, TITLES, failed_box, failed_status, logged, script_said

FAILED = "z47-delmo/kur.sh betiği 1 çıkış koduyla sonlandı."


@pytest.mark.parametrize("writes, said", [
    # The last non-empty lines, at most four, blank ones and trailing spaces left out.
    ('printf "bir\\niki\\n\\nüç\\ndört\\nbeş\\n\\n  \\n"', "iki\nüç\ndört\nbeş"),
    # Megabytes of binary output before them change nothing.
    ('head -c 3000000 /dev/urandom; printf "\\nson söz\\n"', "son söz"),
    # Bytes that are no text, and control characters (a terminal's colours), shown as escapes.
    ('printf "bozuk \\377\\376 metin\\n\\033[31mkırmızı\\033[0m\\tsekme\\n"',
     "bozuk \\xff\\xfe metin\n\\x1b[31mkırmızı\\x1b[0m\tsekme"),
    # One long line keeps its end.
    ('printf "%0500d\\n" 7', "…" + "0" * 399 + "7"),
], ids=["last-lines", "after-binary", "not-text", "long-line"])
def test_a_failed_script_s_last_error_lines_end_its_result(run_worker, tool_tree, run_log, writes, said):
    script = tool_tree.script("z47-delmo", "kur.sh", f"{writes} >&2\nexit 1")
    assert run_worker([script]) == (False, logged(f"{FAILED}\n\n{script_said('z47-delmo/kur.sh', said)}", run_log))


def test_only_the_scripts_that_failed_are_heard_and_a_silent_one_adds_nothing(run_worker, tool_tree, run_log):
    scripts = [tool_tree.script("z47-linux-monitor", "kur.sh", 'echo "uyarı ama sorun yok" >&2'),
               tool_tree.script("z47-delmo", "kur.sh", 'echo "Delmo kurulamadı" >&2\nexit 2'),
               tool_tree.script("z47-cloud", "kur.sh", "exit 3")]
    assert run_worker(scripts) == (False, logged(
        "z47-delmo/kur.sh betiği 2 ve z47-cloud/kur.sh betiği 3 çıkış koduyla sonlandı.\n\n"
        + script_said("z47-delmo/kur.sh", "Delmo kurulamadı"), run_log))


def test_what_a_script_writes_still_reaches_the_centres_own_streams(run_worker, tool_tree, capfd):
    script = tool_tree.script("z47-delmo", "kur.sh", 'echo "çıktı"\necho "hata" >&2\nexit 1')
    run_worker([script])
    out, err = capfd.readouterr()
    assert ("çıktı\n", "hata\n") == (out, err)


def test_a_shipped_install_that_fails_tells_the_user_why_in_its_box(window, centre, boxes, tmp_path, monkeypatch,
                                                                     record_of, until_done, run_log):
    # The shipped kur.sh of a tool whose app.py has gone: it explains itself in Turkish on its
    # error output, and the box ends with that, then names the run log.
    tool = "z47-delmo"
    base = tmp_path / "merkez"
    shutil.copytree(STAGE / tool, base / tool)
    (base / tool / "app.py").unlink()
    monkeypatch.setattr(centre, "BASE_Z47_DIR", centre.Path(str(base)))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    window.install_one(record_of(tool))
    until_done(window)
    reason = f"{TITLES[tool]} kurulamadı: {base / tool / 'app.py'} okunamıyor."
    assert boxes.calls == [("warning", window, INSTALL_ERROR_CAPTION,
                            failed_box(logged(f"{FAILED}\n\n{script_said('z47-delmo/kur.sh', reason)}", run_log)))]
    assert window.lbl_status.text() == failed_status(FAILED)  # the status line keeps to one line
