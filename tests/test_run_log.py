"""The run log: each run's output and result appended to one file in the user's state folder,
the newest runs kept within its size, and never the reason a run fails."""
import re

import pytest

from helpers import SUCCESS

HEADING = re.compile(r"=== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4} ===")
MAX_BYTES = 1 << 20


def entries(log) -> list:
    """The log's runs, each as its lines, the time of its heading left out."""
    runs = []
    for line in log.read_bytes().decode("utf-8", "backslashreplace").splitlines():
        if HEADING.fullmatch(line):
            runs.append([])
        else:
            runs[-1].append(line)
    return runs


def test_each_run_is_logged_with_what_its_scripts_wrote_and_its_result(run_worker, tool_tree, run_log):
    failing = tool_tree.script("z47-delmo", "kur.sh", 'echo "kuruluyor"\necho "olmadı" >&2\nexit 1')
    skipped = tool_tree.folder("z47-cloud") / "kur.sh"  # never there: not run, not logged
    good = tool_tree.script("z47-linux-monitor", "kur.sh", 'echo "tamam"')
    failed = run_worker([failing, skipped])
    assert run_worker([good]) == (True, SUCCESS)
    assert run_log.read_text(encoding="utf-8").startswith("=== ")
    assert entries(run_log) == [
        [f"--- {failing}", "[çıktı]", "kuruluyor", "[hata çıktısı]", "olmadı",
         "Sonuç: z47-delmo/kur.sh betiği 1 çıkış koduyla sonlandı.", "",
         "z47-delmo/kur.sh betiğinin son hata çıktısı:", "olmadı", ""],
        [f"--- {good}", "[çıktı]", "tamam", f"Sonuç: {SUCCESS}", ""],
    ]
    assert failed[1].endswith(f"\n\nBetiklerin tüm çıktısı ve sonucu şu dosyada: {run_log}")
    assert run_log.stat().st_mode & 0o777 == 0o600 and run_log.parent.stat().st_mode & 0o777 == 0o700


def test_the_log_keeps_the_newest_runs_within_its_size(run_worker, tool_tree, run_log):
    # Each run writes more than the log keeps of a stream; twenty of them outgrow the log.
    for number in range(20):
        script = tool_tree.script("z47-delmo", "kur.sh", f'head -c 200000 /dev/zero | tr "\\0" x\necho; echo "çalışma {number}"')
        assert run_worker([script]) == (True, SUCCESS)
    kept = entries(run_log)
    assert run_log.stat().st_size <= MAX_BYTES
    assert 10 <= len(kept) < 20  # the oldest went, whole runs at a time
    numbers = [int(run[-3].split()[-1]) for run in kept]
    assert numbers == list(range(20 - len(kept), 20))
    assert all(run[1] == "[çıktı]" and run[2].startswith("[… ilk ") for run in kept)


@pytest.mark.parametrize("state", [
    {"XDG_STATE_HOME": "{tmp}/dosya"},                 # the state folder is a file
    {"XDG_STATE_HOME": "göreli/yol", "HOME": None},    # relative, so not counted; no home either
], ids=["a-file", "no-folder-at-all"])
def test_a_log_that_cannot_be_written_changes_no_result(run_worker, tool_tree, tmp_path, monkeypatch, state):
    (tmp_path / "dosya").write_text("")
    for name, value in state.items():
        if value is None:
            monkeypatch.delenv(name, raising=False)
        else:
            monkeypatch.setenv(name, value.format(tmp=tmp_path))
    good = tool_tree.script("z47-linux-monitor", "kur.sh", "exit 0")
    bad = tool_tree.script("z47-delmo", "kur.sh", "exit 4")
    assert run_worker([good]) == (True, SUCCESS)
    assert run_worker([bad]) == (False, "z47-delmo/kur.sh betiği 4 çıkış koduyla sonlandı.")  # no log to name
