// What a run reads first, at the click, with the interpreter lock: see script_plan.hpp.  In
// Python terms:
//
//     def plan_of(scripts, at_click):
//         if not runs_scripts(): return Plan()           # Windows: the tools come with the package
//         plan = Plan(log_folder=state_folder(), user_lock=user_lock())
//         for script in scripts:
//             try: path = os.fsencode(script)
//             except Exception as error: plan.add(no_name=str(error)); break   # said in its turn
//             plan.add(path, expected=at_click and os.path.exists(path))
//         plan.limit = SCRIPT_TIME_LIMIT                 # a positive number of seconds
//         return plan
#include "script_plan.hpp"

#include "module.hpp"
#include "names.hpp"
#include "platform_rules.hpp"
#include "python_values.hpp"
#include "run_log.hpp"
#include "texts.hpp"

#include <Python.h>

#include <string>

namespace z47 {
namespace {

// The path as the bytes the system sees (os.fsencode: str, bytes and Path objects alike).
std::string fs_bytes(py::handle script)
{
    return global(names::os).attr("fsencode")(script).cast<std::string>();
}

// A text as UTF-8, exactly as it is (surrogates included), for a plan that holds no Python
// object (running_scripts.cpp makes it a text again).
std::string text_as_utf8(py::handle text)
{
    return py::str(text).attr("encode")("utf-8", "surrogatepass").cast<std::string>();
}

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

// A folder the user's environment names, as the XDG rules read it: only an absolute path
// counts.  File-system bytes; empty when unset or not absolute.
std::string folder_from_environment(const char* name)
{
    py::object value = global(names::os).attr("environ").attr("get")(name);
    if (value.is_none())
        return "";
    std::string folder = fs_bytes(value);
    return !folder.empty() && folder.front() == '/' ? folder : "";
}

// The user's folder of the centre's state (the run log): $XDG_STATE_HOME/z47-kurulum-merkezi,
// by default under ~/.local/state.  Empty without a home.
std::string state_folder()
{
    std::string base = folder_from_environment("XDG_STATE_HOME");
    if (base.empty()) {
        std::string home = folder_from_environment("HOME");
        if (home.empty())
            return "";
        base = home + "/.local/state";
    }
    return base + "/" + run_log::folder_name;
}

// The lock the user's centres take one run at a time: in the user's runtime folder where the
// session has one, else beside the run log.
std::string user_lock(const std::string& state)
{
    std::string runtime = folder_from_environment("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return runtime + "/" + run_log::folder_name + ".lock";
    return state.empty() ? "" : state + "/runs.lock";
}

}  // namespace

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

Plan plan_of(py::handle scripts, bool at_click)
{
    Plan plan;
    if (!platform_rules::runs_scripts())
        return plan;
    plan.log_folder = state_folder();
    plan.user_lock = user_lock(plan.log_folder);
    py::object exists = global(names::os).attr("path").attr("exists");
    for (py::handle script : py::iter(scripts)) {
        Script entry;
        try {
            entry.path = fs_bytes(script);
        } catch (py::error_already_set& error) {
            entry.no_name = text_as_utf8(error_text(error));  // reported in its turn, after those before it
            plan.scripts.push_back(std::move(entry));
            break;
        }
        entry.expected = at_click && truth(exists(py::bytes(entry.path)));
        plan.scripts.push_back(std::move(entry));
    }
    plan.limit_seconds = time_limit();
    return plan;
}

}  // namespace z47
