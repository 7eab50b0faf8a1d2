// ScriptWorker: runs install and removal scripts with bash on a thread of its own.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// The module's SCRIPT_TIME_LIMIT at import: how many seconds each script may run.  A run reads
// the module's name when it is asked for, so a test (or a caller) may set another.
inline constexpr int script_time_limit_seconds = 45;

// The class `ScriptWorker(QThread)` with its `done_signal(bool, str)`.
py::object make_script_worker_class();

}  // namespace z47
