// What an action tells the user when it is done: its status line, then, where it has one, its
// box.  One helper, so that every action says it the same way.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

enum class Box { none, information, warning };  // QMessageBox.information, .warning

// Whether the status line may take what the action says.  It keeps its text while the window
// waits to close and other runs have still to report (runs.hpp decides that when it hands a
// run's result on): the line says why the window waits, and a finished result must not stand
// for work that goes on.  The box still tells what happened.
enum class StatusLine { write, keep };

// Writes `status` to the window's status line unless `line` says keep, then shows the box.
void tell(py::handle window, StatusLine line, py::handle status, Box box = Box::none, const char* caption = nullptr,
          py::handle text = py::handle());

// A failed action, told as every failure is: the status line takes the message's first line (a
// failed run's message goes on with what its scripts said and where its log is, for the box),
// then a warning box with the action's caption says it whole.
void tell_failure(py::handle window, StatusLine line, const char* caption, py::handle message);

}  // namespace z47
