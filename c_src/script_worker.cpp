// ScriptWorker: the window hands it a list of script paths; on its own thread it runs each
// present script with bash, one after another, and reports one result through done_signal.
//
// As Python it would read:
//
//     class ScriptWorker(QThread):
//         """Arayüzün donmaması için kurulum betiklerini arka planda çalıştırır."""
//         done_signal = pyqtSignal(bool, str)
//         _turn_signal = pyqtSignal()                   # a queued run's turn has come
//
//         def __init__(self, scripts: List[Path]) -> None:
//             super().__init__()
//             self.scripts = scripts
//
//         def start(self, *args):                       # QThread.start, at the click
//             if self.isRunning(): return super().start(*args)
//             self._run = Run(plan(self.scripts, note_present=True),  # paths, what is there
//                             script_queue.take())      # now, SCRIPT_TIME_LIMIT; its place in
//             live_workers.keep_until_finished(self)    # the queue, in click order
//             super().start(*args)
//             if not self.isRunning() and not self.isFinished():   # no thread could be made
//                 del self._run; live_workers.forget(self)          # (dropping a Run leaves
//                 raise RuntimeError("Arka plan iş parçacığı başlatılamadı; ...")  # the queue)
//
//         def run(self) -> None:
//             run = self.__dict__.pop("_run", None) or Run(None, script_queue.take())
//             plan = run.plan or plan(self.scripts)     # run() called directly: plan now
//             if script_queue.wait_for_turn(run.place):  # one run at a time across the centre
//                 self._turn_signal.emit()              # it waited: its text is shown again
//             outcomes = []                             # one per script reached, each with
//             for script in plan.scripts:               # its script; plain values
//                 outcomes.append(attempt(script, plan))   # test, bash, wait <= plan.limit
//                 if outcomes[-1].ends_run: break       # unreadable, no bash, time-out, ...
//             ok, msg = result_of(outcomes)             # every failure, then what ended the run
//             self.done_signal.emit(ok, msg)
//             run.place.leave()                         # only now: results come in click order
//
// A script that was there at the click and is gone at its turn is a failure of the run; one
// that was never there is skipped.  Every script that ran and ended badly (a non-zero status,
// a signal) is named in the result; a failed start, the time-out or an unreadable path ends
// the run at once and is named last.
//
// Everything between planning and the result (the existence test, starting bash, the wait of
// up to SCRIPT_TIME_LIMIT seconds, the kill) runs with the interpreter lock released, so a worker never holds
// up the window's thread, however many run at once.
#include "script_worker.hpp"

#include "module.hpp"
#include "names.hpp"
#include "native_function.hpp"
#include "platform_rules.hpp"
#include "run_queue.hpp"
#include "process.hpp"
#include "sentence.hpp"
#include "slot_support.hpp"
#include "texts.hpp"

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace z47 {
namespace {

// A script that ran and ended badly, as the final message names it.
struct Failure {
    std::string path;  // file-system bytes
    process::Ending ending;
};

struct Result {
    bool ok;
    py::str msg;
};

// ---- paths -----------------------------------------------------------------------------------

// The path as the bytes the system sees (os.fsencode: str, bytes and Path objects alike).
std::string fs_bytes(py::handle script)
{
    return global(names::os).attr("fsencode")(script).cast<std::string>();
}

// The path as readable text; bytes that do not decode are shown as \x.. escapes, never lost.
py::str shown(const std::string& path)
{
    py::bytes raw(path);
    return raw.attr("decode")(global(names::sys).attr("getfilesystemencoding")(), "backslashreplace");
}

// "z47-delmo/kur.sh": every tool's script has the same file name, so its folder tells them apart.
py::str short_name(const std::string& path)
{
    py::object os_path = global(names::os).attr("path");
    py::str text = shown(path);
    py::str name = os_path.attr("basename")(text);
    py::str folder = os_path.attr("basename")(os_path.attr("dirname")(text));
    return py::len(folder) > 0 ? py::str(folder + py::str("/") + name) : name;
}

// A text kept as UTF-8 while the run holds no Python object, exactly as it was (surrogates
// included), and made a Python text again afterwards.
std::string kept_text(py::handle text)
{
    return py::str(text).attr("encode")("utf-8", "surrogatepass").cast<std::string>();
}

py::str text_again(const std::string& kept)
{
    return py::bytes(kept).attr("decode")("utf-8", "surrogatepass");
}

// The text a failed run reports for an error: its message, or its kind when it has none.
py::str error_text(const py::error_already_set& error)
{
    try {
        py::str text(error.value());
        if (py::len(text) > 0)
            return text;
    } catch (py::error_already_set&) {
        // an exception whose __str__ fails still has a name worth showing
    }
    return py::str(error.type().attr("__name__"));
}

// ---- the plan: what a run reads first, with the interpreter lock ---------------------------

struct Script {
    std::string path;       // file-system bytes
    std::string no_name;    // instead of a path: why the script has none (kept_text)
    bool expected = false;  // something was at the path when the run was asked for
};

// Plain C++ data only (see "the run" below).
struct Plan {
    std::vector<Script> scripts;  // up to the first without a file-system name, included
    double limit_seconds = script_time_limit_seconds;  // each script's, counted from its own start
};

// SCRIPT_TIME_LIMIT as the run reads it: a positive, finite number of seconds.
double time_limit()
{
    py::object limit = global(names::SCRIPT_TIME_LIMIT);
    double seconds = 0;
    if (!PyBool_Check(limit.ptr()) && (py::isinstance<py::int_>(limit) || py::isinstance<py::float_>(limit)))
        seconds = limit.cast<double>();
    if (!(seconds > 0 && seconds <= 1e9)) {  // NaN fails too
        PyErr_Format(PyExc_ValueError, texts::bad_time_limit, limit.ptr());
        throw py::error_already_set();
    }
    return seconds;
}

// The limit as the time-out text says it: "45", or "0.5" for a fraction.
py::str limit_text(double seconds)
{
    if (seconds == static_cast<double>(static_cast<long long>(seconds)))
        return py::str(std::to_string(static_cast<long long>(seconds)));
    return py::str(py::float_(seconds));
}

// The scripts' paths, converted once.  With `note_present` (at the click) it also notes which
// of them are there, so that one gone by its turn is known to be lost rather than absent.  On
// a platform that runs no scripts (platform_rules.hpp) the plan holds none.
Plan plan_of(py::handle self, bool note_present)
{
    Plan plan;
    if (!platform_rules::runs_scripts())
        return plan;
    for (py::handle script : py::iter(self.attr(names::scripts))) {
        Script entry;
        try {
            entry.path = fs_bytes(script);
        } catch (py::error_already_set& error) {
            entry.no_name = kept_text(error_text(error));  // reported in its turn, after those before it
            plan.scripts.push_back(std::move(entry));
            break;
        }
        entry.expected = note_present && process::probe(entry.path) == 0;
        plan.scripts.push_back(std::move(entry));
    }
    plan.limit_seconds = time_limit();
    return plan;
}

// ---- a run: from the click to its result ----------------------------------------------------
//
// One C++ value a run, made by start() at the click and carried out by run(): its plan (none
// when the list could not be walked at the click: the run walks it again and reports the
// error), and its place in the queue.  Between the two the worker holds it in one entry
// (`_run`); whoever lets go of it leaves the queue (QueuePlace), so every way a run can end,
// or never begin, cleans up the same way.
struct Run {
    std::optional<Plan> plan;
    QueuePlace place;
};

constexpr const char* run_entry = "_run";

struct HeldRun {
    std::unique_ptr<Run> run;
};

void hold_run(py::handle self, std::unique_ptr<Run> run)
{
    auto* held = new HeldRun{std::move(run)};
    self.attr("__dict__")[run_entry] =
        py::capsule(held, [](void* pointer) { delete static_cast<HeldRun*>(pointer); });
}

// The run start() made for this worker, taken from it (nothing when there is none).
std::unique_ptr<Run> take_run(py::handle self)
{
    py::object held = self.attr("__dict__").attr("pop")(run_entry, py::none());
    if (held.is_none())
        return nullptr;
    return std::move(held.cast<py::capsule>().get_pointer<HeldRun>()->run);
}

// ---- the run ---------------------------------------------------------------------------------
//
// A run has three stretches.  With the interpreter lock it takes its plan; then, without the
// lock and without holding any Python object, it waits for its turn in the centre's queue and
// runs the scripts; then, with the lock again, it turns the outcomes into the result.  While
// the interpreter shuts down, taking the lock back ends the thread by unwinding it: nothing in
// the middle stretch owns a Python object a destructor would have to release without the lock,
// and no noexcept frame or destructor stands in the way of that unwinding (the lock is given
// back by plain calls, not by a guard).

// What became of one script, found out without the interpreter lock.
struct Outcome {
    enum Kind {
        skipped,      // not there, and not expected: nothing ran
        succeeded,    // ran and exited with status 0
        ended_badly,  // ran and exited with another status, or was killed by a signal
        vanished,     // there at the click, gone at its turn
        // The outcomes that end the run at once:
        unreadable,   // the existence test failed (`error`)
        not_started,  // bash could not be started (`error`)
        timed_out,    // still running at the time limit: bash was killed
        status_lost,  // it ended, but how could not be read
        unnamed,      // the script has no file-system name
    } kind = skipped;
    process::Ending ending{process::Ending::exited, 0};
    int error = 0;
    const Script* script = nullptr;  // the plan's script it is the outcome of

    bool ends_run() const { return kind >= unreadable; }
};

// Tests the path, then starts bash and waits for it.  Touches no Python object.
Outcome attempt(const Script& script, const Plan& plan)
{
    if (!script.no_name.empty())
        return {Outcome::unnamed};
    int tested = process::probe(script.path);
    if (tested > 0)
        return {Outcome::unreadable, {}, tested};
    if (tested < 0)
        return {script.expected ? Outcome::vanished : Outcome::skipped};
    auto started = std::chrono::steady_clock::now();
    process::Start start = process::start_bash(script.path);
    if (start.error != 0)
        return {Outcome::not_started, {}, start.error};
    const auto limit = std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(plan.limit_seconds));
    process::Ending ending = process::wait_for(start.pid, started, limit);
    switch (ending.kind) {
    case process::Ending::timed_out:
        return {Outcome::timed_out};
    case process::Ending::lost:
        return {Outcome::status_lost};
    case process::Ending::exited:
        if (ending.value == 0)
            return {Outcome::succeeded};
        break;
    case process::Ending::signalled:
        break;
    }
    return {Outcome::ended_badly, ending};
}

// Tells the window that a run which had to wait has its turn now.  A notice that cannot be
// sent changes nothing about the run, so it is only reported.
void announce_turn(py::handle self)
{
    try {
        self.attr(names::_turn_signal).attr("emit")();
    } catch (py::error_already_set& error) {
        error.discard_as_unraisable("ScriptWorker.run");
    }
}

// The middle stretch: waits for the run's turn, then runs the scripts in order until one ends
// the run.  `outcomes` has room for every script already, so nothing here allocates or raises.
void run_unlocked(py::handle self, const Plan& plan, const QueuePlace& place, std::vector<Outcome>& outcomes)
{
    PyThreadState* state = PyEval_SaveThread();
    if (script_queue::wait_for_turn(place.ticket())) {
        PyEval_RestoreThread(state);
        announce_turn(self);
        state = PyEval_SaveThread();
    }
    for (const Script& script : plan.scripts) {
        outcomes.push_back(attempt(script, plan));
        outcomes.back().script = &script;
        if (outcomes.back().ends_run())
            break;
    }
    PyEval_RestoreThread(state);
}

// str(OSError(error, strerror, name)): "[Errno 2] No such file or directory: 'bash'", as
// Python words it.  Made through OSError itself rather than errno: on Windows the runtime and
// this module need not share one C runtime's errno.
py::str os_error_text(int error, py::handle name)
{
    py::object os = global(names::os);
    return py::str(py::reinterpret_borrow<py::object>(PyExc_OSError)(error, os.attr("strerror")(error), name));
}

// What ended the run, in words.
py::str ending_text(const Outcome& outcome, const Plan& plan)
{
    const Script& script = *outcome.script;
    switch (outcome.kind) {
    case Outcome::unreadable:
        return os_error_text(outcome.error, global(names::os).attr("fsdecode")(py::bytes(script.path)));
    case Outcome::not_started:
        return os_error_text(outcome.error, py::str("bash"));
    case Outcome::timed_out:
        return fill(texts::timed_out, py::arg("path") = shown(script.path),
                    py::arg("seconds") = limit_text(plan.limit_seconds));
    case Outcome::status_lost:
        return fill(texts::status_lost, py::arg("path") = shown(script.path));
    case Outcome::unnamed:
        return text_again(script.no_name);
    default:
        return py::str("");
    }
}

// One sentence naming every script that ended badly; see texts.hpp for its forms.
py::str failure_sentence(const std::vector<Failure>& failed)
{
    py::str scripts("");
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const process::Ending ending = failed[i].ending;
        const bool last = i + 1 == failed.size();
        if (i > 0)
            scripts = scripts + py::str(last ? texts::failed_list_and : texts::failed_list_comma);
        py::str script = fill(texts::failed_script, py::arg("script") = short_name(failed[i].path),
                              py::arg("number") = ending.value);
        // "2 ve ... 1 çıkış koduyla": a phrase shared with the next script is said once, after it.
        if (last || failed[i + 1].ending.kind != ending.kind)
            script = fill(ending.kind == process::Ending::signalled ? texts::failed_by_signal : texts::failed_by_exit,
                          py::arg("scripts") = script);
        scripts = scripts + script;
    }
    return fill(texts::failed_scripts, py::arg("scripts") = scripts);
}

// The last stretch: the outcomes as the run's result, built once.  Every script that ended
// badly, then every one that vanished, then what ended the run.
Result result_of(const Plan& plan, const std::vector<Outcome>& outcomes)
{
    std::vector<Failure> ended_badly;
    std::vector<py::str> parts;
    for (const Outcome& outcome : outcomes)
        if (outcome.kind == Outcome::ended_badly)
            ended_badly.push_back({outcome.script->path, outcome.ending});
    if (!ended_badly.empty())
        parts.push_back(failure_sentence(ended_badly));
    for (const Outcome& outcome : outcomes)
        if (outcome.kind == Outcome::vanished)
            parts.push_back(fill(texts::vanished, py::arg("script") = short_name(outcome.script->path)));
    if (!outcomes.empty() && outcomes.back().ends_run())
        parts.push_back(ending_text(outcomes.back(), plan));
    if (parts.empty())
        return {true, py::str(texts::scripts_succeeded)};
    py::str msg = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        msg = msg + py::str(" ") + parts[i];
    return {false, msg};
}

// The guarded block of run: a plan that cannot be made (a list that cannot be walked) is the
// run's (False, text) too.  A run() called directly, not through start(), plans now.
Result run_once(py::handle self, Run& run)
{
    if (!run.plan) {
        try {
            run.plan = plan_of(self, false);
        } catch (py::error_already_set& error) {
            return {false, error_text(error)};
        }
    }
    std::vector<Outcome> outcomes;
    outcomes.reserve(run.plan->scripts.size());
    run_unlocked(self, *run.plan, run.place, outcomes);
    return result_of(*run.plan, outcomes);
}

py::object make_run()
{
    FunctionSpec spec{.name = "run", .qualname = "ScriptWorker.run", .params = {"self"},
                      .annotations = {{"return", "None"}}, .file = __FILE_NAME__, .line = __LINE__};
    return make_function(std::move(spec), [](py::handle self) {
        // Nothing may leave run: PyQt ends the whole process when a reimplemented virtual
        // raises.  An emit that itself fails is reported on stderr as unraisable.
        try {
            std::unique_ptr<Run> run = take_run(self);
            if (!run)  // run() called directly: it takes its own place
                run.reset(new Run{std::nullopt, QueuePlace(script_queue::take())});
            Result result = run_once(self, *run);
            self.attr(names::done_signal).attr("emit")(result.ok, result.msg);
            // Only now may the next run begin: its result is then always sent after this one,
            // so results reach the window in click order.
            run->place.leave();
        } catch (py::error_already_set& error) {
            error.discard_as_unraisable("ScriptWorker.run");
        } catch (...) {
            set_python_error_from_current_exception();
            PyErr_WriteUnraisable(self.ptr());
        }
    });
}

py::object make_start(py::list class_cell)
{
    FunctionSpec spec{.name = "start", .qualname = "ScriptWorker.start", .params = {"self"},
                      .varargs = "args", .file = __FILE_NAME__, .line = __LINE__};
    return make_function(std::move(spec), [](const Call& call, py::handle self) -> py::object {
        py::object base_start = super_of(defining_class(call), self).attr("start");
        if (truth(self.attr("isRunning")()))
            return base_start(*call.extra);  // already running: Qt does nothing, no new place
        std::optional<Plan> plan;
        try {
            plan = plan_of(self, true);
        } catch (py::error_already_set& error) {
            if (!error.matches(PyExc_Exception))
                throw;
            // A list that cannot be walked now cannot be walked at the run either: the run
            // plans again and reports the same error as its result, as a failed run does.
        }
        hold_run(self, std::unique_ptr<Run>(new Run{std::move(plan), QueuePlace(script_queue::take())}));
        keep_until_finished(self);
        // The run never begins when Qt cannot make the thread (it only warns then: no memory,
        // no threads left); letting go of the run leaves its place, so the runs queued behind
        // it do not wait for ever.
        auto never_begins = [&] {
            take_run(self);
            forget_worker(self);
        };
        try {
            base_start(*call.extra);
        } catch (...) {
            never_begins();
            throw;
        }
        if (!truth(self.attr("isRunning")()) && !truth(self.attr("isFinished")())) {
            never_begins();
            PyErr_SetString(PyExc_RuntimeError, texts::thread_start_failed);
            throw py::error_already_set();
        }
        return py::none();
    }, py::make_tuple(class_cell));
}

py::object make_init(py::list class_cell)
{
    FunctionSpec spec{.name = "__init__", .qualname = "ScriptWorker.__init__", .params = {"self", "scripts"},
                      .annotations = {{"scripts", "List[Path]"}, {"return", "None"}},
                      .file = __FILE_NAME__, .line = __LINE__};
    return make_function(std::move(spec), [](const Call& call, py::handle self, py::handle scripts) {
        super_of(defining_class(call), self).attr("__init__")();
        self.attr(names::scripts) = scripts;  // the caller's list itself, not a copy
    }, py::make_tuple(class_cell));
}

}  // namespace

py::object make_script_worker_class()
{
    py::list class_cell(1);  // filled once the class exists, for super() in __init__
    py::dict ns;
    ns["__module__"] = module_name;
    ns["__qualname__"] = names::ScriptWorker;
    ns["__doc__"] = texts::worker_doc;
    ns[names::done_signal] = global(names::pyqtSignal)(py::module_::import("builtins").attr("bool"),
                                             py::module_::import("builtins").attr("str"));
    ns[names::_turn_signal] = global(names::pyqtSignal)();
    ns["__init__"] = make_init(class_cell);
    ns["start"] = make_start(class_cell);
    ns["run"] = make_run();
    py::object cls = make_class(global(names::QThread), names::ScriptWorker, ns);
    class_cell[0] = cls;
    return cls;
}

}  // namespace z47
