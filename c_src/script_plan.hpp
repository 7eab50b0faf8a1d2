// What a run reads first, at the click, with the interpreter lock: its plan (running_scripts.hpp
// Plan), made of the module's names as they are then.
#pragma once

#include "running_scripts.hpp"

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// The scripts' paths, converted once, each script's time limit (SCRIPT_TIME_LIMIT), the user's
// folder for the run log and the lock the user's centres take one run at a time.  At the click
// it also notes which of the scripts are there, so that one gone by its turn is known to be
// lost rather than absent.  A script without a file-system name ends the plan, its error kept
// to be said in its turn.  On a platform that runs no scripts (platform_rules.hpp) the plan
// holds none.  Raises what walking the list raises, and ValueError for a time limit that is no
// time.
Plan plan_of(py::handle scripts, bool at_click);

// The text a failed run reports for an error: its message, or its kind when it has none.
py::str error_text(const py::error_already_set& error);

}  // namespace z47
