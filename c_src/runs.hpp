// The centre's runs of scripts, from the window's runner to the result: the class ScriptWorker,
// the window's _run_scripts_async, and what the module remembers about runs meanwhile (the
// queue, the runs under way, the results still to come, the windows waiting to close), all in
// one unit (runs.cpp).
#pragma once

#include "status_and_box.hpp"

#include <pybind11/pybind11.h>

#include <functional>
#include <source_location>

namespace z47 {

namespace py = pybind11;

// The class `ScriptWorker(QThread)` with its `done_signal(bool, str)`.
py::object make_script_worker_class();

// The window's method _run_scripts_async(self, scripts, status_txt, on_finished).
py::object run_scripts_async_method();

// The completion callback `_after(ok, msg)` of a run that `window` asks for, made where its
// body is written.  On the GUI thread, for a window that still exists on both sides, it calls
// `body(window, line, ok, message)`; `line` says whether the outcome may take the window's
// status line now (status_and_box.hpp: not while the window waits to close and other runs
// have still to report), decided here, where the runs are known.
using ReplyBody = std::function<void(py::handle window, StatusLine line, bool ok, py::str message)>;
py::object reply_to(py::handle window, ReplyBody body, std::source_location where = std::source_location::current());

// True while any run's thread runs (or waits for its turn).
bool scripts_running();

// Closes `window` as soon as no script runs any more.
void close_when_scripts_end(py::handle window);

// Lets every run that has begun run all its scripts to their end (the ones waiting for their
// turn too), from whatever thread: when the process is about to end, so that no install is cut
// off and no running thread is destroyed.
void let_running_scripts_finish();

// Called by main once the event loop has returned: lets the running scripts finish, then the
// runs end.
void finish_running_scripts();

// The same wait as a callable for the interpreter's exit: a program that ends without going
// through main still lets its scripts finish.
py::object make_exit_wait();

}  // namespace z47
