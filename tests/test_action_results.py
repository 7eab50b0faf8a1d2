"""What each action that runs scripts reports, side by side: a script that fails, and two
quick clicks on the same button."""
import pytest

from vocabulary import (ALL_INSTALLED, CENTRE_CAPTION, INSTALL_ERROR_CAPTION, TITLES, UNINSTALL_ERROR_CAPTION, failed_box,
                        failed_status, logged)

TOOL = "z47-system-network"

# An action: the window's method, whether it acts on a record, its script, the caption of its
# failure box, and what the window says once two runs of it have gone well.
ACTIONS = {
    "install": ("install_one", True, "kur.sh", INSTALL_ERROR_CAPTION, f"✓ {TITLES[TOOL]} başarıyla kuruldu ve başlatıldı."),
    "install-all": ("install_all", False, "kur.sh", INSTALL_ERROR_CAPTION, ALL_INSTALLED),
    "removal": ("uninstall_one", True, "kaldir.sh", UNINSTALL_ERROR_CAPTION, f"🛑 {TITLES[TOOL]} kaldırıldı."),
}


def ask(window, record_of, boxes, action):
    method, with_record, *_ = ACTIONS[action]
    boxes.answer = boxes.Yes  # the removal's question
    getattr(window, method)(*([record_of(TOOL)] if with_record else []))


@pytest.mark.parametrize("action, status", [("install", 2), ("install-all", 3), ("removal", 1), ("removal", 4)])
def test_a_failing_script_is_reported_with_its_exit_status(window, tool_tree, boxes, record_of, until_done, run_log,
                                                           action, status):
    _, _, script, caption, _ = ACTIONS[action]
    tool_tree.logging_script(TOOL, script, extra=f"exit {status}")
    ask(window, record_of, boxes, action)
    until_done(window)
    msg = f"{TOOL}/{script} betiği {status} çıkış koduyla sonlandı."
    # The box names the run log too; the status line keeps to the first line.
    assert [call for call in boxes.calls if call[0] != "question"] == [
        ("warning", window, caption, failed_box(logged(msg, run_log)))]
    assert window.lbl_status.text() == failed_status(msg)
    assert tool_tree.logged() == [f"{TOOL}/{script}"]


@pytest.mark.parametrize("action", ["install-all", "removal"])
def test_two_quick_clicks_give_two_runs_each_reported(window, tool_tree, boxes, record_of, until_done, action):
    _, _, script, _, done_text = ACTIONS[action]
    tool_tree.logging_script(TOOL, script)
    ask(window, record_of, boxes, action)
    ask(window, record_of, boxes, action)
    assert len(window._workers) == 2
    until_done(window)
    assert tool_tree.logged() == [f"{TOOL}/{script}"] * 2
    assert window.lbl_status.text() == done_text
    results = [call[:3] for call in boxes.calls if call[0] != "question"]
    assert results == ([("information", window, CENTRE_CAPTION)] * 2 if action == "install-all" else [])
