// Z47InstallerCenter: the centre's only window and its program cards.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// The class `Z47InstallerCenter(QMainWindow)`.
py::object make_installer_center_class();

// Before the window is first shown: the size it opens at on the screen it is about to show on,
// as its showEvent would fit it, so that it is laid out once, at that size, rather than at its
// own size first where the screen is smaller.  Its native window is made for that (as showing
// it would), so that the frame is counted where the window system tells it before showing.
// Its place is left to the window system; showEvent fits the window once more, when shown.
void size_for_screen(py::handle window);

}  // namespace z47
