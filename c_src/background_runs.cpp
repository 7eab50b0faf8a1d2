// The background runs: see background_runs.hpp.
//
// In Python terms the runner is
//
//     def _run_scripts_async(self, scripts, status_txt, on_finished):
//         self.lbl_status.setText(status_txt)
//         worker = ScriptWorker(scripts)
//         self._workers.append(worker)
//         def _done(ok, msg):
//             if worker in self._workers: self._workers.remove(worker)
//             on_finished(ok, msg)
//         worker.done_signal.connect(_done)
//         worker._turn_signal.connect(lambda: self.lbl_status.setText(status_txt))  # queued: its turn
//         try:
//             worker.start()            # takes its place in the queue
//             runs_to_report += 1       # _done takes one off
//         except Exception as error:    # the thread could not be made: no result will come
//             self._workers.remove(worker)
//             on_finished(False, str(error))
#include "background_runs.hpp"

#include "module.hpp"
#include "names.hpp"
#include "run_queue.hpp"
#include "slot_support.hpp"
#include "texts.hpp"

#include <Python.h>

namespace z47 {
namespace {

// Runs started by a window's runner whose result has not come back yet.  Touched on the GUI
// thread only.
std::size_t runs_to_report = 0;

// Windows waiting to close until no script runs (weak references).
py::list& closing_windows()
{
    static py::list* windows = new py::list();
    return *windows;
}

void close_idle_windows();
bool waits_to_close(py::handle window);

// ---- the runner ----------------------------------------------------------------------------

// The result handler of one run, `_done(ok, msg)`: forget the worker, then hand the result to
// the caller, even when the window itself is gone (the caller's callback decides what that
// means).
py::object make_done(py::handle self, py::handle worker, py::handle on_finished)
{
    return callback("_done", [window_ref = weak(self), worker_ref = weak(worker),
                              on_finished = py::reinterpret_borrow<py::object>(on_finished)](py::handle ok,
                                                                                             py::handle msg) {
        py::object window = deref(window_ref), worker = deref(worker_ref);
        if (runs_to_report > 0)
            --runs_to_report;
        if (!window.is_none()) {
            py::list workers = window.attr(names::_workers);
            if (!worker.is_none() && workers.contains(worker))
                workers.attr("remove")(worker);
        }
        from_slot(on_finished, [&] { on_finished(ok, msg); });
    });
}

// A queued run whose turn has come: its "⏳ …" text is shown again, since results of earlier
// runs have replaced it meanwhile.  Not in a window that is waiting to close: its line says so.
py::object make_turn_notice(py::handle self, py::handle status_txt)
{
    return callback("_turn", [window_ref = weak(self), text = py::reinterpret_borrow<py::object>(status_txt)]() {
        from_slot(window_ref, [&] {
            py::object window = deref(window_ref);
            if (is_alive(window) && !waits_to_close(window))
                window.attr(names::lbl_status).attr("setText")(text);
        });
    });
}

// ---- closing once the scripts are done -----------------------------------------------------

bool waits_to_close(py::handle window)
{
    for (py::handle ref : closing_windows())
        if (deref(ref).is(window))
            return true;
    return false;
}

void close_idle_windows()
{
    if (scripts_running() || py::len(closing_windows()) == 0)
        return;
    // A result box may still be open; the window goes once it has been read.
    py::object app = global(names::QApplication);
    if (!app.attr("activeModalWidget")().is_none()) {
        py::module_::import("PyQt5.QtCore").attr("QTimer").attr("singleShot")(
            200, callback("_close_idle_windows", []() {
                from_slot(py::none(), [] { close_idle_windows(); });
            }));
        return;
    }
    py::list windows = copy_of(closing_windows());
    closing_windows().attr("clear")();
    for (py::handle ref : windows) {
        py::object window = deref(ref);
        if (is_alive(window))
            window.attr("close")();
    }
}

}  // namespace

py::object run_scripts_async_method()
{
    const std::vector<std::pair<std::string, std::string>> annotations = {
        {"scripts", "List[Path]"}, {"status_txt", "str"}, {"on_finished", "Callable[[bool, str], None]"},
        {"return", "None"}};
    when_a_worker_has_finished(close_idle_windows);  // a window waiting to close may go then
    return window_method(names::_run_scripts_async, {"self", "scripts", "status_txt", "on_finished"}, annotations,
                         [](py::handle self, py::handle scripts, py::handle status_txt, py::handle on_finished) {
        self.attr(names::lbl_status).attr("setText")(status_txt);
        py::object worker = global(names::ScriptWorker)(scripts);
        self.attr(names::_workers).attr("append")(worker);
        worker.attr(names::done_signal).attr("connect")(make_done(self, worker, on_finished));
        worker.attr(names::_turn_signal).attr("connect")(make_turn_notice(self, status_txt));  // queued: its turn
        try {
            worker.attr("start")();
            ++runs_to_report;
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_Exception))
                throw;
            // The thread was never made, so no result will come from it: report the failure the
            // way a run that failed reports it.
            self.attr(names::_workers).attr("remove")(worker);
            py::str message(error.value());
            from_slot(on_finished, [&] { on_finished(false, message); });
        }
    });
}

void close_when_scripts_end(py::handle window)
{
    if (!waits_to_close(window))
        closing_windows().append(weak(window));
}

bool outcome_may_show(py::handle window)
{
    return runs_to_report == 0 || !waits_to_close(window);
}

}  // namespace z47
