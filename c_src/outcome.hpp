// What an action tells the user when it is done: its status line, then, where it has one, its
// box.  One helper, so that every action says it the same way.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

enum class Box { none, information, warning };  // QMessageBox.information, .warning

// Writes `status` to the window's status line (unless the window waits to close while other
// runs have still to report: background_runs.hpp outcome_may_show), then shows the box.
void tell(py::handle window, py::handle status, Box box = Box::none, const char* caption = nullptr,
          py::handle text = py::handle());

}  // namespace z47
