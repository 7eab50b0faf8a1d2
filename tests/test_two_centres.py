"""Two centres of one user (two clicks on the menu entry) run their scripts one run at a time, as
one centre does: a run whose turn comes while the other centre's runs waits, and says so."""
import json
import os
import subprocess

from helpers import SUCCESS, poll_until, release_if_held, release_when_held, start_python

WAITING = "⏳ Başka bir Z47 Kurulum Merkezi penceresindeki işlem bitene kadar bekleniyor..."

# A centre through main() that runs one script when its window is up and writes down each text
# its status line shows, then its result, as JSON lines on standard output.
CENTRE = """
    import json, sys
    import Z47_Kurulum_Merkezi as m
    from PyQt5.QtCore import QTimer
    def say(*what):
        print(json.dumps(what), flush=True)
    class App(m.QApplication):
        def exec_(self):
            window = next(w for w in self.topLevelWidgets() if isinstance(w, m.Z47InstallerCenter))
            shown = [None]
            def watch():
                if window.lbl_status.text() != shown[0]:
                    shown[0] = window.lbl_status.text()
                    say("status", shown[0])
                QTimer.singleShot(10, watch)
            def done(ok, msg):
                say("result", ok, msg, window.lbl_status.text())
                QTimer.singleShot(0, window.close)
            window._run_scripts_async([m.Path(sys.argv[1])], "⏳ kuruluyor", done)
            watch()
            return super().exec_()
    m.QApplication = App
    m.main()
"""


def test_a_second_centre_waits_for_the_first_ones_run_and_says_so(tmp_path):
    log, fifo = tmp_path / "sıra.log", tmp_path / "bekle"
    os.mkfifo(fifo)
    first, second = tmp_path / "birinci.sh", tmp_path / "ikinci.sh"
    first.write_text(f'echo "1 başladı" >> "{log}"\nread -r line < "{fifo}"\necho "1 bitti" >> "{log}"\n')
    second.write_text(f'echo "2 başladı" >> "{log}"\n')
    centres = []
    try:
        centres.append(start_python(CENTRE, first, stdout=subprocess.PIPE, text=True))
        poll_until(log.exists, "the first centre's script starting", process=centres[0])
        centres.append(start_python(CENTRE, second, stdout=subprocess.PIPE, text=True))
        said = []
        while ["status", WAITING] not in said:  # what the second centre's line shows, until it waits
            line = centres[1].stdout.readline()
            assert line, f"the second centre ended first, having said {said}"
            said.append(json.loads(line))
        assert log.read_text(encoding="utf-8").splitlines() == ["1 başladı"]  # it waits indeed
        release_when_held(fifo, "the first centre's script reading its fifo", process=centres[0])
        ended = [centre.communicate(timeout=60)[0] for centre in centres]
    finally:
        release_if_held(fifo)
        for centre in centres:
            if centre.poll() is None:
                centre.kill()
            centre.communicate()
    assert [centre.returncode for centre in centres] == [0, 0]
    assert log.read_text(encoding="utf-8").splitlines() == ["1 başladı", "1 bitti", "2 başladı"]
    # Once the other centre's run is over, the second one's own text is back while it runs.
    assert json.loads(ended[1].splitlines()[-1]) == ["result", True, SUCCESS, "⏳ kuruluyor"]
