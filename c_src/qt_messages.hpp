// Qt's messages while the centre's event loop runs: passed on as Qt itself prints them, and the
// ones after which Qt ends the process at once (the display is gone: X11's connection broke, or
// Wayland's; any fatal message) first let every run that has begun finish all its scripts.
// Closing the window, SIGTERM and SIGHUP already wait for the runs (stop_signals.hpp); a lost
// display, at a logout or when the display server crashes, gives no such chance otherwise: a
// running install would be orphaned and the scripts after it never run.
#pragma once

#include <pybind11/pybind11.h>

namespace z47 {

namespace py = pybind11;

// While it lives, Qt's messages go through the centre; when it goes, the handler that was there
// comes back.
class FinishRunsBeforeQtEnds {
public:
    FinishRunsBeforeQtEnds();
    ~FinishRunsBeforeQtEnds();
    FinishRunsBeforeQtEnds(const FinishRunsBeforeQtEnds&) = delete;
    FinishRunsBeforeQtEnds& operator=(const FinishRunsBeforeQtEnds&) = delete;

private:
    py::object previous_;  // the handler that was installed (None: Qt's own)
};

}  // namespace z47
