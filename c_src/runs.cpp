// The centre's runs of scripts: every run from the window's runner to its result, and what the
// module remembers about runs meanwhile (see runs.hpp).  As Python it would read:
//
//     class ScriptWorker(QThread):
//         """Arayüzün donmaması için kurulum betiklerini arka planda çalıştırır."""
//         done_signal = pyqtSignal(bool, str)
//         _turn_signal = pyqtSignal()                      # a queued run's turn has come
//         _waiting_signal = pyqtSignal()                   # it waits for another centre's run
//
//         def __init__(self, scripts: List[Path]) -> None:
//             super().__init__()
//             self.scripts = scripts
//
//         def start(self, *args):                          # QThread.start, at the click
//             if self.isRunning() or RUNS.waits(self): return  # Qt does nothing: no new run
//             run = RUNS.begin(self, plan_of(self.scripts, at_click=True))  # the plan (see
//             try:                                         # script_plan.cpp) and its place in
//                 self.finished.connect(lambda: RUNS.thread_finished(self))  # the queue, in
//                 if not RUNS.queue.is_turn(run.ticket):   # click order
//                     self._turn_signal.connect(RUNS.start_runs_whose_turn_came)  # a thread
//                     return                               # only from its turn on
//                 super().start(*args)
//                 if not self.isRunning() and not self.isFinished():      # no thread was made
//                     raise RuntimeError("Arka plan iş parçacığı başlatılamadı; ...")
//             except BaseException:
//                 RUNS.end(run); raise                     # its place goes: no one waits for it
//
//         def run(self) -> None:                           # on the worker's thread
//             run = RUNS.take(self) or RUNS.begin(self, None)  # run() called directly: its own
//             with Turn(run):                              # left however the thread leaves
//                 if RUNS.queue.wait_for_turn(run.ticket):  # one run at a time, in click order
//                     self._turn_signal.emit()             # it waited: its text is shown again
//                 ok, msg = run_planned_scripts(run.plan or plan_of(self.scripts),
//                                               waiting=self._waiting_signal.emit,
//                                               going_on=self._turn_signal.emit)
//                 self.done_signal.emit(ok, msg)           # before the next run's turn, so
//             run.thread_done = True                       # results come in click order
//             RUNS.pass_the_turn()                         # the run waiting for it may go
//
//     def _run_scripts_async(self, scripts, status_txt, on_finished):  # the window's runner
//         self.lbl_status.setText(status_txt)
//         worker = ScriptWorker(scripts)
//         self._workers.append(worker)
//         def _done(ok, msg):
//             RUNS.results_to_come -= 1
//             if worker in self._workers: self._workers.remove(worker)
//             on_finished(ok, msg)
//         worker.done_signal.connect(_done)
//         worker._turn_signal.connect(lambda: self.lbl_status.setText(status_txt))  # not closing
//         worker._waiting_signal.connect(lambda: self.lbl_status.setText(WAITING))    # ditto
//         try:
//             worker.start()
//             RUNS.results_to_come += 1                    # _done takes one off
//         except Exception as error:                       # the thread could not be made: no
//             self._workers.remove(worker)                 # result will come from it
//             on_finished(False, str(error))
//
// Every way a run ends goes through RUNS.end (end_run below): once its thread has finished
// after the result was sent (and the window it was for may be gone by then), when no thread
// could be made for it, and at the interpreter's exit, once its thread has been waited for.
// A thread that the runtime unwinds while the interpreter shuts down leaves the queue on its
// way out (the queue needs no interpreter); the rest of its run ends with the process.
#include "runs.hpp"

#include "module.hpp"
#include "names.hpp"
#include "native_function.hpp"
#include "platform_rules.hpp"
#include "python_values.hpp"
#include "qt_objects.hpp"
#include "running_scripts.hpp"
#include "script_plan.hpp"
#include "texts.hpp"
#include "turn_queue.hpp"

#include <Python.h>

#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace z47 {
namespace {

// ---- what the module remembers about runs ----------------------------------------------------

// One run: from start() at the click until its thread has finished.
struct Run {
    py::object worker;           // kept until then: a QThread object must outlive its thread
    std::optional<Plan> plan;    // none when the list could not be walked at the click: the run
                                 // walks it again and reports the error as its result
    TurnQueue::Ticket ticket;    // its place in the queue
    py::object start_thread;     // QThread.start bound to the worker and what start() was given,
    py::tuple start_args = py::tuple();  // for a run whose thread starts at its turn
    bool waits_for_turn = false; // start() left its thread to its turn: another run had it
    bool thread_started = false; // its thread has been started (it may have ended since)
    bool turn_over = false;      // it has left the queue
    bool taken = false;          // a thread has taken it to carry it out
    bool thread_done = false;    // that thread has sent its result and left run()
};

// All the module remembers about runs, in one place.  One per process, owned by the module
// and never freed: a worker thread may still wait in the queue while the interpreter shuts
// down.  Touched with the interpreter lock held, except the queue, which has a lock of its own
// and which worker threads use without the interpreter.
struct Runs {
    TurnQueue queue;                  // whose turn it is
    std::list<Run> under_way;         // runs begun and not yet ended, in the order they began
    std::size_t results_to_come = 0;  // runs a window's runner started whose result has not
                                      // come back yet (GUI thread only)
    py::list closing_windows;         // windows waiting to close until no script runs (weak)
};

Runs& runs()
{
    static Runs* the_runs = new Runs();
    return *the_runs;
}

// ---- a run begins and ends -------------------------------------------------------------------

Run& begin_run(py::handle worker, std::optional<Plan> plan)
{
    Runs& all = runs();
    all.under_way.push_back(Run{py::reinterpret_borrow<py::object>(worker), std::move(plan), all.queue.take()});
    return all.under_way.back();
}

// True when the run left the queue now.  Needs no interpreter: a thread leaving run() by any
// way, unwinding included, calls it.
bool leave_queue(Run& run)
{
    if (run.turn_over)
        return false;
    run.turn_over = true;
    runs().queue.leave(run.ticket);
    return true;
}

// The run whose turn it is, when its thread waits to be started.
Run* run_whose_turn_came()
{
    const TurnQueue::Ticket serving = runs().queue.serving();
    for (Run& run : runs().under_way)
        if (run.ticket == serving && run.waits_for_turn && !run.thread_started)
            return &run;
    return nullptr;
}

// Tells a run that its turn has come (its `_turn_signal`): the window shows its text again
// (the runner's turn notice) and, on the GUI thread, its thread starts (make_starter).  A
// notice that cannot be sent changes nothing about the run, so it is only reported.
void announce_turn(py::handle worker)
{
    try {
        worker.attr(names::_turn_signal).attr("emit")();
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable("ScriptWorker.run");
    }
}

// After a run has left the queue: the run whose thread waits for that turn may go.
void pass_the_turn()
{
    if (Run* next = run_whose_turn_came())
        announce_turn(next->worker);
}

void close_idle_windows();

// The one way a run ends: it leaves the queue (if its thread has not) and passes the turn on,
// lets go of its worker, and a window waiting for no script to run may close now.
void end_run(Run& run)
{
    std::list<Run>& under_way = runs().under_way;
    if (leave_queue(run))
        pass_the_turn();
    for (auto it = under_way.begin(); it != under_way.end(); ++it) {
        if (&*it != &run)
            continue;
        // Dropped after the list has changed: letting go of the worker may run Python code.
        py::object worker = std::move(it->worker);
        under_way.erase(it);
        break;
    }
    close_idle_windows();
}

// The runs begun for `worker` that `picks` picks out.
template <typename Pick>
std::vector<Run*> runs_of(py::handle worker, Pick picks)
{
    std::vector<Run*> found;
    for (Run& run : runs().under_way)
        if (run.worker.is(worker) && picks(run))
            found.push_back(&run);
    return found;
}

// The worker's thread has finished (Qt's `finished`, on the GUI thread): its run ends.  A run
// begun again meanwhile, whose thread now runs or waits for its turn, goes on.
void thread_finished(py::handle worker)
{
    const bool thread_runs = !is_deleted(worker) && truth(worker.attr("isRunning")());
    for (Run* run : runs_of(worker, [&](const Run& run) {
             return run.thread_done || (run.thread_started && !thread_runs);
         }))
        end_run(*run);
}

// ---- a thread for each run, at its turn -----------------------------------------------------
//
// A run holds its thread only from its turn on: a thread holds descriptors (its event
// dispatcher's wake-up) for as long as it lives, and a burst of clicks would otherwise queue
// threads until the process has none left, and the event library aborts it.  A run started
// while another has the turn keeps only its place in the queue.

// Starts the run's thread.  nullopt when it runs (or has run already); else why it could not
// start: Qt only warns when it cannot make a thread (no memory, no threads left).
std::optional<py::str> start_thread(Run& run)
{
    run.thread_started = true;
    run.start_thread(*run.start_args);
    if (truth(run.worker.attr("isRunning")()) || truth(run.worker.attr("isFinished")()))
        return std::nullopt;
    return py::str(texts::thread_start_failed);
}

// Starts the thread of each run whose turn has come while it waited, on the GUI thread (or in
// main's wait at the end, when no event loop delivers a turn).  A run whose thread cannot be
// made ends, so the runs behind it go on; its failure is its result, sent once the turn has
// moved on (a result's box may wait for the user meanwhile).
void start_runs_whose_turn_came()
{
    static bool starting = false;
    if (starting)
        return;  // an inner call, from a turn passed on below: the loop below takes it
    starting = true;
    std::vector<std::pair<py::object, py::str>> failed;
    try {
        while (Run* run = run_whose_turn_came()) {
            std::optional<py::str> failure;
            if (is_deleted(run->worker)) {
                end_run(*run);  // its Qt object is gone: no thread to start, no one to tell
                continue;
            }
            try {
                failure = start_thread(*run);
            } catch (py::error_already_set& error) {
                if (!error.matches(PyExc_Exception))
                    throw;
                failure = py::str(error.value());
            }
            if (!failure)
                break;
            failed.emplace_back(run->worker, *failure);
            end_run(*run);
        }
    } catch (...) {
        starting = false;
        throw;
    }
    starting = false;
    for (auto& [worker, failure] : failed)
        worker.attr(names::done_signal).attr("emit")(false, failure);
}

// Connected to the `_turn_signal` of a run that waits for its turn: its thread starts then.
py::object make_starter()
{
    return make_function(callback_spec("_start_at_turn", {}), []() {
        from_slot(py::str("ScriptWorker._start_at_turn"), [] { start_runs_whose_turn_came(); });
    });
}

// Connected to a worker's `finished`.  The run ends from the event loop, not inside the
// worker's own signal: it may let go of the worker's last reference.
py::object make_release(py::handle worker)
{
    return make_function(callback_spec("_release", {}), [worker_ref = weak(worker)]() {
        py::object drop = make_function(callback_spec("_drop", {}), [worker_ref]() {
            from_slot(worker_ref, [&] {
                py::object worker = deref(worker_ref);
                if (!worker.is_none())
                    thread_finished(worker);
            });
        });
        py::module_::import("PyQt5.QtCore").attr("QTimer").attr("singleShot")(0, drop);
    });
}

// ---- windows waiting to close ----------------------------------------------------------------

bool waits_to_close(py::handle window)
{
    for (py::handle ref : runs().closing_windows)
        if (deref(ref).is(window))
            return true;
    return false;
}

void close_idle_windows()
{
    py::list& closing = runs().closing_windows;
    if (py::len(closing) == 0 || scripts_running())
        return;
    // A result box may still be open; the window goes once it has been read.
    if (!global(names::QApplication).attr("activeModalWidget")().is_none()) {
        py::module_::import("PyQt5.QtCore").attr("QTimer").attr("singleShot")(
            200, make_function(callback_spec("_close_idle_windows", {}), []() {
                from_slot(py::none(), [] { close_idle_windows(); });
            }));
        return;
    }
    py::list windows = copy_of(closing);
    closing.attr("clear")();
    for (py::handle ref : windows) {
        py::object window = deref(ref);
        if (is_alive(window))
            window.attr("close")();
    }
}

// ---- the worker's thread ---------------------------------------------------------------------

// A run's hold on its turn while its thread carries it out: it leaves the queue however the
// thread leaves run(), the runtime unwinding it at shutdown included.
class Turn {
public:
    explicit Turn(Run& run) : run_(run) {}
    ~Turn() { leave_queue(run_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

    // Waits for the run's turn without the interpreter lock; true when it had to wait.
    bool wait()
    {
        PyThreadState* state = PyEval_SaveThread();
        const bool waited = runs().queue.wait_for_turn(run_.ticket);
        PyEval_RestoreThread(state);
        return waited;
    }

private:
    Run& run_;
};

// The run start() began for this worker, for its thread to carry out; nullptr when there is
// none (run() called directly).
Run* take_run(py::handle worker)
{
    std::vector<Run*> waiting = runs_of(worker, [](const Run& run) { return !run.taken; });
    if (waiting.empty())
        return nullptr;
    waiting.front()->taken = true;
    return waiting.front();
}

// The run's result.  A plan that cannot be made (a list that cannot be walked) is the run's
// (False, text) too.
Result result_of_run(py::handle self, Run& run)
{
    if (!run.plan) {
        try {
            run.plan = plan_of(self.attr(names::scripts), false);
        } catch (py::error_already_set& error) {
            return {false, error_text(error)};
        }
    }
    if constexpr (platform_rules::built_to_run_scripts) {
        auto emit = [&](const char* signal) {
            return [self, signal] {
                try {
                    self.attr(signal).attr("emit")();
                } catch (py::error_already_set& error) {
                    error.discard_as_unraisable("ScriptWorker.run");  // only a notice
                }
            };
        };
        return run_planned_scripts(*run.plan, {emit(names::_waiting_signal), emit(names::_turn_signal)});
    } else {
        return Result::success();  // this build plans no scripts
    }
}

py::object make_run()
{
    return make_function(method_spec(names::ScriptWorker, "run", {"self"}, {{"return", "None"}}), [](py::handle self) {
        // Nothing may leave run: PyQt ends the whole process when a reimplemented virtual
        // raises.  An emit that itself fails is reported on stderr as unraisable.
        Run* run = nullptr;
        bool its_own = false;
        try {
            run = take_run(self);
            its_own = run == nullptr;
            if (its_own)  // run() called directly: a run of its own, ended when it returns
                run = &begin_run(self, std::nullopt);
            {
                Turn turn(*run);
                if (turn.wait())
                    announce_turn(self);
                Result result = result_of_run(self, *run);
                self.attr(names::done_signal).attr("emit")(result.ok, result.msg);
            }  // only now may the next run begin: its result then always comes after this one
            run->thread_done = true;
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("ScriptWorker.run");
        } catch (...) {
            set_python_error_from_current_exception();  // the runtime's own unwinding goes on
            PyErr_WriteUnraisable(self.ptr());
        }
        // However the run went, its turn is over: the run waiting for it may go.
        if (run)
            from_slot(self, [&] {
                if (its_own)
                    end_run(*run);
                else
                    pass_the_turn();
            });
    });
}

// ---- the worker's class ----------------------------------------------------------------------

py::object make_start(py::list class_cell)
{
    return make_function(method_spec(names::ScriptWorker, "start", {"self", "*args"}),
                         [](const Call& call, py::handle self, py::tuple args) -> py::object {
        py::object base_start = super_of(call.defining_class(), self).attr("start");
        if (truth(self.attr("isRunning")()))
            return base_start(*args);  // already running: Qt does nothing, no new run
        if (!runs_of(self, [](const Run& run) { return run.waits_for_turn && !run.thread_started; }).empty())
            return py::none();  // already waiting for its turn: no new run either
        std::optional<Plan> plan;
        try {
            plan = plan_of(self.attr(names::scripts), true);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_Exception))
                throw;
            // A list that cannot be walked now cannot be walked at the run either: the run
            // plans again and reports the same error as its result, as a failed run does.
        }
        Run& run = begin_run(self, std::move(plan));
        run.start_thread = base_start;
        run.start_args = args;
        // A run that never begins ends at once: its place goes, so the runs queued behind it do
        // not wait for ever.
        try {
            self.attr("finished").attr("connect")(make_release(self));
            if (!runs().queue.is_turn(run.ticket)) {
                run.waits_for_turn = true;
                self.attr(names::_turn_signal).attr("connect")(make_starter());
                return py::none();
            }
            if (std::optional<py::str> failure = start_thread(run)) {
                PyErr_SetObject(PyExc_RuntimeError, failure->ptr());
                throw py::error_already_set();
            }
        } catch (...) {
            end_run(run);
            throw;
        }
        return py::none();
    }, py::make_tuple(class_cell));
}

py::object make_init(py::list class_cell)
{
    return make_function(method_spec(names::ScriptWorker, "__init__", {"self", "scripts"},
                                     {{"scripts", "List[Path]"}, {"return", "None"}}),
                         [](const Call& call, py::handle self, py::handle scripts) {
        super_of(call.defining_class(), self).attr("__init__")();
        self.attr(names::scripts) = scripts;  // the caller's list itself, not a copy
    }, py::make_tuple(class_cell));
}

// ---- the window's runner ---------------------------------------------------------------------

// The result handler of one run, `_done(ok, msg)`: forget the worker, then hand the result to
// the caller, even when the window itself is gone (the caller's callback decides what that
// means).
py::object make_done(py::handle self, py::handle worker, py::handle on_finished)
{
    return make_function(callback_spec("_done", {"ok", "msg"}),
                         [window_ref = weak(self), worker_ref = weak(worker),
                          on_finished = py::reinterpret_borrow<py::object>(on_finished)](bool ok, py::str msg) {
        py::object window = deref(window_ref), worker = deref(worker_ref);
        if (runs().results_to_come > 0)
            --runs().results_to_come;
        if (!window.is_none()) {
            py::list workers = window.attr(names::_workers);
            if (!worker.is_none() && workers.contains(worker))
                workers.attr("remove")(worker);
        }
        from_slot(on_finished, [&] { on_finished(ok, msg); });
    });
}

// A queued run whose turn has come: its "⏳ …" text is shown again, since results of earlier
// runs have replaced it meanwhile; and a run that waits for another centre's says that it
// waits.  Not in a window that is waiting to close: its line says so.
py::object make_turn_notice(py::handle self, py::handle status_txt, const char* name = "_turn")
{
    return make_function(callback_spec(name, {}),
                         [window_ref = weak(self), text = py::reinterpret_borrow<py::object>(status_txt)]() {
        from_slot(window_ref, [&] {
            py::object window = deref(window_ref);
            if (is_alive(window) && !waits_to_close(window))
                window.attr(names::lbl_status).attr("setText")(text);
        });
    });
}

}  // namespace

py::object make_script_worker_class()
{
    py::list class_cell(1);  // filled once the class exists, for super() in its methods
    py::object builtins = py::module_::import("builtins");
    py::dict ns;
    ns["__module__"] = module_name;
    ns["__qualname__"] = names::ScriptWorker;
    ns["__doc__"] = texts::worker_doc;
    ns[names::done_signal] = global(names::pyqtSignal)(builtins.attr("bool"), builtins.attr("str"));
    ns[names::_turn_signal] = global(names::pyqtSignal)();
    ns[names::_waiting_signal] = global(names::pyqtSignal)();
    ns["__init__"] = make_init(class_cell);
    ns["start"] = make_start(class_cell);
    ns["run"] = make_run();
    py::object cls = make_class(global(names::QThread), names::ScriptWorker, ns);
    class_cell[0] = cls;
    return cls;
}

py::object run_scripts_async_method()
{
    return make_function(method_spec(names::Z47InstallerCenter, names::_run_scripts_async,
                                     {"self", "scripts", "status_txt", "on_finished"},
                                     {{"scripts", "List[Path]"}, {"status_txt", "str"},
                                      {"on_finished", "Callable[[bool, str], None]"}, {"return", "None"}}),
                         [](py::handle self, py::handle scripts, py::handle status_txt, py::handle on_finished) {
        self.attr(names::lbl_status).attr("setText")(status_txt);
        py::object worker = global(names::ScriptWorker)(scripts);
        self.attr(names::_workers).attr("append")(worker);
        worker.attr(names::done_signal).attr("connect")(make_done(self, worker, on_finished));
        worker.attr(names::_turn_signal).attr("connect")(make_turn_notice(self, status_txt));  // queued: its turn
        worker.attr(names::_waiting_signal).attr("connect")(
            make_turn_notice(self, py::str(texts::waiting_for_other_centre), "_waiting"));
        try {
            worker.attr("start")();
            ++runs().results_to_come;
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

py::object reply_to(py::handle window, ReplyBody body, std::source_location where)
{
    return make_function(callback_spec("_after", {"ok", "msg"}, where),
                         [window_ref = weak(window), body = std::move(body)](bool ok, py::str msg) {
        py::object window = deref(window_ref);
        if (!is_alive(window))
            return;
        // The last run's outcome is shown as usual; the others keep a closing window's line.
        const bool line_kept = runs().results_to_come > 0 && waits_to_close(window);
        body(window, line_kept ? StatusLine::keep : StatusLine::write, ok, msg);
    });
}

bool scripts_running()
{
    for (const Run& run : runs().under_way) {
        if (is_deleted(run.worker))
            continue;
        if ((run.waits_for_turn && !run.thread_started) || truth(run.worker.attr("isRunning")()))
            return true;
    }
    return false;
}

void close_when_scripts_end(py::handle window)
{
    if (!waits_to_close(window))
        runs().closing_windows.append(weak(window));
}

void let_running_scripts_finish()
{
    // Every run, whoever started it: the threads that run are waited for (QThread.wait lets go
    // of the interpreter lock, so the workers can finish and emit meanwhile), and a run whose
    // turn comes meanwhile is started here, as no event loop may deliver its turn now.  A
    // worker whose Qt object is already gone has no thread left to wait for, and a thread does
    // not wait for itself.
    py::object current = py::module_::import("PyQt5.QtCore").attr("QThread").attr("currentThread")();
    for (;;) {
        start_runs_whose_turn_came();
        std::vector<py::object> running;
        for (const Run& run : runs().under_way)
            if (run.thread_started && !is_deleted(run.worker) && !run.worker.is(current))
                running.push_back(run.worker);
        bool waited = false;
        for (const py::object& worker : running) {
            if (truth(worker.attr("isRunning")())) {
                worker.attr("wait")();
                waited = true;
            }
        }
        if (!waited && run_whose_turn_came() == nullptr)
            break;
    }
}

void finish_running_scripts()
{
    let_running_scripts_finish();
    // Their `finished` will not be delivered any more, so the runs end here.
    while (!runs().under_way.empty())
        end_run(runs().under_way.front());
}

py::object make_exit_wait()
{
    return make_function(function_spec("_finish_running_scripts", {}, {{"return", "None"}}), [] {
        finish_running_scripts();
    });
}

}  // namespace z47
