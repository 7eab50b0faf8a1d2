// The window's runner: what the window asks of the background runs (run these scripts, saying
// this, then call that), and a window that closes itself once the scripts it is waiting for
// are done.  The queue and the workers still alive are run_queue.hpp's.
#pragma once

#include <pybind11/pybind11.h>


namespace z47 {

namespace py = pybind11;


// The window's method _run_scripts_async(self, scripts, status_txt, on_finished).
py::object run_scripts_async_method();

// Closes `window` as soon as no script runs any more.
void close_when_scripts_end(py::handle window);

// Whether a run's outcome may take `window`'s status line now.  Not while the window waits to
// close and other runs have still to report: its line says that it waits (the outcome's box
// still tells what happened), so a finished result never stands for the state of work that
// goes on.  The last run's outcome is shown as usual.
bool outcome_may_show(py::handle window);

}  // namespace z47
