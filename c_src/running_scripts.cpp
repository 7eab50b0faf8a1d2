// Running a plan's scripts with bash: see running_scripts.hpp.  In Python terms:
//
//     def run_planned_scripts(plan):
//         outcomes = []                             # one per script reached, each with its script
//         for script in plan.scripts:               # without the interpreter lock
//             outcomes.append(attempt(script, plan.limit))   # test, bash, wait <= limit
//             if outcomes[-1].ends_run: break       # unreadable, no bash, time-out, ...
//         return result_of(outcomes)                # every failure, then what ended the run
//
// The stretch in the middle runs with the interpreter lock released and holds no Python object.
// While the interpreter shuts down, taking the lock back ends the thread by unwinding it:
// nothing in that stretch owns a Python object a destructor would have to release without the
// lock, and no noexcept frame or destructor stands in the way of that unwinding (the lock is
// given back by plain calls, not by a guard).
#include "running_scripts.hpp"

#include "module.hpp"
#include "names.hpp"
#include "process.hpp"
#include "sentence.hpp"
#include "texts.hpp"

#include <Python.h>

#include <chrono>
#include <string>
#include <vector>

namespace z47 {
namespace {

// ---- what became of each script, without the interpreter lock -----------------------------

// What became of one script of the plan.
struct ScriptOutcome {
    const Script* script;
    bool unnamed;             // it has no file-system name, so it was not run
    process::Ending ending;   // how its run ended, when it has a name

    // Ran and exited with another status than 0, or was killed by a signal.
    bool ended_badly() const
    {
        return !unnamed && ((ending.kind == process::Ending::exited && ending.value != 0) ||
                            ending.kind == process::Ending::signalled);
    }
    // There at the click, gone at its turn.
    bool vanished() const { return !unnamed && ending.kind == process::Ending::missing && script->expected; }
    // Ends the run at once: no name, an unreadable path, no bash, the time-out, a lost status.
    bool ends_run() const
    {
        if (unnamed)
            return true;
        switch (ending.kind) {
        case process::Ending::unreadable:
        case process::Ending::not_started:
        case process::Ending::timed_out:
        case process::Ending::lost:
            return true;
        default:
            return false;
        }
    }
};

ScriptOutcome attempt(const Script& script, std::chrono::milliseconds limit)
{
    if (!script.no_name.empty())
        return {&script, true, {}};
    return {&script, false, process::run_bash(script.path, limit)};
}

// Runs the scripts in order until one ends the run.  `outcomes` has room for every script
// already, so nothing here allocates or raises.
void run_unlocked(const Plan& plan, std::vector<ScriptOutcome>& outcomes)
{
    const auto limit =
        std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(plan.limit_seconds));
    PyThreadState* state = PyEval_SaveThread();
    for (const Script& script : plan.scripts) {
        outcomes.push_back(attempt(script, limit));
        if (outcomes.back().ends_run())
            break;
    }
    PyEval_RestoreThread(state);
}

// ---- the result, with the interpreter lock again -------------------------------------------

// The path as readable text; bytes that do not decode are shown as \x.. escapes, never lost.
py::str readable_path(const std::string& path)
{
    py::bytes raw(path);
    return raw.attr("decode")(global(names::sys).attr("getfilesystemencoding")(), "backslashreplace");
}

// "z47-delmo/kur.sh": every tool's script has the same file name, so its folder tells them apart.
py::str short_name(const std::string& path)
{
    py::object os_path = global(names::os).attr("path");
    py::str text = readable_path(path);
    py::str name = os_path.attr("basename")(text);
    py::str folder = os_path.attr("basename")(os_path.attr("dirname")(text));
    return py::len(folder) > 0 ? py::str(folder + py::str("/") + name) : name;
}

// A text the plan kept as UTF-8 (surrogates included), as a Python text again.
py::str text_from_utf8(const std::string& kept)
{
    return py::bytes(kept).attr("decode")("utf-8", "surrogatepass");
}

// The limit as the time-out text says it: "45", or "0.5" for a fraction.
py::str limit_text(double seconds)
{
    if (seconds == static_cast<double>(static_cast<long long>(seconds)))
        return py::str(std::to_string(static_cast<long long>(seconds)));
    return py::str(py::float_(seconds));
}

// str(OSError(error, strerror, name)): "[Errno 2] No such file or directory: 'bash'", as
// Python words it.  Made through OSError itself, so that the words are the runtime's own.
py::str os_error_text(int error, py::handle name)
{
    py::object os = global(names::os);
    return py::str(py::reinterpret_borrow<py::object>(PyExc_OSError)(error, os.attr("strerror")(error), name));
}

// What ended the run, in words.
py::str ending_text(const ScriptOutcome& outcome, const Plan& plan)
{
    const Script& script = *outcome.script;
    if (outcome.unnamed)
        return text_from_utf8(script.no_name);
    switch (outcome.ending.kind) {
    case process::Ending::unreadable:
        return os_error_text(outcome.ending.value, global(names::os).attr("fsdecode")(py::bytes(script.path)));
    case process::Ending::not_started:
        return os_error_text(outcome.ending.value, py::str("bash"));
    case process::Ending::timed_out:
        return fill(texts::timed_out, py::arg("path") = readable_path(script.path),
                    py::arg("seconds") = limit_text(plan.limit_seconds));
    case process::Ending::lost:
        return fill(texts::status_lost, py::arg("path") = readable_path(script.path));
    default:
        return py::str("");
    }
}

// One sentence naming every script that ended badly; see texts.hpp for its forms.
py::str failure_sentence(const std::vector<const ScriptOutcome*>& failed)
{
    py::str scripts("");
    for (std::size_t i = 0; i < failed.size(); ++i) {
        const process::Ending ending = failed[i]->ending;
        const bool last = i + 1 == failed.size();
        if (i > 0)
            scripts = scripts + py::str(last ? texts::failed_list_and : texts::failed_list_comma);
        py::str script = fill(texts::failed_script, py::arg("script") = short_name(failed[i]->script->path),
                              py::arg("number") = ending.value);
        // "2 ve ... 1 çıkış koduyla": a phrase shared with the next script is said once, after it.
        if (last || failed[i + 1]->ending.kind != ending.kind)
            script = fill(ending.kind == process::Ending::signalled ? texts::failed_by_signal : texts::failed_by_exit,
                          py::arg("scripts") = script);
        scripts = scripts + script;
    }
    return fill(texts::failed_scripts, py::arg("scripts") = scripts);
}

// The outcomes as the run's result, built once.  Every script that ended badly, then every
// one that vanished, then what ended the run.
Result result_of(const Plan& plan, const std::vector<ScriptOutcome>& outcomes)
{
    std::vector<const ScriptOutcome*> ended_badly;
    std::vector<py::str> parts;
    for (const ScriptOutcome& outcome : outcomes)
        if (outcome.ended_badly())
            ended_badly.push_back(&outcome);
    if (!ended_badly.empty())
        parts.push_back(failure_sentence(ended_badly));
    for (const ScriptOutcome& outcome : outcomes)
        if (outcome.vanished())
            parts.push_back(fill(texts::vanished, py::arg("script") = short_name(outcome.script->path)));
    if (!outcomes.empty() && outcomes.back().ends_run())
        parts.push_back(ending_text(outcomes.back(), plan));
    if (parts.empty())
        return Result::success();
    py::str msg = parts[0];
    for (std::size_t i = 1; i < parts.size(); ++i)
        msg = msg + py::str(" ") + parts[i];
    return {false, msg};
}

}  // namespace

Result run_planned_scripts(const Plan& plan)
{
    std::vector<ScriptOutcome> outcomes;
    outcomes.reserve(plan.scripts.size());
    run_unlocked(plan, outcomes);
    return result_of(plan, outcomes);
}

}  // namespace z47
