// Where the centre's window opens: its size and place on the screen at hand, on X11, Windows
// and Wayland alike.  The window (main_window.cpp) is made at its own size; it is fitted here
// before it is first shown (size_for_screen), when it is shown (showEvent) and, on X11, once
// the window manager has framed it (moveEvent).
#include "window_placement.hpp"

#include "module.hpp"
#include "names.hpp"
#include "python_values.hpp"
#include "qt_objects.hpp"

#include <algorithm>
#include <string>

namespace z47 {
namespace {

// ---- opening on the screen at hand ---------------------------------------------------------
//
// The window opens at the size the constructor gave it where that fits the available area of
// its screen (the screen less task bars and panels, in the window's logical pixels), and
// otherwise as large as that area allows; its minimum shrinks only where the area is smaller
// still, and the window is moved inside the area.  The frame the window manager adds counts:
// it is known when the window is shown on Windows, and on X11 only once the window manager has
// framed it (the first move after showing), when the window is fitted once more.
//
// A Wayland compositor tells its clients neither where their windows are nor what its panels
// leave free (the available area is the whole output), places windows itself and ignores moves;
// the title bar (Qt's own, or the compositor's) is not known when the window is shown either.
// There the window opens at its size where that leaves room on the output for a title bar and
// a panel, and otherwise maximized: the compositor then gives it exactly the free area.

bool frame_known(py::handle self)
{
    return !self.attr("frameGeometry")().attr("size")().equal(self.attr("geometry")().attr("size")());
}

// What a Wayland window keeps free of its output, in logical pixels: a title bar and a panel
// (Qt's title bar is 30 pixels high with 3-pixel borders; panels are 32 to 56 pixels high).
constexpr int wayland_room_w = 16;
constexpr int wayland_room_h = 96;

bool on_wayland()
{
    return py::str(global(names::QApplication).attr("platformName")()).cast<std::string>().starts_with("wayland");
}

void fit_to_output(py::handle self, py::handle screen)
{
    py::object output = screen.attr("geometry")();
    const int room_w = output.attr("width")().cast<int>() - wayland_room_w;
    const int room_h = output.attr("height")().cast<int>() - wayland_room_h;
    self.attr("setMinimumSize")(std::min(minimum_width, room_w), std::min(minimum_height, room_h));
    if (self.attr("width")().cast<int>() > room_w || self.attr("height")().cast<int>() > room_h)
        self.attr("setWindowState")(self.attr("windowState")() | global(names::Qt).attr("WindowMaximized"));
}

// Fits the window's size, and where `place` is set its place, to its screen.
void fit_to_screen(py::handle self, bool place)
{
    py::object screen = self.attr("screen")();
    if (screen.is_none())
        return;
    if (on_wayland()) {
        fit_to_output(self, screen);
        return;
    }
    py::object area = screen.attr("availableGeometry")();
    py::object frame = self.attr("frameGeometry")();
    const int frame_w = frame.attr("width")().cast<int>() - self.attr("width")().cast<int>();
    const int frame_h = frame.attr("height")().cast<int>() - self.attr("height")().cast<int>();
    // At a fractional scale the window's size is rounded to the screen's pixels, which can add
    // one: a logical pixel less keeps the frame inside the area.
    const double ratio = screen.attr("devicePixelRatio")().cast<double>();
    const int rounding = ratio == static_cast<int>(ratio) ? 0 : 1;
    const int room_w = area.attr("width")().cast<int>() - frame_w - rounding;
    const int room_h = area.attr("height")().cast<int>() - frame_h - rounding;
    self.attr("setMinimumSize")(std::min(minimum_width, room_w), std::min(minimum_height, room_h));
    const int width = std::min(self.attr("width")().cast<int>(), room_w);
    const int height = std::min(self.attr("height")().cast<int>(), room_h);
    self.attr("resize")(width, height);
    if (!place)
        return;

    const int left = area.attr("left")().cast<int>(), top = area.attr("top")().cast<int>();
    const int x = std::clamp(frame.attr("x")().cast<int>(), left, left + room_w - width);
    const int y = std::clamp(frame.attr("y")().cast<int>(), top, top + room_h - height);
    if (x != frame.attr("x")().cast<int>() || y != frame.attr("y")().cast<int>())
        self.attr("move")(x, y);
}

// Whether the window still waits for its frame, to be fitted once more.
constexpr const char* fit_pending = "_z47_fit_when_framed";

}  // namespace

void size_for_screen(py::handle window)
{
    // Its native window first: where the window system tells the frame it adds before the
    // window is shown (Windows), the size leaves room for the frame at once.
    window.attr("winId")();
    fit_to_screen(window, false);
}


py::object show_event_method(py::list class_cell)
{
    return event_handler(names::Z47InstallerCenter, "showEvent", class_cell, [](py::handle base, py::handle self, py::handle event) {
        base.attr("showEvent")(event);
        if (truth(event.attr("spontaneous")()) || truth(self.attr("property")("_z47_fitted")))
            return;
        self.attr("setProperty")("_z47_fitted", true);
        fit_to_screen(self, true);
        self.attr("setProperty")(fit_pending, !frame_known(self) && !on_wayland());
    });
}

py::object move_event_method(py::list class_cell)
{
    return event_handler(names::Z47InstallerCenter, "moveEvent", class_cell, [](py::handle base, py::handle self, py::handle event) {
        base.attr("moveEvent")(event);
        if (truth(self.attr("property")(fit_pending)) && frame_known(self)) {
            self.attr("setProperty")(fit_pending, false);
            fit_to_screen(self, true);
        }
    });
}

}  // namespace z47
