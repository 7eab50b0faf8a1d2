"""The window as it opens as a native Wayland client (Qt's wayland plugin, as KDE Plasma runs Qt
programs) under weston's desktop shell, whose panel takes the top of the output.  Wayland tells
a client neither where its window is nor what the panel leaves free, so the window is whole
only if its frame (Qt's own title bar included) fits the output less the panel; a picture of
the output from weston's screenshooter shows the foot of the window, status line included.
The pictures are kept in build/screenshots."""
import shutil
import signal

import pytest
from PyQt5.QtGui import QImage

from desktop import DESIGNED_SIZE, WESTON_PANEL, start_probed_centre, wayland_desktop
from helpers import ROOT

SHOTS = ROOT / "build" / "screenshots"


def rows(image: QImage) -> list:
    """The image's rows of pixels as bytes (4 bytes a pixel, no alpha)."""
    image = image.convertToFormat(QImage.Format_RGB32)
    data = image.constBits().asstring(image.sizeInBytes())
    line, width = image.bytesPerLine(), image.width() * 4
    return [data[y * line:y * line + width] for y in range(image.height())]


def where_it_shows(part: list, screen: list):
    """(x, y) in pixels where the rows `part` show whole, one below the other, in `screen`."""
    for y in range(len(screen) - len(part) + 1):
        at = screen[y].find(part[0])
        while at != -1:
            if at % 4 == 0 and all(screen[y + i][at:at + len(row)] == row for i, row in enumerate(part)):
                return at // 4, y
            at = screen[y].find(part[0], at + 1)
    return None


@pytest.mark.slow
@pytest.mark.parametrize("output, scale, maximized", [
    ((1366, 768), 1, True),     # a laptop: the window and its title bar are taller than the free area
    ((1366, 768), 2, True),     # the same area on a screen of twice the pixels, at 200 %
    ((1920, 1080), 1, False),   # room enough: the window opens at its own size
], ids=["1366x768", "1366x768-at-200", "1920x1080"])
def test_the_whole_window_shows_on_a_wayland_desktop(tmp_path, output, scale, maximized):
    with wayland_desktop(tmp_path / "weston", output, scale) as desktop:
        env = {**desktop.env, "QT_QPA_PLATFORM": "wayland", "DISPLAY": None}
        run = start_probed_centre(None, tmp_path / "centre", env=env)
        try:
            window = run.window()
            shot, picture = desktop.screenshot(tmp_path / "shot")
        finally:
            run.process.send_signal(signal.SIGTERM)  # as the session ends it
            ended = run.process.wait(timeout=60)
            errors = run.process.stderr.read()
            run.process.stderr.close()
    assert (ended, errors) == (0, "")

    logical = output  # weston's output size is in logical pixels: its picture has `scale` times as many
    assert window["ratio"] == scale and window["screen"] == [0, 0, *logical], window
    frame = window["frame"][2:]
    assert frame[0] <= logical[0] and frame[1] <= logical[1] - WESTON_PANEL, (frame, logical)
    assert window["maximized"] == maximized, window
    if maximized:  # the free area, as the compositor gives it
        assert frame == [logical[0], logical[1] - WESTON_PANEL], window
    else:
        assert window["client"][2:] == list(DESIGNED_SIZE), window

    # The foot of the window (its status line and what lies below it) shows whole on the output,
    # below the panel.
    grab = rows(QImage(str(tmp_path / "centre" / "window.png")))
    status_top = window["status"][1] - window["client"][1]
    foot = grab[status_top * scale:]
    found = where_it_shows(foot, rows(shot))
    assert found is not None, f"the window's foot is not on the output: {picture}"
    assert found[1] >= WESTON_PANEL * scale, found
    SHOTS.mkdir(parents=True, exist_ok=True)
    shutil.copy(picture, SHOTS / f"wayland-{output[0]}x{output[1]}-at-{scale * 100}.png")
