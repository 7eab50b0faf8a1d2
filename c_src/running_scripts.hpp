// What a run of scripts does once its turn has come: runs the scripts its plan holds with bash,
// one after another, and says in one result how that went.  The plan is made with the
// interpreter lock, at the click (runs.cpp); the scripts run without it.
//
// Only the Linux build runs scripts (platform_rules.hpp): running_scripts.cpp is not part of
// the Windows build, whose plans hold none.
#pragma once

#include "texts.hpp"

#include <pybind11/pybind11.h>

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
};

// What a run reports through done_signal.
struct Result {
    bool ok;
    py::str msg;

    static Result success() { return {true, py::str(texts::scripts_succeeded)}; }
};

// Runs the plan's scripts in order until one ends the run, with the interpreter lock released
// while they run, and returns the result: every script that ended badly, then every one that
// was there at the click and gone at its turn, then what ended the run.  A script that was
// never there is skipped.  Called with the lock held.
Result run_planned_scripts(const Plan& plan);

}  // namespace z47
