// Where the centre's window opens: its size and place on the screen at hand (X11, Windows,
// Wayland).
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// The smallest the window may be made, where the screen has room for that much.
inline constexpr int minimum_width = 760;
inline constexpr int minimum_height = 480;

// Before the window is first shown: the size it opens at on the screen it is about to show on,
// as its showEvent would fit it, so that it is laid out once, at that size, rather than at its
// own size first where the screen is smaller.  Its native window is made for that (as showing
// it would), so that the frame is counted where the window system tells it before showing.
// Its place is left to the window system; showEvent fits the window once more, when shown.
void size_for_screen(py::handle window);

// The window's showEvent(self, event) and moveEvent(self, event): fitted to its screen when it
// is first shown, and once more when the window manager has framed it (X11).  `class_cell`
// holds the window's class once it exists.
py::object show_event_method(py::list class_cell);
py::object move_event_method(py::list class_cell);

}  // namespace z47
