// What a run of scripts does once its turn has come: runs the scripts its plan holds with bash,
// one after another, and says in one result how that went.  The plan is made with the
// interpreter lock, at the click (runs.cpp); the scripts run without it.
//
// Only the Linux build runs scripts (platform_rules.hpp): running_scripts.cpp is not part of
// the Windows build, whose plans hold none.
#pragma once

#include "texts.hpp"

#include <pybind11/pybind11.h>

#include <functional>
#include <string>
#include <vector>

namespace z47 {

namespace py = pybind11;

// The module's SCRIPT_TIME_LIMIT at import: how many seconds each script may run.  A run reads
// the module's name when it is asked for, so a test (or a caller) may set another.
inline constexpr int script_time_limit_seconds = 45;

// One script of a plan.  Plain C++ data, so that the scripts run holding no Python object.
struct Script {
    std::string path;       // file-system bytes
    std::string no_name;    // instead of a path: why the script has none (UTF-8, surrogates kept)
    bool expected = false;  // something was at the path when the run was asked for
};

struct Plan {
    std::vector<Script> scripts;  // up to the first without a file-system name, included
    double limit_seconds = script_time_limit_seconds;  // each script's, counted from its own start
    std::string log_folder;   // where the run log is kept (run_log.hpp); empty: no log
    std::string user_lock;    // the lock the user's centres take one run at a time; empty: none
};

// What a run tells its window while its scripts wait for a run of another centre of the
// user's (with the interpreter lock): that it waits, and that it goes on.
struct WaitNotices {
    std::function<void()> waiting;
    std::function<void()> going_on;
};

// What a run reports through done_signal.
struct Result {
    bool ok;
    py::str msg;

    static Result success() { return {true, py::str(texts::scripts_succeeded)}; }
};

// Runs the plan's scripts in order until one ends the run, with the interpreter lock released
// while they run, and returns the result: every script that ended badly, then every one that
// was there at the click and gone at its turn, then what ended the run; then, for each script
// that ended badly, the last lines of its error output; then, when the run failed, where the
// run log is.  A script that was never there is skipped.  Each script's output still reaches
// the centre's own streams, after it has ended.  While another centre of the user's runs
// scripts, the scripts wait for it first (`notices` tell the window).  Called with the lock held.
Result run_planned_scripts(const Plan& plan, const WaitNotices& notices);

}  // namespace z47
